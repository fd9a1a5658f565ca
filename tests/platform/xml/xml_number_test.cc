// The one rule for numbers in profile files, in both text widths.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/xml/xml_number.h"

namespace kolvat {
namespace {

// Each text goes through both overloads of ScanXmlNumber, so narrow and UTF-16 input must agree.
// Leading white space and one sign are accepted, and scanning stops at the first character that is
// no digit: "3.5" gives 3 and "0x10" gives 0. Without a digit the result is nullopt, not 0.
TEST(XmlNumber, ReadsAsTheFormattedInputRuleDoes) {
  // Too many digits clamp to this magnitude on both sides, so the negative limit is -kMax, one
  // above the smallest int64.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    const char* text;
    std::optional<std::int64_t> expected;
  } cases[] = {
      {"0", 0},
      {"44100", 44100},
      {"  \t\r\n\v\f 25", 25},
      {"+7", 7},
      {"-1", -1},
      {"12abc", 12},
      {"3.5", 3},
      {"0x10", 0},
      {"4294967295", 4294967295},
      {"99999999999999999999", kMax},
      {"-99999999999999999999", -kMax},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {"+-3", std::nullopt},
      {"- 3", std::nullopt},
      {"abc", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string narrow = c.text;
    // Widening char by char is right here because the texts are plain ASCII.
    const std::u16string wide(narrow.begin(), narrow.end());
    EXPECT_EQ(ScanXmlNumber(std::string_view(narrow)), c.expected);
    EXPECT_EQ(ScanXmlNumber(std::u16string_view(wide)), c.expected);
  }
}

}  // namespace
}  // namespace kolvat
