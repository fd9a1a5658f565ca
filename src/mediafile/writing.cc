// Placeholder bodies; replaced by the real members.
#include "mediafile/wmv_file.h"

namespace kolvat {

HRESULT WMVFile::CreateFile(BSTR fileName) { return E_NOTIMPL; }
HRESULT WMVFile::WriteAudio(SAFEARRAY** pAudio) { return E_NOTIMPL; }
HRESULT WMVFile::WriteVideo(SAFEARRAY** pVideo) { return E_NOTIMPL; }
HRESULT WMVFile::WriteVideoFast(BYTE* pVideo) { return E_NOTIMPL; }
HRESULT WMVFile::WriteVideoArray(SAFEARRAY* array) { return E_NOTIMPL; }

}  // namespace kolvat
