// Placeholder bodies; replaced by the real members.
#include "mediafile/wmv_file.h"

namespace kolvat {

HRESULT WMVFile::OpenFile(BSTR fileName) { return E_NOTIMPL; }
HRESULT WMVFile::CloseFile() { return E_NOTIMPL; }
HRESULT WMVFile::IsWMVFile(BSTR fileName, VARIANT_BOOL* Result) { return E_NOTIMPL; }
HRESULT WMVFile::IsWMVFileIndexed(VARIANT_BOOL* pVal) { return E_NOTIMPL; }
HRESULT WMVFile::SelectOutput(IWMSyncReader* reader, REFGUID majorType, WORD* streamNumber, MediaTypeBuffer* mediaType) { return E_NOTIMPL; }
HRESULT WMVFile::PrepareReading() { return E_NOTIMPL; }
void WMVFile::ReleaseReading() {  }
void WMVFile::OpenCompressor() {  }
void WMVFile::CloseCompressor() {  }

}  // namespace kolvat
