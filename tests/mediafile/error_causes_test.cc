// A failure's error information keeps the fixed description and carries
// what lay behind it beside it, for a client to show ("File format error.",
// then "No such file or directory").
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "mediafile/wmv_test_util.h"
#include "support/paths.h"

namespace kolvat::test {
namespace {

TEST(ErrorCauses, FailuresCarryTheirCauseBesideTheFixedText) {
  const std::string dir = TempDir("error-causes");
  {
    std::ofstream text(dir + "/notes.wmv");
    text << "plain text, no media at all\n";
  }
  const std::string missing = dir + "/none.wmv";
  struct Case {
    const char* name;
    std::function<HRESULT(WMVFile*)> call;
    HRESULT hr;
    const char* description;
    HRESULT cause;
    const char* causeText;
  } cases[] = {
      {"open a missing file", [&](WMVFile* f) { return f->OpenFile(Bstr(missing).Get()); }, HrFromBits(0x80040304),
       "File format error.", E_FILE_NOT_FOUND, "No such file or directory"},
      {"probe a missing file",
       [&](WMVFile* f) {
         VARIANT_BOOL r = VARIANT_TRUE;
         return f->IsWMVFile(Bstr(missing).Get(), &r);
       },
       HrFromBits(0x80040303), "File access error.", E_FILE_NOT_FOUND, "No such file or directory"},
      {"open a text file", [&](WMVFile* f) { return f->OpenFile(Bstr(dir + "/notes.wmv").Get()); },
       HrFromBits(0x80040304), "File format error.", NS_E_INVALID_DATA, "Not valid Windows Media data"},
      {"open protected content", [&](WMVFile* f) { return f->OpenFile(Bstr(TestDataPath("media/fate_wmv_drm.wmv")).Get()); },
       HrFromBits(0x80040304), "File format error.", NS_E_PROTECTED_CONTENT, "Protected content: it cannot be decoded"},
      // A failure of the object's own rules has no cause behind it.
      {"seek while closed", [&](WMVFile* f) { return f->Seek(0); }, HrFromBits(0x80040307),
       "Invalid operation.", S_OK, ""},
  };
  ScriptedRuntime runtime;  // nothing scripted: the FFmpeg readers
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<WMVFile> f = MakeWMVFile(runtime);
    EXPECT_EQ(c.call(f.Get()), c.hr);
    ErrorDetails d;
    ASSERT_TRUE(TakeErrorDetails(&d));
    EXPECT_EQ(Utf16ToUtf8(d.description), c.description);
    EXPECT_EQ(Utf16ToUtf8(d.source), "KolvatWMVFile.WMVFile.1");
    EXPECT_EQ(d.cause, c.cause);
    EXPECT_EQ(Utf16ToUtf8(d.causeText), c.causeText);
  }
}

// The cause reaches a client that asks the error information itself.
TEST(ErrorCauses, ErrorInformationAnswersForItsCause) {
  ScriptedRuntime runtime;
  ComPtr<WMVFile> f = MakeWMVFile(runtime);
  EXPECT_EQ(f->OpenFile(Bstr(TempDir("error-cause-com") + "/none.wmv").Get()), HrFromBits(0x80040304));
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
  ComPtr<IErrorCause> cause;
  ASSERT_EQ(info->QueryInterface(IErrorCause::iid, cause.PutVoid()), S_OK);
  HRESULT hr = S_OK;
  Bstr text;
  ASSERT_EQ(cause->GetCause(&hr, text.Put()), S_OK);
  EXPECT_EQ(hr, E_FILE_NOT_FOUND);
  EXPECT_EQ(BstrToUtf8(text.Get()), "No such file or directory");
}

}  // namespace
}  // namespace kolvat::test
