/*
 * Builds and frees length-prefixed UTF-16 strings and converts text between UTF-8 and UTF-16. Both
 * allocating functions check the length, then call AllocBytes, which returns a pointer just past
 * the byte count; reading the length and freeing step back to the block start through BlockOf. The
 * Bstr helpers feed converted text into that same path. A null string is accepted throughout and
 * counts as length zero.
 */
#include "platform/com/bstr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kolvat {

namespace {
// Layout: 4-byte byte count, the characters, a terminating NUL character.
BSTR AllocBytes(unsigned byteLength) {
  // The spare byte covers odd byte lengths. With 3 bytes of data the block is 4 + 3 + 2 + 1 = 10
  // bytes and the last three are zero, so the WCHAR at offset 4 still reads as a full terminator.
  auto* block = static_cast<std::uint8_t*>(std::malloc(sizeof(std::uint32_t) + byteLength + sizeof(WCHAR) + 1));
  if (!block) return nullptr;
  std::uint32_t n = byteLength;
  std::memcpy(block, &n, sizeof n);
  std::uint8_t* chars = block + sizeof n;
  std::memset(chars + byteLength, 0, sizeof(WCHAR) + 1);
  return reinterpret_cast<BSTR>(chars);
}
std::uint8_t* BlockOf(BSTR s) { return reinterpret_cast<std::uint8_t*>(s) - sizeof(std::uint32_t); }
}  // namespace

std::size_t WcsLen(const WCHAR* s) {
  if (!s) return 0;
  std::size_t n = 0;
  while (s[n]) ++n;
  return n;
}

BSTR SysAllocString(const WCHAR* text) {
  // Null stays null, while an empty text gives an allocated string of length 0.
  if (!text) return nullptr;
  return SysAllocStringLen(text, static_cast<unsigned>(WcsLen(text)));
}

BSTR SysAllocStringLen(const WCHAR* text, unsigned length) {
  // Keeps length * 2 plus the prefix and terminator within 32 bits: the largest accepted length,
  // 1073741815, needs 2147483630 bytes of characters.
  if (length > (0x7FFFFFFFu / sizeof(WCHAR)) - 8) return nullptr;
  BSTR s = AllocBytes(length * static_cast<unsigned>(sizeof(WCHAR)));
  if (!s) return nullptr;
  // A null text with a length gives a zero-filled buffer for the caller to fill in.
  if (text) std::memcpy(s, text, length * sizeof(WCHAR));
  else std::memset(s, 0, length * sizeof(WCHAR));
  return s;
}

BSTR SysAllocStringByteLen(const char* bytes, unsigned byteLength) {
  if (byteLength > 0x7FFFFFF0u) return nullptr;
  BSTR s = AllocBytes(byteLength);
  if (!s) return nullptr;
  if (bytes) std::memcpy(s, bytes, byteLength);
  else std::memset(s, 0, byteLength);
  return s;
}

unsigned SysStringByteLen(BSTR s) {
  if (!s) return 0;
  std::uint32_t n;
  std::memcpy(&n, BlockOf(s), sizeof n);
  return n;
}

// The length comes from the stored count, so embedded NULs are included. An odd trailing byte is
// dropped: 3 bytes count as 1 character.
unsigned SysStringLen(BSTR s) { return SysStringByteLen(s) / sizeof(WCHAR); }

void SysFreeString(BSTR s) {
  if (s) std::free(BlockOf(s));
}

std::u16string Utf8ToUtf16(std::string_view in) {
  // Each ill-formed sequence (bad lead byte, missing continuation, overlong
  // form, surrogate or value past U+10FFFF) becomes one U+FFFD, and decoding
  // resumes at the first byte that could not belong to it.
  std::u16string out;
  // Enough for any input: a sequence of up to three bytes gives one unit, four bytes give two, and
  // a bad sequence gives one.
  out.reserve(in.size());
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
  std::size_t i = 0;
  while (i < in.size()) {
    unsigned char c = byte(i);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    int extra;
    char32_t cp;
    char32_t min;
    // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 only values past
    // U+10FFFF, so they are rejected before any continuation byte is read.
    if (c >= 0xC2 && c <= 0xDF) { extra = 1; cp = c & 0x1F; min = 0x80; }
    else if (c >= 0xE0 && c <= 0xEF) { extra = 2; cp = c & 0x0F; min = 0x800; }
    else if (c >= 0xF0 && c <= 0xF4) { extra = 3; cp = c & 0x07; min = 0x10000; }
    else { out.push_back(u'\uFFFD'); ++i; continue; }
    std::size_t k = 1;
    for (; k <= static_cast<std::size_t>(extra); ++k) {
      if (i + k >= in.size() || (byte(i + k) & 0xC0) != 0x80) break;
      cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // k is the number of bytes that belonged to the sequence. For E2 82 41 the loop stops at k =
    // 2, one U+FFFD is written and decoding resumes at 41, so the 'A' is kept.
    if (k <= static_cast<std::size_t>(extra) || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(u'\uFFFD');
      i += k;
      continue;
    }
    i += k;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 here, which splits into 0x3D and 0x200 and gives the pair D83D DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    char32_t cp = in[i];
    // Only a high surrogate directly followed by a low one is joined, and ++i then skips the
    // second unit. An unpaired surrogate becomes U+FFFD, since UTF-8 must not encode surrogates.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

BSTR BstrFromUtf16(std::u16string_view text) {
  // Checked before the cast, which would otherwise cut a larger size down to 32 bits. Empty text
  // still gives a non-null string, so null from here means too long or out of memory.
  if (text.size() > 0x3FFFFFF0u) return nullptr;
  return SysAllocStringLen(text.data(), static_cast<unsigned>(text.size()));
}

BSTR BstrFromUtf8(std::string_view text) { return BstrFromUtf16(Utf8ToUtf16(text)); }

BOOL SysReAllocString(BSTR* s, const WCHAR* text) {
  if (!s) return FALSE;
  // The copy comes first: text may lie inside the old string.
  BSTR copy = nullptr;
  // On failure the old string is left in place. A null text is no failure: the old string is freed
  // and *s becomes null.
  if (text && !(copy = SysAllocString(text))) return FALSE;
  SysFreeString(*s);
  *s = copy;
  return TRUE;
}

}  // namespace kolvat
