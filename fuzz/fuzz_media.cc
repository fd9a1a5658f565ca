// A media file given as bytes: open it, read every frame and every sample.
#include <cstdint>
#include <cstdlib>

#include "memory_file.h"
#include "robustness/drivers.h"

namespace {

kolvat::WMVFile* Object() {
  static kolvat::WMVFile* file = [] {
    kolvat::WMVFile* f = nullptr;
    if (kolvat::FAILED(kolvat::WMVFile::Create(&f))) std::abort();
    return f;
  }();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static kolvat::fuzz::MemoryFile input;
  if (!input.Fill(data, size)) return 0;
  // One object for every input, as a client reading file after file would.
  kolvat::robust::OpenAndReadAll(Object(), input.Path(), 2000);
  kolvat::robust::PositionAndRead(Object(), input.Path(), kolvat::robust::PlanFrom(data, size));
  return 0;
}
