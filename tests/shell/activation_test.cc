// Activation through the component registry and late-bound calls by name,
// the way a scripting client reaches the classes.
#include <gtest/gtest.h>

#include <fstream>

#include "errors/class_ids.h"
#include "errors/error_codes.h"
#include "profiles/ikolvat_profile_manager.h"
#include "shell/entry_points.h"
#include "shell/registry_file.h"
#include "shell_test_util.h"

namespace kolvat::test {
namespace {

// Activates both classes by name through the component registry and then drives them by member
// name through IDispatch. Each test has its own registry, which SetUp fills by registering the
// shared library; Activate turns a name into an object, and CallByName makes the calls on it. Some
// tests alter or empty that registry after SetUp, so that activation fails at a chosen step. The
// others check values, types and error codes as a late-bound client receives them.
class Activation : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RegisterSharedLibrary(), S_OK); }
  // A failure is recorded here but does not stop the test, because a fatal assertion cannot be
  // used in a function that returns a value. Callers therefore assert that the pointer is set
  // before they use it.
  ComPtr<IDispatch> Activate(const char16_t* name) {
    ComPtr<IDispatch> object;
    EXPECT_EQ(KolvatCreateInstance(name, IidOf<IDispatch>(), object.PutVoid()), S_OK) << Utf16ToUtf8(name);
    return object;
  }
  // Built with the fixture and so before SetUp runs, which lets the registration find it in place.
  // The test's name keeps the registries of different tests apart.
  PrivateRegistry registry{::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

// Covers the versioned name, the name without a version, other letter cases and the class id in
// its text form, for one class or the other.
TEST_F(Activation, EveryNameOfBothClassesActivatesTheRightClass) {
  const std::u16string wmv = Utf8ToUtf16(GuidToString(CLSID_WMVFile));
  const std::u16string manager = Utf8ToUtf16(GuidToString(CLSID_KolvatProfileManager));
  struct Case {
    std::u16string name;
    IID iid;
  } cases[] = {
      {u"KolvatWMVFile.WMVFile.1", IID_IWMVFile},
      {u"KolvatWMVFile.WMVFile", IID_IWMVFile},
      {u"kolvatwmvfile.wmvfile", IID_IWMVFile},
      {wmv, IID_IWMVFile},
      {u"KolvatWMVFile.KolvatProfileManager.1", IID_IKolvatProfileManager},
      {u"KOLVATWMVFILE.KOLVATPROFILEMANAGER", IID_IKolvatProfileManager},
      {manager, IID_IKolvatProfileManager},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    ComPtr<IDispatch> object = Activate(c.name.c_str());
    ASSERT_TRUE(object);
    ComPtr<IUnknown> itf;
    // Activate asks for IDispatch, which both classes answer, so it would not notice the wrong
    // class. The class's own interface tells them apart.
    EXPECT_EQ(object->QueryInterface(c.iid, itf.PutVoid()), S_OK);
  }
}

TEST_F(Activation, NamesAndModulesThatDoNotResolveFail) {
  ComPtr<IUnknown> object;
  EXPECT_EQ(KolvatCreateInstance(u"KolvatWMVFile.Nothing", IidOf<IUnknown>(), object.PutVoid()), CO_E_CLASSSTRING);
  // Text in braces that does not parse as an id fails like an unknown name. The next call uses a
  // well-formed id that nobody registered, and that gets a different code.
  EXPECT_EQ(KolvatCreateInstance(u"{not a guid}", IidOf<IUnknown>(), object.PutVoid()), CO_E_CLASSSTRING);
  EXPECT_EQ(KolvatCreateInstance(u"{00000000-1111-2222-3333-444444444444}", IidOf<IUnknown>(), object.PutVoid()),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(KolvatCreateInstance(nullptr, IidOf<IUnknown>(), object.PutVoid()), E_INVALIDARG);
  EXPECT_EQ(KolvatCreateInstance(u"KolvatWMVFile.WMVFile", IidOf<IUnknown>(), nullptr), E_POINTER);

  // A class registered at a module that is not there.
  RegistryFile file;
  // Starts from the entries SetUp registered and replaces just the module path. The name still
  // resolves to its class id, so the failure can come only from loading the module.
  ASSERT_EQ(file.Load(registry.Path()), S_OK);
  file.Set({"CLSID\\" + GuidToString(CLSID_WMVFile) + "\\InprocServer32", "@", "/nonexistent/libnothing.so"});
  ASSERT_EQ(file.Save(), S_OK);
  EXPECT_EQ(KolvatCreateInstance(u"KolvatWMVFile.WMVFile", IidOf<IUnknown>(), object.PutVoid()), CO_E_DLLNOTFOUND);
  // The failed activation must leave no pointer behind.
  EXPECT_FALSE(object);

  // A module without the entry point: the C library.
  file.Set({"CLSID\\" + GuidToString(CLSID_WMVFile) + "\\InprocServer32", "@", "libc.so.6"});
  // Set changes this local object alone; activation sees the new path once it is saved.
  ASSERT_EQ(file.Save(), S_OK);
  EXPECT_EQ(KolvatCreateInstance(u"KolvatWMVFile.WMVFile", IidOf<IUnknown>(), object.PutVoid()), CO_E_ERRORINDLL);
}

TEST_F(Activation, UnregisteredClassesCannotBeActivated) {
  // Removes what SetUp registered. The code expected below is the one for an unknown name, not the
  // one for an unregistered class id, so the names must go as well as the classes.
  ASSERT_EQ(DllUnregisterServer(), S_OK);
  ComPtr<IUnknown> object;
  EXPECT_EQ(KolvatCreateInstance(u"KolvatWMVFile.WMVFile", IidOf<IUnknown>(), object.PutVoid()), CO_E_CLASSSTRING);
}

TEST_F(Activation, AFileIsOpenedAndReadByName) {
  ComPtr<IDispatch> file = Activate(u"KolvatWMVFile.WMVFile");
  ASSERT_TRUE(file);
  VARIANT r;
  // The lower-case spelling shows that members are found whatever the letter case.
  ASSERT_EQ(CallByName(file.Get(), u"openfile", DISPATCH_METHOD,
                       {Str(Utf8ToUtf16(FixturePath("mf-av-320x240-25.wmv")))}, &r),
            S_OK);
  // A member without a return value leaves the result empty.
  EXPECT_EQ(r.vt, VT_EMPTY);

  // Each row gives the type the result must have as well as its value. The expected value for a
  // true VT_BOOL is -1, because VARIANT_TRUE is -1 and not 1.
  struct Getter {
    const char16_t* name;
    VARTYPE vt;
    double value;
  } getters[] = {
      {u"videoWidth", VT_I4, 320},     {u"videoHeight", VT_I4, 240},       {u"videoFrameRate", VT_R8, 25},
      {u"hasVideo", VT_BOOL, -1},      {u"hasAudio", VT_BOOL, -1},         {u"audioChannels", VT_I4, 2},
      {u"audioFrequency", VT_I4, 44100}, {u"videoCurrentFrame", VT_I4, 0}, {u"audioFormatTag", VT_I4, 0},
  };
  for (const Getter& g : getters) {
    SCOPED_TRACE(Utf16ToUtf8(g.name));
    VARIANT v;
    ASSERT_EQ(CallByName(file.Get(), g.name, DISPATCH_PROPERTYGET, {}, &v), S_OK);
    ASSERT_EQ(v.vt, g.vt);
    // The type picks which union member to read. Each is widened to double, which holds these
    // values exactly, so one column serves all types.
    EXPECT_EQ(g.vt == VT_R8 ? v.dblVal : g.vt == VT_BOOL ? v.boolVal : v.lVal, g.value);
  }
  VARIANT name;
  // Both flags together are what a script engine sends when its syntax does not tell a property
  // from a call without arguments; a property getter must accept that.
  ASSERT_EQ(CallByName(file.Get(), u"videoCodecName", DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}, &name), S_OK);
  ASSERT_EQ(name.vt, VT_BSTR);
  EXPECT_EQ(BstrToUtf8(name.bstrVal), "Windows Media Video");
  // The result belongs to the caller, so its string is freed here.
  VariantClear(&name);

  VARIANT frame;
  ASSERT_EQ(CallByName(file.Get(), u"ReadVideo", DISPATCH_METHOD, {}, &frame), S_OK);
  ASSERT_EQ(frame.vt, VT_ARRAY | VT_UI1);
  EXPECT_EQ(SafeArrayGetDim(frame.parray), 3u);
  // Four bytes per pixel: 4 * 320 * 240 = 307200.
  EXPECT_EQ(SafeArrayDataBytes(frame.parray), 4u * 320 * 240);
  VARIANT current;
  ASSERT_EQ(CallByName(file.Get(), u"videoCurrentFrame", DISPATCH_PROPERTYGET, {}, &current), S_OK);
  // The position was 0 after opening, and the one frame read moved it to 1.
  EXPECT_EQ(current.lVal, 1);

  // The fast read fills the array it is handed.
  VARIANT filled;
  std::vector<VARIANT> args(1);
  args[0].vt = VT_ARRAY | VT_UI1;
  args[0].parray = frame.parray;
  frame.vt = VT_EMPTY;  // the argument owns it now
  ASSERT_EQ(CallByName(file.Get(), u"ReadVideoFast", DISPATCH_METHOD, std::move(args), &filled), S_OK);
  ASSERT_EQ(filled.vt, VT_BOOL);
  // ReadVideoFast reports through its second parameter whether it delivered a frame. Called by
  // name, that parameter becomes the result.
  EXPECT_EQ(filled.boolVal, VARIANT_TRUE);

  VARIANT audio;
  ASSERT_EQ(CallByName(file.Get(), u"ReadAudio", DISPATCH_METHOD, {Long(441)}, &audio), S_OK);
  ASSERT_EQ(audio.vt, VT_ARRAY | VT_I2);
  // The argument counts samples per channel: 441 samples * 2 channels * 2 bytes = 1764 bytes.
  EXPECT_EQ(SafeArrayDataBytes(audio.parray), 441u * 2 * 2);
  VariantClear(&audio);
  // A number given as text is coerced.
  ASSERT_EQ(CallByName(file.Get(), u"SeekToFrame", DISPATCH_METHOD, {Str(u"10")}, nullptr), S_OK);
  ASSERT_EQ(CallByName(file.Get(), u"videoCurrentFrame", DISPATCH_PROPERTYGET, {}, &current), S_OK);
  // The seek sets the position outright; the frames read before it are not added.
  EXPECT_EQ(current.lVal, 10);
  EXPECT_EQ(CallByName(file.Get(), u"CloseFile", DISPATCH_METHOD, {}, nullptr), S_OK);
}

TEST_F(Activation, AFailingMemberComesBackAsAnException) {
  ComPtr<IDispatch> file = Activate(u"KolvatWMVFile.WMVFile.1");
  ASSERT_TRUE(file);
  std::string notMedia = TempDir("shell-not-media") + "/notes.wmv";
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // OpenFile looks at it.
  std::ofstream(notMedia) << "plain text, not a media file\n";
  VARIANT r;
  EXCEPINFO e;
  // Invoke itself returns the general exception code. The member's own HRESULT, its text and its
  // source travel in the EXCEPINFO and are checked below.
  EXPECT_EQ(CallByName(file.Get(), u"OpenFile", DISPATCH_METHOD, {Str(Utf8ToUtf16(notMedia))}, &r, &e),
            DISP_E_EXCEPTION);
  EXPECT_EQ(BstrToUtf8(e.bstrDescription), "File format error.");
  EXPECT_EQ(BstrToUtf8(e.bstrSource), "KolvatWMVFile.WMVFile.1");
  EXPECT_EQ(e.scode, HresultForListedCode(ErrFileFormat));  // 0x80040304
  // The strings in the EXCEPINFO belong to the caller.
  ClearExcepInfo(&e);
}

TEST_F(Activation, CallsThatDoNotFitAMemberAreRefused) {
  ComPtr<IDispatch> file = Activate(u"KolvatWMVFile.WMVFile");
  ASSERT_TRUE(file);
  VARIANT r;
  struct Case {
    const char16_t* name;
    WORD flags;
    std::vector<VARIANT> args;
    HRESULT expected;
  };
  // No file is open here, and the codes expected are those of the dispatch layer: an unknown name,
  // a known name used in the wrong way, a wrong number of arguments, and a type that cannot be
  // converted. "ten" fails where "10" would be coerced, and a plain number is not accepted as an
  // array.
  Case cases[] = {
      {u"NoSuchMember", DISPATCH_METHOD, {}, DISP_E_UNKNOWNNAME},
      {u"videoWidth", DISPATCH_PROPERTYPUT, {Long(5)}, DISP_E_MEMBERNOTFOUND},
      {u"videoWidth", DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND},
      {u"SeekToFrame", DISPATCH_METHOD, {}, DISP_E_BADPARAMCOUNT},
      {u"CloseFile", DISPATCH_METHOD, {Long(1)}, DISP_E_BADPARAMCOUNT},
      {u"SeekToFrame", DISPATCH_METHOD, {Str(u"ten")}, DISP_E_TYPEMISMATCH},
      {u"ReadVideoFast", DISPATCH_METHOD, {Long(0)}, DISP_E_TYPEMISMATCH},
      {u"WriteAudio", DISPATCH_METHOD, {Str(u"x")}, DISP_E_TYPEMISMATCH},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    // The arguments are moved out of the case, which is why the loop takes it by non-const
    // reference.
    EXPECT_EQ(CallByName(file.Get(), c.name, c.flags, std::move(c.args), &r), c.expected);
  }
}

TEST_F(Activation, TheProfileManagerIsCalledByName) {
  ComPtr<IDispatch> manager = Activate(u"KolvatWMVFile.KolvatProfileManager");
  ASSERT_TRUE(manager);
  VARIANT count;
  // A new manager starts empty, so the count of 1 at the end is due to the AddProfile call.
  ASSERT_EQ(CallByName(manager.Get(), u"profileCount", DISPATCH_PROPERTYGET, {}, &count), S_OK);
  EXPECT_EQ(count.vt, VT_I4);
  EXPECT_EQ(count.lVal, 0);
  ASSERT_EQ(CallByName(manager.Get(), u"profileName", DISPATCH_PROPERTYPUT, {Str(u"Mine")}, nullptr), S_OK);
  ASSERT_EQ(CallByName(manager.Get(), u"AddProfile", DISPATCH_METHOD, {}, nullptr), S_OK);
  ASSERT_EQ(CallByName(manager.Get(), u"profileCount", DISPATCH_PROPERTYGET, {}, &count), S_OK);
  EXPECT_EQ(count.lVal, 1);
}

}  // namespace
}  // namespace kolvat::test
