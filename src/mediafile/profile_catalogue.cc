// Placeholder bodies; replaced by the real members.
#include "mediafile/wmv_file.h"

namespace kolvat {

HRESULT WMVFile::LoadWMVProfileFile(BSTR profileFileName) { return E_NOTIMPL; }
HRESULT WMVFile::SetWMVProfileNum(LONG nProfile) { return E_NOTIMPL; }
HRESULT WMVFile::GetWMVProfileNum(LONG* pVal) { return E_NOTIMPL; }
HRESULT WMVFile::GetWMVProfileCount(LONG* pVal) { return E_NOTIMPL; }
HRESULT WMVFile::GetWMVProfileName(BSTR* pVal) { return E_NOTIMPL; }

}  // namespace kolvat
