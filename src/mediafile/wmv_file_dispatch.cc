// Placeholder bodies; replaced by the real members.
#include "mediafile/wmv_file.h"

namespace kolvat {

HRESULT WMVFile::GetTypeInfoCount(unsigned* count) { return E_NOTIMPL; }
HRESULT WMVFile::GetTypeInfo(unsigned index, LCID lcid, ITypeInfo** info) { return E_NOTIMPL; }
HRESULT WMVFile::GetIDsOfNames(REFIID riid, const WCHAR* const* names, unsigned count, LCID lcid, DISPID* dispids) { return E_NOTIMPL; }
HRESULT WMVFile::Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo, unsigned* argErr) { return E_NOTIMPL; }

}  // namespace kolvat
