/*
 * Checks length-prefixed UTF-16 strings and their conversion to and from UTF-8. The string tests
 * allocate with the Sys functions and pass the result to Bstr::Adopt, which takes ownership, then
 * compare what the raw functions and the wrapper report. The conversion tests send valid text both
 * ways and expect it back unchanged, then feed broken sequences and expect U+FFFD in fixed places.
 * No state is shared between tests.
 */
#include "platform/com/bstr.h"

#include <gtest/gtest.h>

namespace kolvat {
namespace {

TEST(Bstr, LengthsCountEmbeddedNuls) {
  const WCHAR text[] = {u'a', 0, u'b', 0, 0};
  // Takes four of the five units, so the last zero kept is text and not the terminator. Four units
  // make eight bytes.
  Bstr s = Bstr::Adopt(SysAllocStringLen(text, 4));
  ASSERT_FALSE(s.IsNull());
  EXPECT_EQ(SysStringLen(s.Get()), 4u);
  EXPECT_EQ(SysStringByteLen(s.Get()), 8u);
  EXPECT_EQ(s.View(), std::u16string_view(text, 4));
  EXPECT_EQ(s.Get()[4], 0) << "always NUL-terminated";

  // SysAllocString stops at the first NUL.
  Bstr upToNul = Bstr::Adopt(SysAllocString(text));
  EXPECT_EQ(upToNul.Length(), 1u);

  // Copies keep every character.
  Bstr copy = s;
  EXPECT_EQ(copy.View(), s.View());
  EXPECT_NE(copy.Get(), s.Get());
}

// Three bytes hold one whole 16-bit unit, so the character length rounds down to 1 while the byte
// length keeps the odd byte.
TEST(Bstr, ByteLengthsMayBeOdd) {
  Bstr s = Bstr::Adopt(SysAllocStringByteLen("abc", 3));
  EXPECT_EQ(SysStringByteLen(s.Get()), 3u);
  EXPECT_EQ(SysStringLen(s.Get()), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Get()), 3), "abc");
  Bstr zeros = Bstr::Adopt(SysAllocStringByteLen(nullptr, 5));
  EXPECT_EQ(SysStringByteLen(zeros.Get()), 5u);
}

TEST(Bstr, NullReadsAsEmpty) {
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  EXPECT_TRUE(BstrView(nullptr).empty());
  EXPECT_EQ(BstrToUtf8(nullptr), "");
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  SysFreeString(nullptr);
  Bstr none;
  EXPECT_TRUE(none.IsNull());
  EXPECT_EQ(none.Length(), 0u);
  Bstr fromNull(static_cast<const char*>(nullptr));
  EXPECT_TRUE(fromNull.IsNull());
  // The empty string is not null.
  Bstr empty = Bstr::Adopt(SysAllocStringLen(nullptr, 0));
  EXPECT_FALSE(empty.IsNull());
  EXPECT_EQ(empty.Length(), 0u);
}

TEST(Bstr, ZeroFilledWhenTextIsNull) {
  Bstr s = Bstr::Adopt(SysAllocStringLen(nullptr, 3));
  ASSERT_EQ(s.Length(), 3u);
  EXPECT_EQ(s.View(), std::u16string_view(u"\0\0\0", 3));
}

// The sizes overflow 32-bit arithmetic or come close: 0x40000000 characters need 0x80000000 bytes,
// and twice 0xFFFFFFFF no longer fits. Refusal must come as null, not as a short buffer.
TEST(Bstr, HugeLengthsAreRefused) {
  EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
  EXPECT_EQ(SysAllocStringLen(nullptr, 0x40000000u), nullptr);
  EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFFFu), nullptr);
}

TEST(Utf, RoundTripsIncludingSurrogatePairs) {
  const std::string samples[] = {
      "",
      "plain ASCII",
      "caf\xC3\xA9 \xE2\x82\xAC",           // 2- and 3-byte sequences
      "\xF0\x9F\x8E\xAC clapper",           // U+1F3AC, a surrogate pair in UTF-16
      "\xF4\x8F\xBF\xBF",                   // U+10FFFF, the last code point
      std::string("nul\0inside", 10),
  };
  for (const std::string& s : samples) {
    SCOPED_TRACE(s);
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(s)), s);
    Bstr b(s);
    EXPECT_EQ(b.Utf8(), s);
  }
  EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x8E\xAC"), u"\U0001F3AC");
  EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x8E\xAC").size(), 2u);
}

TEST(Utf, InvalidInputBecomesReplacementCharacters) {
  struct Case {
    std::string in;
    std::u16string out;
  };
  // A valid lead byte takes its continuation bytes with it, so E0 80 AF gives one replacement. C0
  // and F8 never start a sequence, so there each byte is replaced by itself. Literals are split
  // where a following letter would be read as part of the hex escape.
  const Case cases[] = {
      {"a\xFF" "b", u"a\uFFFDb"},                // byte that never starts a sequence
      {"a\x80" "b", u"a\uFFFDb"},                // stray continuation byte
      {"\xC3", u"\uFFFD"},                       // truncated at the end
      {"\xE2\x82" "x", u"\uFFFDx"},              // truncated before ASCII: the ASCII survives
      {"\xC0\xAF", u"\uFFFD\uFFFD"},             // overlong '/' (C0 never starts a sequence)
      {"\xE0\x80\xAF", u"\uFFFD"},               // overlong 3-byte form
      {"\xED\xA0\x80", u"\uFFFD"},               // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD"},           // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.in));
    EXPECT_EQ(Utf8ToUtf16(c.in), c.out);
  }
  // Lone surrogates in UTF-16.
  const char16_t lone[] = {u'x', 0xD800, u'y', 0xDC00, 0};
  EXPECT_EQ(Utf16ToUtf8(lone), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
  const char16_t highAtEnd[] = {u'x', 0xDBFF, 0};
  EXPECT_EQ(Utf16ToUtf8(highAtEnd), "x\xEF\xBF\xBD");
  // A low surrogate before a high one forms no pair, so both are replaced.
  const char16_t swapped[] = {0xDC00, 0xD800, 0};
  EXPECT_EQ(Utf16ToUtf8(swapped), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace kolvat
