/*
 * Asks the runtime for a profile's text length, then has it fill a buffer with room for that text.
 * The caller's string is replaced only once both calls have succeeded.
 */
#include "profiles/profile_text.h"

#include <algorithm>
#include <new>

#include "platform/com/bstr.h"

namespace kolvat {

HRESULT SaveProfileText(IWMProfileManager* manager, IWMProfile* profile, std::u16string* text) {
  DWORD length = 0;
  HRESULT hr = manager->SaveProfile(profile, nullptr, &length);
  if (FAILED(hr)) return hr;
  try {
    std::u16string buffer(static_cast<std::size_t>(length) + 1, u'\0');
    if (FAILED(hr = manager->SaveProfile(profile, buffer.data(), &length))) return hr;
    // The clamp keeps the spare character out, whatever length the second call reports.
    buffer.resize(std::min<std::size_t>(length, buffer.size() - 1));
    *text = std::move(buffer);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

std::u16string TextUpToNul(const std::u16string& text) { return text.substr(0, WcsLen(text.c_str())); }

}  // namespace kolvat
