/*
 * Converts GUIDs to and from text and a 16-byte form. Text is checked in full before MakeGuid
 * parses it.
 */
#include "platform/com/guid.h"

#include <cstdio>

namespace kolvat {

std::string GuidToString(const GUID& g) {
  // The text takes 38 characters plus the terminator.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

std::optional<GUID> GuidFromString(std::string_view text) {
  // Braces are optional but must come as a pair; with only one the length is 37 and the text is
  // rejected.
  if (text.size() == 38 && text.front() == '{' && text.back() == '}')
    text = text.substr(1, 36);
  if (text.size() != 36) return std::nullopt;
  for (std::size_t i = 0; i < 36; ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : guid_detail::Hex(text[i]) < 0) return std::nullopt;
  }
  return MakeGuid(text);
}

// The first three fields go low byte first, Data4 in order: Data1 0x01020304 becomes 04 03 02 01.
std::array<std::uint8_t, 16> GuidToBytes(const GUID& g) {
  std::array<std::uint8_t, 16> b{};
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(g.Data1 >> (8 * i));
  for (int i = 0; i < 2; ++i) b[4 + i] = static_cast<std::uint8_t>(g.Data2 >> (8 * i));
  for (int i = 0; i < 2; ++i) b[6 + i] = static_cast<std::uint8_t>(g.Data3 >> (8 * i));
  for (int i = 0; i < 8; ++i) b[8 + i] = g.Data4[i];
  return b;
}

// Needs 16 readable bytes; the inverse of GuidToBytes.
GUID GuidFromBytes(const std::uint8_t* b) {
  GUID g;
  g.Data1 = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
            std::uint32_t(b[3]) << 24;
  g.Data2 = static_cast<std::uint16_t>(b[4] | b[5] << 8);
  g.Data3 = static_cast<std::uint16_t>(b[6] | b[7] << 8);
  for (int i = 0; i < 8; ++i) g.Data4[i] = b[8 + i];
  return g;
}

}  // namespace kolvat
