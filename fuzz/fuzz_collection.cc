// A profile collection file given as bytes, loaded by both classes.
#include <cstdint>
#include <cstdlib>

#include "memory_file.h"
#include "robustness/drivers.h"

namespace {

// Each T gets its own static object, created on the first call and kept for the whole process, so
// state carries over between inputs.
template <typename T>
T* Object() {
  static T* object = [] {
    T* o = nullptr;
    if (kolvat::FAILED(T::Create(&o))) std::abort();
    return o;
  }();
  return object;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kolvat;
  static fuzz::MemoryFile input;
  // An input that could not be stored is skipped, not reported as a failure.
  if (!input.Fill(data, size)) return 0;
  if (!robust::LoadCollectionEverywhere(Object<KolvatProfileManager>(), Object<WMVFile>(), input.Path()))
    std::abort();
  return 0;
}
