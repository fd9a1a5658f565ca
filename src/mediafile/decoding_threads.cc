// The number of threads that decode video ahead of a sequential read.
#include "mediafile/wmv_file.h"
#include "platform/wmf/reader_threads.h"

namespace kolvat {

HRESULT WMVFile::SetDecodingThreads(LONG count) {
  ComPtr<IWMReaderThreads> threads;
  if (FAILED(videoReader.As(&threads))) return S_FALSE;
  return threads->SetDecodingThreads(count < 1 ? 1 : static_cast<DWORD>(count));
}

LONG WMVFile::GetDecodingThreads() {
  ComPtr<IWMReaderThreads> threads;
  DWORD count = 1;
  if (SUCCEEDED(videoReader.As(&threads))) (void)threads->GetDecodingThreads(&count);
  return static_cast<LONG>(count);
}

}  // namespace kolvat
