// Creation, the settings and the getters of the stored profiles.
#include <gtest/gtest.h>

#include "profiles/manager_fixture.h"

namespace kolvat::test {
namespace {

TEST(ProfileManagerCreation, NewObject) {
  // Declared before the manager in these tests, so it is destroyed after it. The manager goes back
  // to the runtime long after creation, for example in get_profileVersion.
  ScriptedProfileRuntime runtime;
  auto m = NewManager(runtime);
  // Neither expected value is -1, so a getter that returned S_OK without writing would fail here.
  LONG count = -1, num = -1;
  EXPECT_EQ(m->get_profileCount(&count), S_OK);
  EXPECT_EQ(m->get_profileNum(&num), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(num, 0);
  // The index into each array is a codec generation and the value is that codec's place in the
  // catalogue. The scripted catalogue lists them in generation order, hence 0, 1, 2.
  const CodecSelection& sel = m->Selection();
  EXPECT_EQ(sel.videoCodecCount, 3);
  EXPECT_EQ(sel.audioCodecCount, 3);
  EXPECT_EQ(sel.videoCodecByGeneration, (std::array<LONG, 3>{0, 1, 2}));
  EXPECT_EQ(sel.audioCodecByGeneration, (std::array<LONG, 3>{0, 1, 2}));
  EXPECT_EQ(runtime.script().managersCreated, 2);  // the counts, then the names; none kept
}

// Each row breaks one step of creation. The lambdas capture nothing, so they convert to plain
// function pointers, and they must run before Create because the script is consulted during it.
TEST(ProfileManagerCreation, FailsWithTheGenericError) {
  struct Case {
    const char* what;
    void (*arrange)(ProfileRuntimeScript&);
  } cases[] = {
      {"no profile manager", [](ProfileRuntimeScript& s) { s.managersAllowed = 0; }},
      {"no codec catalogue", [](ProfileRuntimeScript& s) { s.noCodecInfo = true; }},
      {"no video codec count", [](ProfileRuntimeScript& s) { s.failVideoCodecCount = true; }},
      {"no audio codec count", [](ProfileRuntimeScript& s) { s.failAudioCodecCount = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedProfileRuntime runtime;
    c.arrange(runtime.script());
    // A non-null start value proves that a failed Create clears the out pointer. It is compared
    // but not dereferenced.
    KolvatProfileManager* out = reinterpret_cast<KolvatProfileManager*>(1);
    ExpectGenericError(KolvatProfileManager::Create(runtime, &out));
    EXPECT_EQ(out, nullptr);
  }
}

// Creation still succeeds when codec names cannot be read. Entries not reached stay -1, and video
// names are looked up before audio ones, so a failure at video index 1 leaves just generation 0
// filled.
TEST(ProfileManagerCreation, NameLookupFailuresAreSilent) {
  ScriptedProfileRuntime runtime;
  runtime.script().failVideoCodecNameAt = 1;  // stops the whole lookup: later video and all audio stay -1
  auto m = NewManager(runtime);
  EXPECT_EQ(m->Selection().videoCodecByGeneration, (std::array<LONG, 3>{0, -1, -1}));
  EXPECT_EQ(m->Selection().audioCodecByGeneration, (std::array<LONG, 3>{-1, -1, -1}));

  ScriptedProfileRuntime second;
  second.script().managersAllowed = 1;  // counts read, no manager for the names
  auto m2 = NewManager(second);
  EXPECT_EQ(m2->Selection().videoCodecByGeneration, (std::array<LONG, 3>{-1, -1, -1}));
}

TEST(ProfileManagerCreation, ErrorInfoAndInterfaces) {
  ScriptedProfileRuntime runtime;
  auto m = NewManager(runtime);
  EXPECT_EQ(m->InterfaceSupportsErrorInfo(IID_IKolvatProfileManager), S_OK);
  // The answer depends on the interface asked about: error info is claimed for the manager's own
  // interface and not for the IDispatch it also offers.
  EXPECT_EQ(m->InterfaceSupportsErrorInfo(IDispatch::iid), S_FALSE);
  ComPtr<IDispatch> dispatch;
  EXPECT_EQ(m.As(&dispatch), S_OK);
  ComPtr<ISupportErrorInfo> support;
  EXPECT_EQ(m.As(&support), S_OK);
  ComPtr<IKolvatProfileManager> itf;
  EXPECT_EQ(dispatch.As(&itf), S_OK);
  // Going out through IDispatch and back must end at the same interface pointer as the direct
  // cast.
  EXPECT_EQ(static_cast<IKolvatProfileManager*>(m.Get()), itf.Get());
}

// A minimal outer object that aggregates a profile manager.
class Outer final : public IUnknown {
 public:
  // Answers IUnknown with itself, because COM identity belongs to the outer object, and passes
  // every other interface on to the inner one. The reference for IUnknown is counted here.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IUnknown::iid) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    return inner->QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }  // lives on the test's stack
  // Starts at 1 for the test's own hold, so a final value of 1 means that all interface references
  // were given back.
  ULONG refs = 1;
  ComPtr<IUnknown> inner;
};

TEST(ProfileManagerCreation, Aggregated) {
  ScriptedProfileRuntime runtime;
  Outer outer;
  void* p = nullptr;
  // With an outer object, creation must ask for IUnknown. Asking for another interface first is
  // refused, and the next call shows that the same outer is then accepted.
  EXPECT_EQ(KolvatProfileManager::CreateInstance(runtime, &outer, IID_IKolvatProfileManager, &p),
            CLASS_E_NOAGGREGATION);
  ASSERT_EQ(KolvatProfileManager::CreateInstance(runtime, &outer, IUnknown::iid, &p), S_OK);
  // Takes over the reference that CreateInstance handed out, so that the Reset at the end drops
  // the last one.
  outer.inner = ComPtr<IUnknown>::Adopt(static_cast<IUnknown*>(p));
  IKolvatProfileManager* itf = nullptr;
  ASSERT_EQ(outer.QueryInterface(IID_IKolvatProfileManager, reinterpret_cast<void**>(&itf)), S_OK);
  EXPECT_EQ(outer.refs, 2u);  // the interface counts on the outer
  IUnknown* identity = nullptr;
  // The inner object's interface sends this query to the outer, so the caller sees one identity.
  // The count goes 1, 2 with itf, 3 with identity, then back to 2 and 1 through the two Release
  // calls.
  itf->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&identity));
  EXPECT_EQ(identity, &outer);
  identity->Release();
  LONG count = -1;
  EXPECT_EQ(itf->get_profileCount(&count), S_OK);
  EXPECT_EQ(itf->AddProfile(), S_OK);
  itf->Release();
  EXPECT_EQ(outer.refs, 1u);
  outer.inner.Reset();  // destroys the inner object
}

// Setters write the settings of the next build, which the entry then shows.
TEST(ProfileManagerSettings, SetterRules) {
  struct Case {
    const char* what;
    HRESULT (KolvatProfileManager::*put)(LONG);
    HRESULT (KolvatProfileManager::*get)(LONG*);
    // The first is passed to the setter, the second is what the getter must show after a build.
    LONG value, stored;
  } cases[] = {
      {"width 330", &KolvatProfileManager::put_videoWidth, &KolvatProfileManager::get_videoWidth, 330, 320},
      {"width 15", &KolvatProfileManager::put_videoWidth, &KolvatProfileManager::get_videoWidth, 15, 0},
      {"width -20", &KolvatProfileManager::put_videoWidth, &KolvatProfileManager::get_videoWidth, -20, -16},
      {"height -20", &KolvatProfileManager::put_videoHeight, &KolvatProfileManager::get_videoHeight, -20, -16},
      {"height 250", &KolvatProfileManager::put_videoHeight, &KolvatProfileManager::get_videoHeight, 250, 240},
      {"channels 0", &KolvatProfileManager::put_audioChannels, &KolvatProfileManager::get_audioChannels, 0, 1},
      {"channels 3", &KolvatProfileManager::put_audioChannels, &KolvatProfileManager::get_audioChannels, 3, 1},
      {"channels -5", &KolvatProfileManager::put_audioChannels, &KolvatProfileManager::get_audioChannels, -5, 1},
      {"channels 2", &KolvatProfileManager::put_audioChannels, &KolvatProfileManager::get_audioChannels, 2, 2},
      {"channels 1", &KolvatProfileManager::put_audioChannels, &KolvatProfileManager::get_audioChannels, 1, 1},
      {"bitrate", &KolvatProfileManager::put_videoBitrate, &KolvatProfileManager::get_videoBitrate, -7, -7},
      {"key", &KolvatProfileManager::put_videoSecPerKey, &KolvatProfileManager::get_videoSecPerKey, 8, 8},
      {"frequency", &KolvatProfileManager::put_audioFrequency, &KolvatProfileManager::get_audioFrequency, 1, 1},
      {"audio bitrate", &KolvatProfileManager::put_audioBitrate, &KolvatProfileManager::get_audioBitrate, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh runtime and manager for each row keep one row's setting from reaching the next.
    ScriptedProfileRuntime runtime;
    auto m = NewManager(runtime);
    EXPECT_EQ(((*m).*c.put)(c.value), S_OK);
    ASSERT_EQ(m->AddProfile(), S_OK);
    // No row expects this number, so a getter that leaves the value alone is noticed.
    LONG shown = 12345;
    EXPECT_EQ(((*m).*c.get)(&shown), S_OK);
    EXPECT_EQ(shown, c.stored);
  }
}

TEST(ProfileManagerSettings, FlagsAndRate) {
  // Anything but zero counts as true and reads back as VARIANT_TRUE (-1). 0x100 is in the list
  // because its low byte is zero: a test of that byte alone would take it for false.
  for (VARIANT_BOOL v : {VARIANT_BOOL(-1), VARIANT_BOOL(1), VARIANT_BOOL(0x100)}) {
    SCOPED_TRACE(v);
    ScriptedProfileRuntime runtime;
    auto m = NewManager(runtime);
    // Both flags are turned off first, so the later true for audio can come just from
    // put_hasAudio(v), and video shows that off is kept too.
    m->put_hasAudio(VARIANT_FALSE);
    m->put_hasVideo(VARIANT_FALSE);
    m->put_hasAudio(v);
    m->put_videoFrameRate(29.97);
    ASSERT_EQ(m->AddProfile(), S_OK);
    VARIANT_BOOL a = 5, vid = 5;
    double rate = 0;
    m->get_hasAudio(&a);
    m->get_hasVideo(&vid);
    m->get_videoFrameRate(&rate);
    EXPECT_EQ(a, VARIANT_TRUE);
    EXPECT_EQ(vid, VARIANT_FALSE);
    EXPECT_EQ(rate, 29.97);
  }
}

// Settings and stored entries are separate. The first AddProfile fixes 320 and version 2 in entry
// 0; the later setters show up in the entry made by the second AddProfile.
TEST(ProfileManagerSettings, GettersShowTheStoredProfileNotTheSettings) {
  ScriptedProfileRuntime runtime;
  auto m = NewManager(runtime);
  ASSERT_EQ(m->AddProfile(), S_OK);
  m->put_videoWidth(640);
  m->put_profileVersion(0);
  LONG width = 0, version = -1;
  EXPECT_EQ(m->get_videoWidth(&width), S_OK);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(m->get_profileVersion(&version), S_OK);
  EXPECT_EQ(version, 2);
  ASSERT_EQ(m->AddProfile(), S_OK);
  // The getters read the entry chosen by profileNum, so the second build becomes visible once 1 is
  // selected.
  m->put_profileNum(1);
  EXPECT_EQ(m->get_videoWidth(&width), S_OK);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(m->get_profileVersion(&version), S_OK);
  EXPECT_EQ(version, 0);  // 7.0
}

// Settings 0, 1 and 2 choose runtime versions 7, 8 and 9. Values outside that range, here 3 and
// -1, build a 9.0 profile and read back as 2, not as the number that was set.
TEST(ProfileManagerSettings, VersionsAndNames) {
  struct Case {
    LONG setting;
    WMT_VERSION built;
    LONG reads;
  } cases[] = {{0, WMT_VER_7_0, 0}, {1, WMT_VER_8_0, 1}, {2, WMT_VER_9_0, 2}, {3, WMT_VER_9_0, 2}, {-1, WMT_VER_9_0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    ScriptedProfileRuntime runtime;
    auto m = NewManager(runtime);
    m->put_profileVersion(c.setting);
    Bstr name(u"My profile");
    m->put_profileName(name.Get());
    ASSERT_EQ(m->AddProfile(), S_OK);
    EXPECT_EQ(runtime.script().emptyProfileVersions.front(), c.built);
    LONG version = -1;
    EXPECT_EQ(m->get_profileVersion(&version), S_OK);
    EXPECT_EQ(version, c.reads);
    EXPECT_EQ(ShownName(*m), u"My profile");
  }
}

TEST(ProfileManagerSettings, ProfileNameSetting) {
  ScriptedProfileRuntime runtime;
  auto m = NewManager(runtime);
  // Up to the first NUL.
  Bstr withNul = Bstr::Adopt(SysAllocStringLen(u"ab\0cd", 5));
  // The BSTR's length is given explicitly, so it holds all five characters; the stored name still
  // stops after two.
  m->put_profileName(withNul.Get());
  ASSERT_EQ(m->AddProfile(), S_OK);
  EXPECT_EQ(ShownName(*m), u"ab");
  // A null name goes to the runtime as null.
  m->put_profileName(nullptr);
  ASSERT_EQ(m->AddProfile(), S_OK);
  // The script records each name as an optional, which tells a null name from an empty one. Read
  // back through the manager, the two look the same: an empty string.
  EXPECT_FALSE(runtime.script().namesSet.back().has_value());
  m->put_profileNum(1);
  EXPECT_EQ(ShownName(*m), u"");
}

// Outside the collection there is nothing to show: S_FALSE, the caller's value untouched.
TEST(ProfileManagerSettings, ProfileNumOutsideTheCollection) {
  ScriptedProfileRuntime runtime;
  auto m = NewManager(runtime);
  ASSERT_EQ(m->AddProfile(), S_OK);
  ASSERT_EQ(m->AddProfile(), S_OK);
  ASSERT_EQ(m->DeleteProfile(1), S_OK);  // entry 1 keeps stale values past the count
  // One entry is left, so 1 is the first number past the end. The last value is written as a
  // subtraction because 2147483648 does not fit in an int literal.
  for (LONG num : {-1, 1, 999, 1000, 2147483647, -2147483647 - 1}) {
    SCOPED_TRACE(num);
    // The setter takes any number and keeps it. The range is checked when a getter needs the
    // entry.
    EXPECT_EQ(m->put_profileNum(num), S_OK);
    LONG got = 0;
    m->get_profileNum(&got);
    EXPECT_EQ(got, num);
    LONG v = 77;
    double rate = 7.5;
    VARIANT_BOOL flag = 3;
    Bstr name(u"keep");
    EXPECT_EQ(m->get_videoWidth(&v), S_FALSE);
    EXPECT_EQ(m->get_audioBitrate(&v), S_FALSE);
    EXPECT_EQ(m->get_videoSecPerKey(&v), S_FALSE);
    EXPECT_EQ(m->get_profileVersion(&v), S_FALSE);
    EXPECT_EQ(m->get_videoFrameRate(&rate), S_FALSE);
    EXPECT_EQ(m->get_hasAudio(&flag), S_FALSE);
    EXPECT_EQ(m->get_profileName(name.Put()), S_FALSE);
    EXPECT_EQ(v, 77);
    EXPECT_EQ(rate, 7.5);
    EXPECT_EQ(flag, 3);
    // The name was passed through Put() and ends up null, unlike the other values, which keep what
    // they held before the call.
    EXPECT_TRUE(name.IsNull());
  }
  // profileNum is still out of range here, so this also shows that the null check comes before the
  // range check.
  EXPECT_EQ(m->get_videoWidth(nullptr), E_POINTER);
  EXPECT_EQ(m->get_profileName(nullptr), E_POINTER);
}

// The two getters treat runtime trouble differently. The version getter answers S_FALSE without
// error info; the name getter reports the generic error when the load or the name read fails, and
// S_FALSE when no profile manager can be made. Each flag is reset before the next step so that
// failures are seen one at a time.
TEST(ProfileManagerSettings, RuntimeGetterFailures) {
  ScriptedProfileRuntime runtime;
  auto m = NewManager(runtime);
  ASSERT_EQ(m->AddProfile(), S_OK);
  auto& s = runtime.script();
  LONG version = 42;
  Bstr name(u"keep");
  // A plain copy of the pointer, passed directly instead of through Put(), so the last check can
  // tell whether the getter replaced it. The string still belongs to name.
  BSTR before = name.Get();

  s.failGetVersion = true;
  EXPECT_EQ(m->get_profileVersion(&version), S_FALSE);
  s.failGetVersion = false;

  s.failLoadProfile = true;
  // Clears what earlier calls may have left, so the check below speaks for the one getter call
  // between them.
  ClearErrorInfo();
  EXPECT_EQ(m->get_profileVersion(&version), S_FALSE);
  ExpectNoErrorInfo();
  ExpectGenericError(m->get_profileName(&before));
  s.failLoadProfile = false;

  s.failGetName = true;
  ExpectGenericError(m->get_profileName(&before));
  s.failGetName = false;

  // Takes effect although managers were created before, because these getters ask the runtime for
  // a new one.
  s.managersAllowed = 0;
  EXPECT_EQ(m->get_profileVersion(&version), S_FALSE);
  EXPECT_EQ(m->get_profileName(&before), S_FALSE);
  ExpectNoErrorInfo();
  EXPECT_EQ(version, 42);
  EXPECT_EQ(before, name.Get());
}

}  // namespace
}  // namespace kolvat::test
