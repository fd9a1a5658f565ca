// The profile object model through its interfaces: streams, their
// properties, and what a profile keeps of them.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/profile_test_util.h"
#include "platform/wmf/model/profile_objects.h"

namespace kolvat {
namespace {

using test::NewProfileManager;

// The block is a vector of max_align_t so that its start is aligned for a WM_MEDIA_TYPE, which a
// vector of bytes would not promise. The pointer is good only while the vector lives and is not
// resized.
WM_MEDIA_TYPE* AsType(std::vector<std::max_align_t>& block) { return reinterpret_cast<WM_MEDIA_TYPE*>(block.data()); }

// Builds an audio type with a 20-byte format: the 18 bytes of WAVEFORMATEX and the 2 extra bytes
// that cbSize announces. The format array is local, so the result is usable only because the
// MediaTypeBuffer has its own bytes by the time this returns.
MediaTypeBuffer AudioType(WORD channels, DWORD rate) {
  BYTE format[sizeof(WAVEFORMATEX) + 2] = {};
  WAVEFORMATEX wfx;
  wfx.wFormatTag = 0x161;
  wfx.nChannels = channels;
  wfx.nSamplesPerSec = rate;
  wfx.cbSize = 2;
  std::memcpy(format, &wfx, sizeof wfx);
  // Index 18 is the first byte after the WAVEFORMATEX. The marker shows later whether the extra
  // bytes were kept or only the header.
  format[18] = 0xAB;
  WM_MEDIA_TYPE mt{};
  mt.majortype = WMMEDIATYPE_Audio;
  mt.subtype = WMMEDIASUBTYPE_WMAudioV2;
  mt.formattype = WMFORMAT_WaveFormatEx;
  mt.cbFormat = sizeof format;
  mt.pbFormat = format;
  return MediaTypeBuffer(mt);
}

class ProfileObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager = NewProfileManager();
    ASSERT_TRUE(manager);
    ASSERT_EQ(manager->CreateEmptyProfile(WMT_VER_9_0, profile.Put()), S_OK);
  }
  // Creates a stream without adding it to the profile. A number of 0 means leave it unnumbered,
  // which the number test needs. The checks are EXPECT because gtest's ASSERT macros return
  // without a value and do not compile in a function that returns one.
  ComPtr<IWMStreamConfig> NewStream(const GUID& type, WORD number) {
    ComPtr<IWMStreamConfig> s;
    EXPECT_EQ(profile->CreateNewStream(type, s.Put()), S_OK);
    if (s && number) {
      EXPECT_EQ(s->SetStreamNumber(number), S_OK);
    }
    return s;
  }
  ComPtr<IWMProfileManager> manager;
  ComPtr<IWMProfile> profile;
};

