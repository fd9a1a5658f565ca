// The profile manager reached late-bound, as scripting clients reach it.
#include <algorithm>

#include <gtest/gtest.h>

#include "profiles/manager_fixture.h"

namespace kolvat::test {
namespace {

// Works through IDispatch alone once the object exists: a name is resolved to its DISPID, the
// arguments are packed into DISPPARAMS and Invoke runs the member. The fixture holds two
// references to the same object, one typed and one late-bound.
class ProfileManagerDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    m = NewManager(runtime);
    ASSERT_EQ(m.As(&dispatch), S_OK);
  }
  DISPID Id(const char16_t* name) {
    const WCHAR* names[] = {name};
    // No member has this id, so a lookup that wrote nothing shows up in the comparisons.
    DISPID id = -99;
    EXPECT_EQ(dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK) << Utf16ToUtf8(name);
    return id;
  }
  HRESULT Call(const char16_t* name, WORD flags, std::vector<VARIANT> args, VARIANT* result = nullptr,
               EXCEPINFO* excep = nullptr) {
    // Invoke expects the arguments last to first. Callers list them in natural order, and the
    // vector is a copy, so the reversal does not reach them.
    std::reverse(args.begin(), args.end());
    // By the IDispatch rules a property put passes its value as a named argument with this id;
    // other calls have no named arguments.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{args.data(), flags == DISPATCH_PROPERTYPUT ? &put : nullptr, static_cast<unsigned>(args.size()),
                      flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    unsigned argErr = 0;
    // Variants passed in are not cleared here, so a string in one still belongs to the caller
    // afterwards.
    return dispatch->Invoke(Id(name), GUID_NULL, 0, flags, &params, result, excep, &argErr);
  }
  static VARIANT Long(LONG v) {
    VARIANT x;
    x.vt = VT_I4;
    x.lVal = v;
    return x;
  }
  ScriptedProfileRuntime runtime;
  ComPtr<KolvatProfileManager> m;
  ComPtr<IDispatch> dispatch;
};

// Ids run from 1 for the methods, from 11 for the general and video properties and from 31 for
// audio. VIDEOWIDTH finds the same id as videoWidth, so names are matched without regard to case.
TEST_F(ProfileManagerDispatch, MemberTableInSlotOrder) {
  struct Case {
    const char16_t* name;
    DISPID id;
  } cases[] = {{u"LoadProfiles", 1},    {u"SaveProfiles", 2},   {u"AddProfile", 3},     {u"DeleteProfile", 4},
               {u"UpdateProfile", 5},   {u"profileNum", 11},    {u"profileVersion", 12}, {u"profileName", 13},
               {u"profileCount", 14},   {u"videoWidth", 15},    {u"videoHeight", 16},   {u"videoFrameRate", 17},
               {u"videoBitrate", 18},   {u"videoSecPerKey", 19}, {u"hasVideo", 20},     {u"audioFrequency", 31},
               {u"audioChannels", 32},  {u"audioBitrate", 33},  {u"hasAudio", 34},      {u"VIDEOWIDTH", 15}};
  for (const Case& c : cases) EXPECT_EQ(Id(c.name), c.id) << Utf16ToUtf8(c.name);
  const WCHAR* unknown[] = {u"videoDepth"};
  DISPID id = 0;
  EXPECT_EQ(dispatch->GetIDsOfNames(GUID_NULL, unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);

  unsigned count = 0;
  EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(dispatch->GetTypeInfo(0, 0, info.Put()), S_OK);
  unsigned members = 0;
  info->GetMemberCount(&members);
  // A property has one entry for reading and one for writing; profileCount cannot be written,
  // which makes the setters one fewer than the getters.
  EXPECT_EQ(members, 32u);  // 5 methods, 14 getters, 13 setters
  MemberDescription first, last;
  info->GetMember(0, &first);
  info->GetMember(members - 1, &last);
  EXPECT_EQ(first.name, u"LoadProfiles");
  EXPECT_EQ(first.helpString, u"method LoadProfiles");
  EXPECT_EQ(last.name, u"hasAudio");
  EXPECT_EQ(last.kind, MemberKind::PropertyPut);
  EXPECT_EQ(last.helpString, u"property hasAudio");
}

TEST_F(ProfileManagerDispatch, SettingsAndBuildsLateBound) {
  // 330 is read back as 320 further down, the next lower multiple of 16.
  ASSERT_EQ(Call(u"videoWidth", DISPATCH_PROPERTYPUT, {Long(330)}), S_OK);
  VARIANT name;
  name.vt = VT_BSTR;
  name.bstrVal = SysAllocString(u"late");
  ASSERT_EQ(Call(u"profileName", DISPATCH_PROPERTYPUT, {name}), S_OK);
  // The string is freed before the build, and the name still reads back as "late", so the manager
  // keeps its own copy.
  VariantClear(&name);
  VARIANT falseFlag;
  falseFlag.vt = VT_BOOL;
  falseFlag.boolVal = VARIANT_FALSE;
  ASSERT_EQ(Call(u"hasAudio", DISPATCH_PROPERTYPUT, {falseFlag}), S_OK);
  ASSERT_EQ(Call(u"AddProfile", DISPATCH_METHOD, {}), S_OK);

  VARIANT r;
  ASSERT_EQ(Call(u"videoWidth", DISPATCH_PROPERTYGET, {}, &r), S_OK);
  EXPECT_EQ(r.vt, VT_I4);
  EXPECT_EQ(r.lVal, 320);
  ASSERT_EQ(Call(u"hasAudio", DISPATCH_PROPERTYGET, {}, &r), S_OK);
  EXPECT_EQ(r.vt, VT_BOOL);
  EXPECT_EQ(r.boolVal, VARIANT_FALSE);
  ASSERT_EQ(Call(u"profileName", DISPATCH_PROPERTYGET, {}, &r), S_OK);
  EXPECT_EQ(r.vt, VT_BSTR);
  EXPECT_EQ(BstrView(r.bstrVal), u"late");
  // The returned string belongs to the caller and has to be freed; the numbers and flags read into
  // r need no clearing.
  VariantClear(&r);
  ASSERT_EQ(Call(u"profileCount", DISPATCH_PROPERTYGET, {}, &r), S_OK);
  EXPECT_EQ(r.lVal, 1);
  // A read-only property has no setter.
  EXPECT_EQ(Call(u"profileCount", DISPATCH_PROPERTYPUT, {Long(5)}), DISP_E_MEMBERNOTFOUND);
}

// The collection is empty, so index 7 fails. A late-bound caller gets DISP_E_EXCEPTION as the
// result and finds the member's own HRESULT in scode, with the description and source that direct
// callers get as error information.
TEST_F(ProfileManagerDispatch, FailuresArriveAsExceptions) {
  EXCEPINFO excep;
  EXPECT_EQ(Call(u"UpdateProfile", DISPATCH_METHOD, {Long(7)}, nullptr, &excep), DISP_E_EXCEPTION);
  EXPECT_EQ(excep.scode, kGenericError);
  EXPECT_EQ(BstrView(excep.bstrDescription), u"Unknown Error");
  EXPECT_EQ(BstrView(excep.bstrSource), u"KolvatWMVFile.KolvatProfileManager.1");
  // The strings in the structure are owned by the caller once Invoke has returned.
  ClearExcepInfo(&excep);
}

}  // namespace
}  // namespace kolvat::test
