#pragma once
// The runtime's two-call string getters, both sides: the asking side asks
// for the length (a null buffer), then for the text into a buffer that long.
#include <new>
#include <string>
#include <string_view>

#include "platform/wmf/profile.h"

namespace kolvat {

// The longest text taken from a two-call getter, in characters: far above
// any real name, low enough that a wild length cannot exhaust memory.
inline constexpr std::size_t kMaxTwoStepText = std::size_t{1} << 20;

// `get(buffer, &length)` with a null buffer for the length, then with a
// buffer that long; the text kept up to its first NUL. A length of 0 gives
// the empty text; one above kMaxTwoStepText gives NS_E_INVALID_DATA.
template <class Length, class Getter>
[[nodiscard]] HRESULT ReadTwoStepString(Getter get, std::u16string* out) {
  Length length = 0;
  if (HRESULT hr = get(nullptr, &length); FAILED(hr)) return hr;
  if (static_cast<std::size_t>(length) > kMaxTwoStepText) return NS_E_INVALID_DATA;
  std::u16string text;
  try {
    text.assign(length, u'\0');
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (length) {
    if (HRESULT hr = get(text.data(), &length); FAILED(hr)) return hr;
  }
  text.resize(std::u16string_view(text.c_str()).size());
  *out = std::move(text);
  return S_OK;
}

// The answering side: the length counts the terminating NUL; a null buffer
// asks for the length; a short buffer gives ASF_E_BUFFERTOOSMALL with the
// length it needs.
template <class Length>
[[nodiscard]] HRESULT CopyOutString(std::u16string_view text, WCHAR* buffer, Length* length) {
  if (!length) return E_POINTER;
  std::size_t needed = text.size() + 1;
  if (needed > static_cast<std::size_t>(static_cast<Length>(-1))) return E_UNEXPECTED;
  Length have = *length;
  *length = static_cast<Length>(needed);
  if (!buffer) return S_OK;
  if (have < needed) return ASF_E_BUFFERTOOSMALL;
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  return S_OK;
}

// A profile's name. The length counts the terminating NUL, so a getter that
// answers 0 is broken: E_UNEXPECTED.
[[nodiscard]] inline HRESULT ReadProfileName(IWMProfile* profile, std::u16string* name) {
  if (!profile || !name) return E_POINTER;
  DWORD asked = 0;
  HRESULT hr = ReadTwoStepString<DWORD>(
      [&](WCHAR* b, DWORD* l) {
        HRESULT r = profile->GetName(b, l);
        if (!b) asked = *l;
        return r;
      },
      name);
  if (SUCCEEDED(hr) && asked == 0) return E_UNEXPECTED;
  return hr;
}

}  // namespace kolvat
