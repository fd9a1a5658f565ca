/*
 * Checks that ReportError turns a code into an HRESULT and installs matching error details, and
 * that success leaves the pending details alone. The pending error outlives a call, so the fixture
 * clears it before and after each test. TakeErrorDetails removes what it reads, which lets a test
 * see whether anything new was installed.
 */
#include "errors/report_error.h"

#include <gtest/gtest.h>

#include "errors/class_ids.h"
#include "platform/com/error_info.h"

namespace kolvat {
namespace {

class ReportErrorTest : public ::testing::Test {
 protected:
  void SetUp() override { SetErrorInfo(0, nullptr); }
  void TearDown() override { SetErrorInfo(0, nullptr); }
};

TEST_F(ReportErrorTest, EveryCodeReachesTheClientAsListed) {
  struct Case {
    LONG code;
    // Unsigned, because the listed values have the top bit set and would narrow in a signed 32-bit
    // HRESULT.
    std::uint32_t hr;
    const char16_t* description;
  };
  // INT32_MIN is the edge case among the unlisted codes: it has no positive counterpart, so
  // negating it would overflow.
  const Case cases[] = {
      {ErrUnexpected, 0x80040300, u"Unexpected error."},
      {ErrBusy, 0x80040301, u"Busy error."},
      {ErrMemory, 0x80040302, u"Memory error."},
      {ErrFileAccess, 0x80040303, u"File access error."},
      {ErrFileFormat, 0x80040304, u"File format error."},
      {ErrVideoFormat, 0x80040305, u"Video format unsupported."},
      {ErrAudioFormat, 0x80040306, u"Audio format unsupported."},
      {ErrInvalidOperation, 0x80040307, u"Invalid operation."},
      {ErrInvalidArgument, 0x80040308, u"Invalid argument."},
      {ErrControlNotInstalled, 0x80040309, u"Control not installed."},
      {ErrIndexOutOfRange, 0x8004030A, u"Index out of range."},
      // Codes outside the table are unexpected errors.
      {-5, 0x80040300, u"Unexpected error."},
      {+3, 0x80040300, u"Unexpected error."},
      {-9, 0x80040300, u"Unexpected error."},
      {-21, 0x80040300, u"Unexpected error."},
      {-1, 0x80040300, u"Unexpected error."},
      {INT32_MIN, 0x80040300, u"Unexpected error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(static_cast<std::uint32_t>(ReportError(c.code)), c.hr);
    ErrorDetails d;
    // Stops here when nothing is pending, since the checks below would read empty details.
    ASSERT_TRUE(TakeErrorDetails(&d));
    EXPECT_EQ(d.description, c.description);
    EXPECT_EQ(d.source, u"KolvatWMVFile.WMVFile.1");
    EXPECT_EQ(d.guid, IID_IWMVFile);
    EXPECT_TRUE(d.helpFile.empty());
    EXPECT_EQ(d.helpContext, 0u);
  }
}

TEST_F(ReportErrorTest, SuccessLeavesEarlierErrorInPlaceUntilTheNextFailure) {
  ReportError(ErrFileAccess);
  EXPECT_EQ(ReportError(0), S_OK);
  ErrorDetails d;
  ASSERT_TRUE(TakeErrorDetails(&d));
  EXPECT_EQ(d.description, u"File access error.");

  EXPECT_EQ(ReportError(0), S_OK);
  EXPECT_FALSE(TakeErrorDetails(&d)) << "success must not install anything";

  // One error is kept, not a queue: the second replaces the first, and one take empties it.
  ReportError(ErrFileAccess);
  ReportError(ErrMemory);
  ASSERT_TRUE(TakeErrorDetails(&d));
  EXPECT_EQ(d.description, u"Memory error.");
  EXPECT_FALSE(TakeErrorDetails(&d));
}

}  // namespace
}  // namespace kolvat