TEST_F(ProfileObjectsTest, EmptyProfileVersions) {
  for (WMT_VERSION v : {WMT_VER_7_0, WMT_VER_8_0, WMT_VER_9_0}) {
    ComPtr<IWMProfile> p;
    ASSERT_EQ(manager->CreateEmptyProfile(v, p.Put()), S_OK);
    WMT_VERSION got{};
    EXPECT_EQ(p->GetVersion(&got), S_OK);
    EXPECT_EQ(got, v);
    // The count starts at 99 so that a call which succeeds without writing anything cannot pass
    // for an empty profile.
    DWORD count = 99;
    EXPECT_EQ(p->GetStreamCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
  }
  ComPtr<IWMProfile> p;
  EXPECT_EQ(manager->CreateEmptyProfile(static_cast<WMT_VERSION>(0x50000), p.Put()), E_INVALIDARG);
  EXPECT_FALSE(p);
}

// As gives an empty pointer when the object does not answer for an interface, so each line tests
// one QueryInterface result. Only IWMVideoMediaProps depends on the stream type.
TEST_F(ProfileObjectsTest, QueryInterfaceSetsFollowTheStreamType) {
  struct Case {
    GUID type;
    bool video;
  } cases[] = {{WMMEDIATYPE_Audio, false}, {WMMEDIATYPE_Video, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.video ? "video" : "audio");
    auto s = NewStream(c.type, 1);
    EXPECT_TRUE(s.As<IWMStreamConfig3>());
    EXPECT_TRUE(s.As<IWMMediaProps>());
    EXPECT_TRUE(s.As<IWMPropertyVault>());
    EXPECT_TRUE(s.As<IUnknown>());
    EXPECT_EQ(static_cast<bool>(s.As<IWMVideoMediaProps>()), c.video);
    EXPECT_FALSE(s.As<IWMProfile>());
    // The same object answers, whichever interface asks.
    EXPECT_EQ(s.As<IUnknown>().Get(), s.As<IWMPropertyVault>().As<IUnknown>().Get());
    GUID got{};
    EXPECT_EQ(s.As<IWMMediaProps>()->GetType(&got), S_OK);
    EXPECT_EQ(got, c.type);
  }
  ComPtr<IWMStreamConfig> bad;
  EXPECT_EQ(profile->CreateNewStream(GUID_NULL, bad.Put()), E_INVALIDARG);
}

TEST_F(ProfileObjectsTest, TwoStepNameQueries) {
  // The first call, with no buffer, asks for the length; the second passes that length as the room
  // available. "Audio Stream" has 12 characters, so the answer is 13.
  auto s = NewStream(WMMEDIATYPE_Audio, 1);
  ASSERT_EQ(s->SetStreamName(u"Audio Stream"), S_OK);
  WORD length = 0;
  ASSERT_EQ(s->GetStreamName(nullptr, &length), S_OK);
  EXPECT_EQ(length, 13);  // counts the NUL
  WCHAR small[5];
  // The short buffer has its own length variable, so the failing call cannot disturb the 13 that
  // the next call passes in.
  WORD smallLength = 5;
  EXPECT_EQ(s->GetStreamName(small, &smallLength), ASF_E_BUFFERTOOSMALL);
  std::u16string name(length, u'x');
  ASSERT_EQ(s->GetStreamName(name.data(), &length), S_OK);
  EXPECT_EQ(name, std::u16string(u"Audio Stream") + u'\0');
  EXPECT_EQ(s->GetStreamName(nullptr, nullptr), E_POINTER);

  ASSERT_EQ(profile->SetName(u"Mine"), S_OK);
  EXPECT_EQ(test::NameOf(profile.Get()), u"Mine");
  ASSERT_EQ(profile->SetName(nullptr), S_OK);  // a null name is an empty one
  // The profile counts names in a DWORD where a stream uses a WORD. An empty name still needs room
  // for its NUL, hence 1.
  DWORD plen = 0;
  ASSERT_EQ(profile->GetName(nullptr, &plen), S_OK);
  EXPECT_EQ(plen, 1u);
}

TEST_F(ProfileObjectsTest, StreamNumbersAreOneTo63) {
  auto s = NewStream(WMMEDIATYPE_Audio, 0);
  // A refused number leaves the stream as it was: after 0 and 64 are turned down it is still
  // unnumbered, and AddStream rejects it for that.
  EXPECT_EQ(s->SetStreamNumber(0), E_INVALIDARG);
  EXPECT_EQ(s->SetStreamNumber(64), E_INVALIDARG);
  EXPECT_EQ(profile->AddStream(s.Get()), NS_E_INVALID_STREAM);  // never numbered
  EXPECT_EQ(s->SetStreamNumber(63), S_OK);
  EXPECT_EQ(profile->AddStream(s.Get()), S_OK);
  EXPECT_EQ(profile->AddStream(s.Get()), NS_E_INVALID_STREAM);  // number taken
}

TEST_F(ProfileObjectsTest, AddStreamCopiesGetStreamSharesTheProfilesOwn) {
  auto s = NewStream(WMMEDIATYPE_Audio, 1);
  s->SetBitrate(64000);
  ASSERT_EQ(profile->AddStream(s.Get()), S_OK);
  // This change comes after AddStream and must not reach the profile, which still reports 64000.
  s->SetBitrate(1);  // the profile holds a copy
  ComPtr<IWMStreamConfig> held;
  ASSERT_EQ(profile->GetStream(0, held.Put()), S_OK);
  DWORD bitrate = 0;
  held->GetBitrate(&bitrate);
  EXPECT_EQ(bitrate, 64000u);
  EXPECT_NE(held.Get(), s.Get());

  // Here the object came from GetStream, so the change does reach the profile and is seen through
  // GetStreamByNumber too.
  held->SetBitrate(32000);  // the profile's own object
  ComPtr<IWMStreamConfig> again;
  ASSERT_EQ(profile->GetStreamByNumber(1, again.Put()), S_OK);
  again->GetBitrate(&bitrate);
  EXPECT_EQ(bitrate, 32000u);

  ComPtr<IWMStreamConfig> none;
  // The two lookups fail with different codes: an index past the end is a bad argument, a number
  // nobody has is an invalid stream.
  EXPECT_EQ(profile->GetStream(1, none.Put()), E_INVALIDARG);
  EXPECT_EQ(profile->GetStreamByNumber(2, none.Put()), NS_E_INVALID_STREAM);
}

TEST_F(ProfileObjectsTest, ReconfigAndRemove) {
  auto a = NewStream(WMMEDIATYPE_Audio, 1);
  auto v = NewStream(WMMEDIATYPE_Video, 2);
  ASSERT_EQ(profile->AddStream(a.Get()), S_OK);
  ASSERT_EQ(profile->AddStream(v.Get()), S_OK);
  // The profile took its own copy in AddStream, so the new bitrate stays outside until
  // ReconfigStream carries it in.
  v->SetBitrate(500000);
  ASSERT_EQ(profile->ReconfigStream(v.Get()), S_OK);
  ComPtr<IWMStreamConfig> got;
  ASSERT_EQ(profile->GetStreamByNumber(2, got.Put()), S_OK);
  DWORD bitrate = 0;
  got->GetBitrate(&bitrate);
  EXPECT_EQ(bitrate, 500000u);

  // Number 9 belongs to no stream of this profile. ReconfigStream refuses it and does not add it.
  auto stranger = NewStream(WMMEDIATYPE_Video, 9);
  EXPECT_EQ(profile->ReconfigStream(stranger.Get()), NS_E_INVALID_STREAM);
  // The caller's original is accepted here although the profile holds a copy and not this object.
  // Removing number 1 again then fails because it is gone.
  EXPECT_EQ(profile->RemoveStream(a.Get()), S_OK);
  EXPECT_EQ(profile->RemoveStreamByNumber(1), NS_E_INVALID_STREAM);
  DWORD count = 0;
  profile->GetStreamCount(&count);
  EXPECT_EQ(count, 1u);
  // Indexes close up after a removal: stream number 2 was at index 1 and is now at index 0, with
  // its number unchanged.
  ASSERT_EQ(profile->GetStream(0, got.Put()), S_OK);
  WORD number = 0;
  got->GetStreamNumber(&number);
  EXPECT_EQ(number, 2);
}

TEST_F(ProfileObjectsTest, MediaTypeTwoStepAndChecks) {
  auto s = NewStream(WMMEDIATYPE_Audio, 1);
  auto props = s.As<IWMMediaProps>();
  MediaTypeBuffer type = AudioType(2, 44100);
  ASSERT_EQ(props->SetMediaType(type.Get()), S_OK);
  DWORD size = 0;
  ASSERT_EQ(props->GetMediaType(nullptr, &size), S_OK);
  EXPECT_EQ(size, sizeof(WM_MEDIA_TYPE) + 20);
  // Dividing and adding one rounds up to whole units: with units of 16 bytes, a size of 100 takes
  // 7 of them, or 112 bytes.
  std::vector<std::max_align_t> block(size / sizeof(std::max_align_t) + 1);
  // One byte too few must be refused outright and not filled in part. The separate variable keeps
  // size intact for the call that succeeds.
  DWORD shortSize = size - 1;
  EXPECT_EQ(props->GetMediaType(AsType(block), &shortSize), ASF_E_BUFFERTOOSMALL);
  ASSERT_EQ(props->GetMediaType(AsType(block), &size), S_OK);
  WM_MEDIA_TYPE* mt = AsType(block);
  // The format pointer has to lead into the caller's own block, right behind the record, so that
  // the caller has one block to keep and free.
  EXPECT_EQ(mt->pbFormat, reinterpret_cast<BYTE*>(mt) + sizeof(WM_MEDIA_TYPE));  // one block
  EXPECT_EQ(mt->cbFormat, 20u);
  EXPECT_EQ(mt->pbFormat[18], 0xAB);

  // Both bad types are copies of the good one with a single field changed, so that field alone is
  // the reason for the refusal.
  MediaTypeBuffer video = type;
  video.Get()->majortype = WMMEDIATYPE_Video;
  EXPECT_EQ(props->SetMediaType(video.Get()), E_INVALIDARG);  // not this stream's type
  MediaTypeBuffer cut = type;
  cut.Get()->cbFormat = 10;  // shorter than a WAVEFORMATEX
  EXPECT_EQ(props->SetMediaType(cut.Get()), E_INVALIDARG);
  EXPECT_EQ(props->SetMediaType(nullptr), E_POINTER);
}

TEST_F(ProfileObjectsTest, VideoPropertiesAndLanguage) {
  auto s = NewStream(WMMEDIATYPE_Video, 1);
  auto video = s.As<IWMVideoMediaProps>();
  // The spacing does not fit in 32 bits: cut to a DWORD, 4300000000 would come back as 5032704.
  ASSERT_EQ(video->SetMaxKeyFrameSpacing(4300000000LL), S_OK);
  ASSERT_EQ(video->SetQuality(100), S_OK);
  // The refused 101 must not replace the 100 set before it, as the read below shows.
  EXPECT_EQ(video->SetQuality(101), E_INVALIDARG);
  LONGLONG spacing = 0;
  DWORD quality = 0;
  video->GetMaxKeyFrameSpacing(&spacing);
  video->GetQuality(&quality);
  EXPECT_EQ(spacing, 4300000000LL);
  EXPECT_EQ(quality, 100u);

  auto s3 = s.As<IWMStreamConfig3>();
  ASSERT_EQ(s3->SetLanguage(u"en-us"), S_OK);
  WORD length = 0;
  ASSERT_EQ(s3->GetLanguage(nullptr, &length), S_OK);
  // Five characters of "en-us" and the NUL.
  EXPECT_EQ(length, 6);
}

TEST_F(ProfileObjectsTest, PropertyVault) {
  auto vault = NewStream(WMMEDIATYPE_Video, 1).As<IWMPropertyVault>();
  BOOL on = 1;
  DWORD quality = 75;
  ASSERT_EQ(vault->SetProperty(u"_VBRENABLED", WMT_TYPE_BOOL, reinterpret_cast<BYTE*>(&on), 4), S_OK);
  ASSERT_EQ(vault->SetProperty(u"_VBRQUALITY", WMT_TYPE_DWORD, reinterpret_cast<BYTE*>(&quality), 4), S_OK);
  // The byte count has to match the type, and a DWORD takes 4. The refused property is not stored
  // either: the count below is 2, not 3.
  EXPECT_EQ(vault->SetProperty(u"_RMAX", WMT_TYPE_DWORD, reinterpret_cast<BYTE*>(&quality), 2), E_INVALIDARG);
  DWORD count = 0;
  vault->GetPropertyCount(&count);
  EXPECT_EQ(count, 2u);

  WMT_ATTR_DATATYPE type{};
  DWORD size = 0;
  // Without a value buffer the call reports the size needed, and the same variable then tells the
  // next call how much room it has.
  ASSERT_EQ(vault->GetPropertyByName(u"_VBRQUALITY", &type, nullptr, &size), S_OK);
  EXPECT_EQ(size, 4u);
  DWORD value = 0;
  ASSERT_EQ(vault->GetPropertyByName(u"_VBRQUALITY", &type, reinterpret_cast<BYTE*>(&value), &size), S_OK);
  EXPECT_EQ(type, WMT_TYPE_DWORD);
  EXPECT_EQ(value, 75u);
  EXPECT_EQ(vault->GetPropertyByName(u"_BMAX", &type, nullptr, &size), ASF_E_NOTFOUND);

  // The target is an audio stream and the source a video stream: copying properties does not
  // depend on the stream type.
  auto other = NewStream(WMMEDIATYPE_Audio, 2).As<IWMPropertyVault>();
  ASSERT_EQ(other->CopyPropertiesFrom(vault.Get()), S_OK);
  other->GetPropertyCount(&count);
  EXPECT_EQ(count, 2u);
  WCHAR name[32];
  DWORD nameLength = 32;
  // Index 0 is the property that was set first, so the copy keeps the order. The name length goes
  // in as the room in characters, not bytes.
  ASSERT_EQ(other->GetPropertyByIndex(0, name, &nameLength, &type, reinterpret_cast<BYTE*>(&value), &size), S_OK);
  EXPECT_EQ(std::u16string(name), u"_VBRENABLED");
  EXPECT_EQ(other->Clear(), S_OK);
  other->GetPropertyCount(&count);
  EXPECT_EQ(count, 0u);
}

}  // namespace
}  // namespace kolvat
