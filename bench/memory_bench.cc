// Peak resident memory of one use of WMVFile, for bench/compare-memory. Each
// run is its own process, so the kernel's high-water mark belongs to that
// use alone.
//
//   memory_bench idle          a WMVFile created, no file opened
//   memory_bench open FILE     a WMVFile that has opened FILE
//   memory_bench read FILE     ... and has read every frame with ReadVideoFast
//
// Prints one line: "peak_kb=K frames=N".
#include <sys/resource.h>

#include <cstdio>
#include <cstring>

#include "mediafile/wmv_file.h"

namespace {

using kolvat::ComPtr;
using kolvat::FAILED;
using kolvat::WMVFile;

int Fail(const char* what, kolvat::HRESULT hr) {
  std::fprintf(stderr, "memory_bench: %s failed (0x%08X)\n", what, static_cast<unsigned>(hr));
  return 1;
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // kilobytes on Linux
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  const bool idle = argc == 2 && std::strcmp(mode, "idle") == 0;
  const bool open = argc == 3 && std::strcmp(mode, "open") == 0;
  const bool read = argc == 3 && std::strcmp(mode, "read") == 0;
  if (!idle && !open && !read) {
    std::fprintf(stderr, "usage: memory_bench idle | open FILE | read FILE\n");
    return 2;
  }
  WMVFile* raw = nullptr;
  kolvat::HRESULT hr = WMVFile::Create(&raw);
  if (FAILED(hr) || !raw) return Fail("creating WMVFile", hr);
  ComPtr<WMVFile> file = ComPtr<WMVFile>::Adopt(raw);

  long frames = 0;
  if (!idle) {
    kolvat::Bstr name(argv[2]);
    if (FAILED(hr = file->OpenFile(name.Get()))) return Fail("OpenFile", hr);
  }
  if (read) {
    kolvat::SAFEARRAY* frame = nullptr;
    if (FAILED(hr = file->ReadVideo(&frame)) || !frame) return Fail("ReadVideo", hr);
    for (frames = 1;; ++frames) {
      kolvat::VARIANT_BOOL got = 0;
      if (FAILED(hr = file->ReadVideoFast(reinterpret_cast<kolvat::BYTE*>(frame), &got))) {
        kolvat::SafeArrayDestroy(frame);
        return Fail("ReadVideoFast", hr);
      }
      if (!got) break;
    }
    kolvat::SafeArrayDestroy(frame);
  }
  std::printf("peak_kb=%ld frames=%ld\n", PeakKilobytes(), frames);
  return 0;
}
