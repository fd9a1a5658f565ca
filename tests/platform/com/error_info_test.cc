/*
 * Checks the error object that each thread can hold: SetErrorInfo stores one for the calling
 * thread, and GetErrorInfo or TakeErrorDetails reads it back there. MakeInfo fills an object
 * through ICreateErrorInfo and returns its IErrorInfo side for storing. The fixture empties the
 * slot before and after each test, since the tests share one thread and a leftover object would
 * leak into the next.
 */
#include "platform/com/error_info.h"

#include <gtest/gtest.h>

#include <thread>

namespace kolvat {
namespace {

ComPtr<IErrorInfo> MakeInfo(const char16_t* description) {
  ComPtr<ICreateErrorInfo> create;
  EXPECT_EQ(CreateErrorInfo(create.Put()), S_OK);
  create->SetDescription(description);
  create->SetSource(u"Test.Source.1");
  constexpr GUID kGuid = MakeGuid("11111111-2222-3333-4444-555555555555");
  create->SetGUID(kGuid);
  return create.As<IErrorInfo>();
}

class ErrorInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { SetErrorInfo(0, nullptr); }
  void TearDown() override { SetErrorInfo(0, nullptr); }
};

TEST_F(ErrorInfoTest, GetTakesTheInformationBack) {
  ComPtr<IErrorInfo> info = MakeInfo(u"first");
  ASSERT_TRUE(info);
  ASSERT_EQ(SetErrorInfo(0, info.Get()), S_OK);

  ComPtr<IErrorInfo> got;
  ASSERT_EQ(GetErrorInfo(0, got.Put()), S_OK);
  EXPECT_EQ(got.Get(), info.Get());
  Bstr text;
  got->GetDescription(text.Put());
  EXPECT_EQ(text.View(), u"first");
  got->GetSource(text.Put());
  EXPECT_EQ(text.View(), u"Test.Source.1");
  GUID g;
  got->GetGUID(&g);
  EXPECT_EQ(g, MakeGuid("11111111-2222-3333-4444-555555555555"));
  // Unset fields read as empty strings, not null.
  got->GetHelpFile(text.Put());
  EXPECT_FALSE(text.IsNull());
  EXPECT_EQ(text.Length(), 0u);

  // got still holds the first object here, so this call has to reset it to null as well as return
  // S_FALSE.
  EXPECT_EQ(GetErrorInfo(0, got.Put()), S_FALSE) << "taken: the thread has none";
  EXPECT_FALSE(got);
  EXPECT_EQ(GetErrorInfo(0, nullptr), E_INVALIDARG);
}

TEST_F(ErrorInfoTest, EachSetReplacesAndNullClears) {
  // The temporary pointer dies at the end of the statement, so the slot must keep its own
  // reference.
  SetErrorInfo(0, MakeInfo(u"first").Get());
  SetErrorInfo(0, MakeInfo(u"second").Get());
  ErrorDetails d;
  ASSERT_TRUE(TakeErrorDetails(&d));
  EXPECT_EQ(d.description, u"second");

  SetErrorInfo(0, MakeInfo(u"third").Get());
  SetErrorInfo(0, nullptr);
  EXPECT_FALSE(TakeErrorDetails(&d));
}

TEST_F(ErrorInfoTest, BelongsToTheCallingThread) {
  SetErrorInfo(0, MakeInfo(u"mine").Get());
  // Both flags start at the failing value, and join comes before they are read, so the thread can
  // write them without a lock.
  bool otherSawAny = true;
  bool otherKeptOwn = false;
  std::thread([&] {
    ComPtr<IErrorInfo> got;
    otherSawAny = GetErrorInfo(0, got.Put()) == S_OK;
    SetErrorInfo(0, MakeInfo(u"theirs").Get());  // released when the thread ends
    ErrorDetails d;
    otherKeptOwn = TakeErrorDetails(&d) && d.description == u"theirs";
    // Still in the slot when the thread exits; the main thread must go on reading "mine".
    SetErrorInfo(0, MakeInfo(u"left behind").Get());
  }).join();
  EXPECT_FALSE(otherSawAny);
  EXPECT_TRUE(otherKeptOwn);
  ErrorDetails d;
  ASSERT_TRUE(TakeErrorDetails(&d));
  EXPECT_EQ(d.description, u"mine");
}

TEST_F(ErrorInfoTest, ObjectAnswersBothInterfaces) {
  ComPtr<ICreateErrorInfo> create;
  ASSERT_EQ(CreateErrorInfo(create.Put()), S_OK);
  ComPtr<IErrorInfo> info = create.As<IErrorInfo>();
  ASSERT_TRUE(info);
  EXPECT_TRUE(info.As<ICreateErrorInfo>());
  EXPECT_FALSE(info.As<ISupportErrorInfo>());
  create->SetHelpFile(u"x.chm");
  create->SetHelpContext(7);
  // A null description is accepted and reads back below with length 0.
  create->SetDescription(nullptr);
  Bstr s;
  info->GetHelpFile(s.Put());
  EXPECT_EQ(s.View(), u"x.chm");
  DWORD ctx = 0;
  info->GetHelpContext(&ctx);
  EXPECT_EQ(ctx, 7u);
  info->GetDescription(s.Put());
  EXPECT_EQ(s.Length(), 0u);
  EXPECT_EQ(CreateErrorInfo(nullptr), E_INVALIDARG);
}

}  // namespace
}  // namespace kolvat
