// The reader's side of bench/compare-decode (a plain program, not a Google
// Benchmark one: the script times whole processes on both sides).
//   decode_bench decode FILE        every video frame, decoded to bottom-up BGR24
//   decode_bench seek FILE TIMES    SetRange to each time (seconds, one a line)
//                                   and take the picture showing there
// Prints what it did on stderr, so that a run can be checked.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/runtime.h"

using namespace kolvat;

namespace {

int Fail(const char* what, HRESULT hr) {
  std::fprintf(stderr, "decode_bench: %s failed (0x%08X)\n", what, static_cast<unsigned>(hr));
  return 1;
}

// Opens the file and selects its first video stream alone, as the media file
// object's video reader does.
HRESULT OpenVideo(const char* path, ComPtr<IWMSyncReader>* reader, WORD* stream) {
  HRESULT hr = DefaultRuntime().WMCreateSyncReader(nullptr, 0, reader->Put());
  if (FAILED(hr)) return hr;
  if (FAILED(hr = (*reader)->Open(Utf8ToUtf16(path).c_str()))) return hr;
  ComPtr<IWMProfile> profile = reader->As<IWMProfile>();
  DWORD count = 0;
  profile->GetStreamCount(&count);
  *stream = 0;
  for (DWORD i = 0; i < count; ++i) {
    ComPtr<IWMStreamConfig> c;
    profile->GetStream(i, c.Put());
    WORD n = 0;
    GUID type;
    c->GetStreamNumber(&n);
    c->GetStreamType(&type);
    const bool video = type == WMMEDIATYPE_Video && !*stream;
    if (video) *stream = n;
    WMT_STREAM_SELECTION sel = video ? WMT_ON : WMT_OFF;
    (*reader)->SetStreamsSelected(1, &n, &sel);
  }
  return *stream ? S_OK : E_FAIL;
}

bool NextPicture(IWMSyncReader* r, WORD stream, QWORD* time, HRESULT* hr) {
  ComPtr<INSSBuffer> b;
  QWORD duration;
  DWORD flags, output;
  WORD number;
  *hr = r->GetNextSample(stream, b.Put(), time, &duration, &flags, &output, &number);
  if (FAILED(*hr)) return false;
  BYTE* data = nullptr;
  DWORD length = 0;
  b->GetBufferAndLength(&data, &length);
  return length > 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: decode_bench decode FILE | seek FILE TIMES\n");
    return 2;
  }
  const std::string mode = argv[1];
  ComPtr<IWMSyncReader> r;
  WORD stream = 0;
  if (HRESULT hr = OpenVideo(argv[2], &r, &stream); FAILED(hr)) return Fail("open", hr);
  const auto t0 = std::chrono::steady_clock::now();
  long n = 0;
  QWORD time = 0;
  HRESULT hr = S_OK;
  if (mode == "decode") {
    while (NextPicture(r.Get(), stream, &time, &hr)) ++n;
    if (hr != NS_E_NO_MORE_SAMPLES) return Fail("GetNextSample", hr);
  } else if (mode == "seek" && argc > 3) {
    std::ifstream times(argv[3]);
    for (double t; times >> t; ++n) {
      if (FAILED(hr = r->SetRange(static_cast<QWORD>(t * 1e7 + 0.5), 0))) return Fail("SetRange", hr);
      if (!NextPicture(r.Get(), stream, &time, &hr)) return Fail("GetNextSample after SetRange", hr);
    }
  } else {
    std::fprintf(stderr, "decode_bench: unknown mode %s\n", mode.c_str());
    return 2;
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::fprintf(stderr, "%s: %ld in %.3f s (%.1f/s in process)\n", mode.c_str(), n, s, n / s);
  std::printf("%ld\n", n);
  return 0;
}
