#pragma once
// Numbers in the attribute texts of profile files, read by one rule for every
// reader (the "%d" rule of formatted input): leading white space, an optional
// sign, then decimal digits up to the first other character. Text that does
// not begin so is no number. Digits beyond the 64-bit range saturate rather
// than vanish, since the text does begin with a number; each reader then
// narrows the value to its field by its own rule.
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace kolvat {

template <class Char>
std::optional<std::int64_t> ScanXmlNumber(std::basic_string_view<Char> s) {
  auto blank = [](Char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
  std::size_t i = 0;
  while (i < s.size() && blank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i >= s.size() || s[i] < '0' || s[i] > '9') return std::nullopt;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    const int digit = static_cast<int>(s[i] - '0');
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return negative ? -value : value;
}

}  // namespace kolvat
