// The asking side of two-call getters: lengths are not trusted, texts stop
// at their first NUL, and a failure of either call is passed on.
#include <gtest/gtest.h>

#include <string>

#include "platform/wmf/two_step_read.h"
#include "support/fake_profile.h"

namespace kolvat {
namespace {

// A getter that answers `claimed` to the length call and writes `text`
// (with its NUL) into a buffer of at least that many characters.
struct Getter {
  std::u16string text;
  DWORD claimed;
  HRESULT lengthResult = S_OK, fillResult = S_OK;
  int fills = 0;
  HRESULT operator()(WCHAR* buffer, DWORD* length) {
    if (!buffer) return *length = claimed, lengthResult;
    ++fills;
    if (FAILED(fillResult)) return fillResult;
    if (*length < text.size() + 1) return ASF_E_BUFFERTOOSMALL;
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    return S_OK;
  }
};

TEST(TwoStepRead, TextsAndProfileNames) {
  const DWORD kHuge = static_cast<DWORD>(kMaxTwoStepText) + 1;
  struct Case {
    const char* what;
    Getter getter;
    HRESULT text, name;  // ReadTwoStepString, ReadProfileName
    std::u16string expected;
  } cases[] = {
      {"a name", {u"Video 256", 10}, S_OK, S_OK, u"Video 256"},
      {"a length with room to spare", {u"ab", 40}, S_OK, S_OK, u"ab"},
      {"an empty name", {u"", 1}, S_OK, S_OK, u""},
      {"no length at all", {u"", 0}, S_OK, E_UNEXPECTED, u""},
      {"a length past the cap", {u"x", kHuge}, NS_E_INVALID_DATA, NS_E_INVALID_DATA, u""},
      {"a length of 4 Gi characters", {u"x", 0xFFFFFFFFu}, NS_E_INVALID_DATA, NS_E_INVALID_DATA, u""},
      {"a length too short for the text", {u"abcdef", 3}, ASF_E_BUFFERTOOSMALL, ASF_E_BUFFERTOOSMALL, u""},
      {"the length call fails", {u"x", 2, E_FAIL}, E_FAIL, E_FAIL, u""},
      {"the fill fails", {u"x", 2, S_OK, NS_E_NOT_CONFIGURED}, NS_E_NOT_CONFIGURED, NS_E_NOT_CONFIGURED, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string text = u"unchanged";
    Getter g = c.getter;
    ASSERT_EQ(ReadTwoStepString<DWORD>(std::ref(g), &text), c.text);
    EXPECT_EQ(text, SUCCEEDED(c.text) ? c.expected : u"unchanged");
    EXPECT_EQ(g.fills, c.getter.claimed && c.text != NS_E_INVALID_DATA && SUCCEEDED(c.getter.lengthResult) ? 1 : 0);

    ComPtr<IWMProfile> profile = test::MakeFakeProfileNamedBy(c.getter);
    std::u16string name;
    ASSERT_EQ(ReadProfileName(profile.Get(), &name), c.name);
    if (SUCCEEDED(c.name)) {
      EXPECT_EQ(name, c.expected);
    }
  }
  std::u16string name;
  EXPECT_EQ(ReadProfileName(nullptr, &name), E_POINTER);
}

}  // namespace
}  // namespace kolvat
