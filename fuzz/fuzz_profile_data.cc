// A profile text given as bytes, loaded by the runtime's profile manager,
// saved and loaded again.
#include <cstdint>
#include <cstdlib>

#include "platform/runtime.h"
#include "robustness/drivers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kolvat;
  static IWMProfileManager* manager = [] {
    IWMProfileManager* m = nullptr;
    if (FAILED(DefaultRuntime().WMCreateProfileManager(&m))) std::abort();
    return m;
  }();
  robust::LoadSaveLoad(manager, robust::ProfileTextOf(data, size));
  return 0;
}
