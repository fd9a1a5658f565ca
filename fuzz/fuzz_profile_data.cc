// A profile text given as bytes (UTF-16 when it looks like it, else UTF-8),
// loaded by the runtime's profile manager, saved and loaded again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/com/bstr.h"
#include "platform/runtime.h"
#include "platform/wmf/profile.h"

namespace {

std::u16string TextOf(const std::uint8_t* data, std::size_t size) {
  const bool utf16 = size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] != 0 && data[1] == 0));
  if (!utf16) return kolvat::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  std::u16string text;
  for (std::size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kolvat;
  static IWMProfileManager* manager = [] {
    IWMProfileManager* m = nullptr;
    if (FAILED(DefaultRuntime().WMCreateProfileManager(&m))) std::abort();
    return m;
  }();
  const std::u16string text = TextOf(data, size);
  ComPtr<IWMProfile> profile;
  if (FAILED(manager->LoadProfileByData(text.c_str(), profile.Put()))) return 0;
  DWORD length = 0;
  if (FAILED(manager->SaveProfile(profile.Get(), nullptr, &length)) || length == 0) return 0;
  std::u16string saved(length, u'\0');
  if (FAILED(manager->SaveProfile(profile.Get(), saved.data(), &length))) return 0;
  ComPtr<IWMProfile> again;
  manager->LoadProfileByData(saved.c_str(), again.Put());
  return 0;
}
