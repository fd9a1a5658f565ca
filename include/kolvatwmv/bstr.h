#pragma once
// BSTR: length-prefixed UTF-16 strings. A null BSTR reads as the empty string.
#include "kolvatwmv/export.h"
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "kolvatwmv/types.h"

namespace kolvat {

using BSTR = WCHAR*;
using OLECHAR = WCHAR;

KOLVAT_API BSTR SysAllocString(const WCHAR* text);                 // up to its NUL; null gives null
KOLVAT_API BSTR SysAllocStringLen(const WCHAR* text, unsigned length);  // embedded NULs kept; null text gives zeros
KOLVAT_API BSTR SysAllocStringByteLen(const char* bytes, unsigned byteLength);
KOLVAT_API unsigned SysStringLen(BSTR s);      // characters; 0 for null
KOLVAT_API unsigned SysStringByteLen(BSTR s);  // bytes; 0 for null
KOLVAT_API void SysFreeString(BSTR s);
// Replaces *s by a new copy of `text` (up to its NUL; null gives null),
// freeing the old string; `text` may point into *s. TRUE on success; on
// failure (no memory, null `s`) FALSE and *s unchanged.
KOLVAT_API BOOL SysReAllocString(BSTR* s, const WCHAR* text);

// UTF conversions at the edges. Ill-formed input (overlong or truncated
// sequences, lone surrogates) becomes U+FFFD; nothing is dropped silently.
KOLVAT_API std::u16string Utf8ToUtf16(std::string_view text);
KOLVAT_API std::string Utf16ToUtf8(std::u16string_view text);
inline std::u16string_view BstrView(BSTR s) { return s ? std::u16string_view(s, SysStringLen(s)) : std::u16string_view(); }
inline std::string BstrToUtf8(BSTR s) { return Utf16ToUtf8(BstrView(s)); }
KOLVAT_API BSTR BstrFromUtf8(std::string_view text);
KOLVAT_API BSTR BstrFromUtf16(std::u16string_view text);
// Length of a NUL-terminated UTF-16 string.
KOLVAT_API std::size_t WcsLen(const WCHAR* s);

// Owns one BSTR.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::u16string_view text) : s_(BstrFromUtf16(text)) {}
  explicit Bstr(std::string_view utf8) : s_(BstrFromUtf8(utf8)) {}
  explicit Bstr(const char* utf8) : s_(utf8 ? BstrFromUtf8(utf8) : nullptr) {}
  Bstr(const Bstr& o) : s_(o.s_ ? SysAllocStringLen(o.s_, SysStringLen(o.s_)) : nullptr) {}
  Bstr(Bstr&& o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
  Bstr& operator=(Bstr o) noexcept {
    std::swap(s_, o.s_);
    return *this;
  }
  ~Bstr() { SysFreeString(s_); }

  static Bstr Adopt(BSTR s) {
    Bstr b;
    b.s_ = s;
    return b;
  }
  BSTR Get() const { return s_; }
  BSTR* Put() {
    SysFreeString(std::exchange(s_, nullptr));
    return &s_;
  }
  BSTR Detach() { return std::exchange(s_, nullptr); }
  bool IsNull() const { return s_ == nullptr; }
  unsigned Length() const { return SysStringLen(s_); }
  std::u16string_view View() const { return BstrView(s_); }
  std::string Utf8() const { return BstrToUtf8(s_); }

 private:
  BSTR s_ = nullptr;
};

}  // namespace kolvat
