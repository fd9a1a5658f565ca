// AddProfile, UpdateProfile and DeleteProfile on the scripted runtime.
#include <gtest/gtest.h>

#include "profiles/manager_fixture.h"

namespace kolvat::test {
namespace {

// Parses a stored text on its own, so a test can compare what was serialised with what the entry
// shows; the two may differ.
ProfileSummary ReadText(const std::u16string& text) {
  XmlDocument doc;
  EXPECT_TRUE(doc.LoadXml(text));
  return ReadProfileSummary(doc.SelectSingleNode(u"profile"));
}

// Leaves profileNum at index, and tests rely on that when they call further getters after it.
LONG Width(KolvatProfileManager& m, LONG index) {
  m.put_profileNum(index);
  LONG w = -1;
  m.get_videoWidth(&w);
  return w;
}

// Follows one build with untouched settings through three places: the streams given to the
// runtime, the stored text and the values shown for the entry. The audio rate tells them apart:
// the stream and the text have 64016 from the chosen format, the entry shows the 64040 asked for.
TEST(ProfileBuilding, NewObjectSettings) {
  ScriptedProfileRuntime runtime;
  auto m = NewManager(runtime);
  Bstr name(u"Custom");
  m->put_profileName(name.Get());
  ASSERT_EQ(m->AddProfile(), S_OK);
  LONG count = 0;
  m->get_profileCount(&count);
  EXPECT_EQ(count, 1);

  std::vector<AddedStream> streams = StreamsOfLastBuild(runtime.script(), 2);
  const AddedStream& audio = streams[0];
  const AddedStream& video = streams[1];
  EXPECT_EQ(audio.number, 1);
  EXPECT_EQ(audio.name, u"Audio Stream");
  EXPECT_EQ(audio.connection, u"Audio");
  EXPECT_EQ(audio.bitrate, 64016u);
  EXPECT_EQ(audio.bufferWindow, 3000u);
  EXPECT_EQ(audio.language, u"en-us");
  EXPECT_EQ(video.number, 2);
  EXPECT_EQ(video.name, u"Video Stream");
  EXPECT_EQ(video.connection, u"Video");
  EXPECT_EQ(video.bitrate, 300000u);
  EXPECT_EQ(video.bufferWindow, 3000u);
  // Counted in units of 100 ns, so this is the 6 seconds that videoSecPerKey shows.
  EXPECT_EQ(video.maxKeyFrameSpacing, 60000000);
  EXPECT_EQ(video.quality, 100u);
  EXPECT_EQ(video.language, u"en-us");
  // at() throws when the property was never set, so this checks that the build wrote it and that
  // the value is 0.
  EXPECT_EQ(video.properties.at(u"_VBRENABLED"), 0u);
  EXPECT_EQ(video.properties.at(u"_VBRQUALITY"), 0u);
  const VIDEOINFOHEADER* vih = video.mediaType.FormatAs<VIDEOINFOHEADER>();
  ASSERT_NE(vih, nullptr);
  // Also in units of 100 ns: 1/25 of a second is 40 ms, or 400000.
  EXPECT_EQ(vih->AvgTimePerFrame, 400000);
  EXPECT_EQ(vih->rcTarget.right, 320);
  EXPECT_EQ(vih->rcTarget.bottom, 240);
  EXPECT_EQ(m->Selection().videoCodecIndex, 2);  // "Windows Media Video 9"
  EXPECT_EQ(m->Selection().audioCodecIndex, 2);

  // The stored text is the runtime's serialisation of that profile.
  const ProfileSummary* entry = m->StoredProfile(0);
  ASSERT_NE(entry, nullptr);
  ProfileSummary fromText = ReadText(entry->text);
  EXPECT_TRUE(fromText.hasAudio && fromText.hasVideo);
  EXPECT_EQ(fromText.audioBitrate, 64016);
  EXPECT_EQ(fromText.videoSecPerKey, 6);
  EXPECT_DOUBLE_EQ(fromText.videoFrameRate, 25.0);
  EXPECT_NE(entry->text.find(u"description=\"Description name\""), std::u16string::npos);
  EXPECT_EQ(entry->text.back(), u'>');  // no NUL kept
  EXPECT_EQ(ShownName(*m), u"Custom");

  // The entry shows the settings as asked for.
  LONG v = 0;
  m->get_audioBitrate(&v);
  EXPECT_EQ(v, 64040);
  m->get_videoSecPerKey(&v);
  EXPECT_EQ(v, 6);
  m->get_audioFrequency(&v);
  EXPECT_EQ(v, 44100);
  double rate = 0;
  m->get_videoFrameRate(&rate);
  EXPECT_EQ(rate, 25.0);
}

// Numbers are given to the streams that exist, without a gap: video is 2 after audio but 1 when
// audio is off.
TEST(ProfileBuilding, StreamNumbering) {
  ScriptedProfileRuntime runtime;
  auto m = NewManager(runtime);
  m->put_hasAudio(VARIANT_FALSE);
  ASSERT_EQ(m->AddProfile(), S_OK);
  AddedStream only = runtime.script().addedStreams.back();
  EXPECT_EQ(only.connection, u"Video");
  EXPECT_EQ(only.number, 1);

  std::size_t before = runtime.script().addedStreams.size();
  m->put_hasVideo(VARIANT_FALSE);
  ASSERT_EQ(m->AddProfile(), S_OK);
  // Only the probes' streams were added; the stored profile has none.
  EXPECT_EQ(runtime.script().addedStreams.size(), before + 5);
  EXPECT_EQ(m->StoredProfile(1)->text.find(u"streamconfig"), std::u16string::npos);
  // 1 is neither VARIANT_TRUE, which is -1, nor VARIANT_FALSE, so a getter that wrote nothing
  // would fail the checks.
  VARIANT_BOOL a = 1, v = 1;
  m->put_profileNum(1);
  m->get_hasAudio(&a);
  m->get_hasVideo(&v);
  EXPECT_EQ(a, VARIANT_FALSE);
  EXPECT_EQ(v, VARIANT_FALSE);
}

// Starts with three entries of widths 160, 176 and 192 and key frame distances 1, 2 and 3, so an
// entry can be recognised by either value after others have moved. The settings are left at those
// of the third entry.
class ThreeProfiles : public ::testing::Test {
 protected:
  void SetUp() override {
    m = NewManager(runtime);
    for (LONG i = 0; i < 3; ++i) {
      m->put_videoWidth(160 + 16 * i);
      m->put_videoSecPerKey(1 + i);
      ASSERT_EQ(m->AddProfile(), S_OK);
    }
  }
  LONG Count() {
    LONG c = -1;
    m->get_profileCount(&c);
    return c;
  }
  ScriptedProfileRuntime runtime;
  ComPtr<KolvatProfileManager> m;
};

TEST_F(ThreeProfiles, UpdateReplacesOneEntry) {
  m->put_videoWidth(640);
  // Selects a different entry from the one updated, to show that UpdateProfile goes by its
  // argument and not by profileNum.
  m->put_profileNum(2);
  ASSERT_EQ(m->UpdateProfile(1), S_OK);
  EXPECT_EQ(Count(), 3);
  EXPECT_EQ(Width(*m, 0), 160);
  EXPECT_EQ(Width(*m, 1), 640);
  EXPECT_EQ(Width(*m, 2), 192);
  EXPECT_EQ(ReadText(m->StoredProfile(1)->text).videoWidth, 640);
}

TEST_F(ThreeProfiles, UpdateOutsideTheCollectionFails) {
  // One below the first index, one past the last entry, the last slot of the table and two values
  // beyond the table. A free slot is refused just like an index outside the table.
  for (LONG index : {-1, 3, 999, 1000, 5000}) {
    SCOPED_TRACE(index);
    ExpectGenericError(m->UpdateProfile(index));
    EXPECT_EQ(Count(), 3);
  }
  EXPECT_EQ(Width(*m, 2), 192);
}

// Deleting entry 0 moves the others down with all their values: index 0 then has width 176 and key
// distance 2, index 1 has 192 and 3, and the stored text moves along.
TEST_F(ThreeProfiles, DeleteClosesTheGap) {
  m->put_profileNum(2);
  ASSERT_EQ(m->DeleteProfile(0), S_OK);
  EXPECT_EQ(Count(), 2);
  LONG num = -1, key = -1;
  m->get_profileNum(&num);
  EXPECT_EQ(num, 2);  // not adjusted: now past the collection
  // With profileNum past the last entry a getter gives S_FALSE.
  EXPECT_EQ(m->get_videoSecPerKey(&key), S_FALSE);
  EXPECT_EQ(Width(*m, 0), 176);
  m->get_videoSecPerKey(&key);
  EXPECT_EQ(key, 2);
  EXPECT_EQ(Width(*m, 1), 192);
  m->get_videoSecPerKey(&key);
  EXPECT_EQ(key, 3);
  EXPECT_EQ(ReadText(m->StoredProfile(1)->text).videoWidth, 192);

  // Unlike UpdateProfile, deleting outside the collection succeeds and changes nothing; the same
  // holds below for an empty collection.
  for (LONG index : {2, -1, 1000}) EXPECT_EQ(m->DeleteProfile(index), S_OK);
  EXPECT_EQ(Count(), 2);
  ASSERT_EQ(m->DeleteProfile(1), S_OK);
  ASSERT_EQ(m->DeleteProfile(0), S_OK);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(m->DeleteProfile(0), S_OK);
  EXPECT_EQ(Count(), 0);
}

// A step refused by the runtime gives plain S_FALSE, unlike the generic error for a bad index or a
// missing manager. The collection must look as it did before.
TEST_F(ThreeProfiles, RefusalsGiveSFalseWithoutErrorInformation) {
  struct Case {
    const char* what;
    // A pointer to member lets one loop switch each script flag on and off again, so a case meets
    // its own refusal alone.
    bool ProfileRuntimeScript::*flag;
  } cases[] = {
      {"empty profile", &ProfileRuntimeScript::failCreateEmptyProfile},
      {"adding a stream", &ProfileRuntimeScript::failAddStream},
      {"naming the profile", &ProfileRuntimeScript::failSetName},
      {"a stream's property", &ProfileRuntimeScript::vaultRefusesAll},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    runtime.script().*c.flag = true;
    ClearErrorInfo();
    EXPECT_EQ(m->AddProfile(), S_FALSE);
    EXPECT_EQ(m->UpdateProfile(0), S_FALSE);
    ExpectNoErrorInfo();
    runtime.script().*c.flag = false;
    EXPECT_EQ(Count(), 3);
    // The settings still hold 192 from SetUp, so 160 shows that the refused update copied nothing
    // into entry 0.
    EXPECT_EQ(Width(*m, 0), 160);
  }
}

// Serialisation comes after the settings have been copied into the entry, so a refusal there
// leaves the two apart: entry 0 shows the new width 480 while its text still says 160. The refused
// AddProfile does not raise the count.
TEST_F(ThreeProfiles, RefusedSerialisationKeepsTheCopiedSettingsAndTheOldText) {
  Bstr name(u"new name");
  m->put_profileName(name.Get());
  m->put_videoWidth(480);
  runtime.script().failSaveProfile = true;
  EXPECT_EQ(m->UpdateProfile(0), S_FALSE);
  EXPECT_EQ(m->AddProfile(), S_FALSE);
  runtime.script().failSaveProfile = false;
  EXPECT_EQ(Count(), 3);
  EXPECT_EQ(Width(*m, 0), 480);
  EXPECT_EQ(ReadText(m->StoredProfile(0)->text).videoWidth, 160);
  // The name is not among the values copied by then, so the entry keeps the empty one it was built
  // with.
  EXPECT_EQ(ShownName(*m), u"");
}

// Without codec information or a profile manager the build cannot start, and this is reported as
// the generic error with error information.
TEST_F(ThreeProfiles, RuntimeUnavailableGivesTheGenericError) {
  runtime.script().noCodecInfo = true;
  ExpectGenericError(m->AddProfile());
  ExpectGenericError(m->UpdateProfile(0));
  runtime.script().noCodecInfo = false;
  runtime.script().managersAllowed = 0;
  ExpectGenericError(m->AddProfile());
  EXPECT_EQ(Count(), 3);
}

TEST(ProfileBuilding, TheTableHoldsAThousand) {
  ScriptedProfileRuntime runtime(SixCodecCatalogue());
  for (auto& c : runtime.script().audioCodecs) c.audioFormats.resize(1);  // one probe per build
  auto m = NewManager(runtime);
  for (LONG i = 0; i < KolvatProfileManager::kMaxProfiles; ++i) ASSERT_EQ(m->AddProfile(), S_OK) << i;
  // The count of recorded streams must not change, which shows that a full table is noticed before
  // even a format probe runs.
  std::size_t streams = runtime.script().addedStreams.size();
  ExpectGenericError(m->AddProfile());
  EXPECT_EQ(runtime.script().addedStreams.size(), streams);  // nothing built
  LONG count = 0;
  m->get_profileCount(&count);
  EXPECT_EQ(count, 1000);
  // Freeing a single slot is enough for the next build to succeed.
  ASSERT_EQ(m->DeleteProfile(999), S_OK);
  EXPECT_EQ(m->AddProfile(), S_OK);
}

}  // namespace
}  // namespace kolvat::test
