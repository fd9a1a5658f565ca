/*
 * Defines the 128-bit identifier used for interfaces, classes and libraries, with a parser that
 * runs at compile time. MakeGuid checks the dashes, then reads each group through Field, which
 * takes its digits from Hex. Functions for text and stored bytes serve values known only at run
 * time.
 */
#pragma once
#include "kolvatwmv/export.h"
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kolvat {

struct GUID {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::uint8_t Data4[8] = {};

  friend constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
      if (a.Data4[i] != b.Data4[i]) return false;
    return true;
  }
};
// 4 + 2 + 2 + 8 bytes, with no padding.
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const GUID&;
using REFCLSID = const GUID&;

namespace guid_detail {
constexpr int Hex(char c) {
  return c >= '0' && c <= '9'   ? c - '0'
         : c >= 'a' && c <= 'f' ? c - 'a' + 10
         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                : -1;
}
// Reads the digits most significant first: "00AA" gives 0xAA, or 170. The caller must keep pos +
// digits within the string.
constexpr std::uint64_t Field(std::string_view s, std::size_t pos, std::size_t digits) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    int h = Hex(s[pos + i]);
    // In a constant expression, reaching a throw is a compile error, so a mistyped constexpr id
    // does not build.
    if (h < 0) throw "bad hex digit in GUID literal";
    v = v * 16 + static_cast<std::uint64_t>(h);
  }
  return v;
}
}  // namespace guid_detail

// GUID from "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (no braces), usable at compile time.
constexpr GUID MakeGuid(std::string_view s) {
  using guid_detail::Field;
  if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-')
    throw "GUID literal must have the form XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX";
  GUID g;
  g.Data1 = static_cast<std::uint32_t>(Field(s, 0, 8));
  g.Data2 = static_cast<std::uint16_t>(Field(s, 9, 4));
  g.Data3 = static_cast<std::uint16_t>(Field(s, 14, 4));
  // The last two groups fill Data4 in text order: "C000-000000000046" gives 0xC0 in Data4[0], 0x00
  // in Data4[1] and 0x46 in Data4[7].
  g.Data4[0] = static_cast<std::uint8_t>(Field(s, 19, 2));
  g.Data4[1] = static_cast<std::uint8_t>(Field(s, 21, 2));
  for (int i = 0; i < 6; ++i)
    g.Data4[2 + i] = static_cast<std::uint8_t>(Field(s, 24 + 2 * i, 2));
  return g;
}

inline constexpr GUID GUID_NULL{};

// Registry form: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex.
KOLVAT_API std::string GuidToString(const GUID& g);
// Accepts the registry form with or without braces, either case.
KOLVAT_API std::optional<GUID> GuidFromString(std::string_view text);

// The 16 bytes as stored in files (first three fields little-endian).
KOLVAT_API std::array<std::uint8_t, 16> GuidToBytes(const GUID& g);
// No length is passed, so the caller must supply at least 16 readable bytes.
KOLVAT_API GUID GuidFromBytes(const std::uint8_t* bytes);

}  // namespace kolvat
