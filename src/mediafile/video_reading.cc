// Placeholder bodies; replaced by the real members.
#include "mediafile/wmv_file.h"

namespace kolvat {

HRESULT WMVFile::SetVideoArrayFormat(LONG Width, LONG Height, double frameRate) { return E_NOTIMPL; }
HRESULT WMVFile::ReadVideo(SAFEARRAY** pVideo) { return E_NOTIMPL; }
HRESULT WMVFile::ReadVideoFast(BYTE* pVideo, VARIANT_BOOL* Result) { return E_NOTIMPL; }
bool WMVFile::ReadNextFrame(BYTE* array) { return false; }
HRESULT WMVFile::FillVideoArray(BYTE* array, VARIANT_BOOL* result) { return E_NOTIMPL; }
HRESULT WMVFile::RebuildVideoArrays() { return E_NOTIMPL; }

}  // namespace kolvat
