// Codec choice by generation and the nearest audio format, on scripted catalogues.
#include <gtest/gtest.h>

#include "profiles/manager_fixture.h"

namespace kolvat::test {
namespace {

// Positions in the two name lists are the indices that Selection() reports later, so the order of
// the names matters. Every audio codec gets the same formats, and the single default format leaves
// the format search only one choice in tests about names.
ProfileRuntimeScript Catalogue(std::vector<std::u16string> video, std::vector<std::u16string> audio,
                               std::vector<ScriptedAudioFormat> formats = {{2, 44100, 64016}}) {
  ProfileRuntimeScript s;
  for (auto& n : video) s.videoCodecs.push_back({n, {}, true});
  for (auto& n : audio) s.audioCodecs.push_back({n, formats, true});
  return s;
}

// Versions 0, 1 and 2 ask for V7, V8 and 9. If the wanted generation is missing, the oldest one
// present is taken: for {v9, v7} and version 1 that is V7 at index 1, although 9 comes first in
// the list. A version outside 0 to 2 takes 9 where it is present.
TEST(CodecLookup, ChoosesByGenerationWithOldestFallback) {
  const std::u16string v7 = u"Windows Media Video V7", v8 = u"Windows Media Video V8", v9 = u"Windows Media Video 9";
  const std::u16string a7 = u"Windows Media Audio V7", a8 = u"Windows Media Audio V8", a9 = u"Windows Media Audio 9";
  struct Case {
    const char* what;
    std::vector<std::u16string> video, audio;
    LONG version;
    // Indices into the case's own lists, so the same codec has another index when the order
    // changes.
    LONG videoIndex, audioIndex;
  } cases[] = {
      {"all six, 9", {v7, v8, v9}, {a7, a8, a9}, 2, 2, 2},
      {"all six, 8", {v7, v8, v9}, {a7, a8, a9}, 1, 1, 1},
      {"all six, 7", {v7, v8, v9}, {a7, a8, a9}, 0, 0, 0},
      {"no V8: the oldest, not the nearest", {v9, v7}, {a9, a7}, 1, 1, 1},
      {"only 9 for version 7", {u"other", v9}, {a9}, 0, 1, 0},
      {"version out of range prefers 9", {v7, v9}, {a9, a7}, 7, 1, 0},
      {"negative version prefers 9", {v9, v7}, {a7, a9}, -3, 0, 1},
      {"same name twice: the later index", {v9, v9}, {a9, u"x", a9}, 2, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedProfileRuntime runtime(Catalogue(c.video, c.audio));
    auto m = NewManager(runtime);
    m->put_profileVersion(c.version);
    ASSERT_EQ(m->AddProfile(), S_OK);
    EXPECT_EQ(m->Selection().videoCodecIndex, c.videoIndex);
    EXPECT_EQ(m->Selection().audioCodecIndex, c.audioIndex);
  }
}

// The near misses differ by case, by one trailing space and by the missing version at the end. The
// array has one slot per generation, and -1 stands for a name that was not found.
TEST(CodecLookup, NamesAreMatchedWholeAndCaseSensitive) {
  ScriptedProfileRuntime runtime(Catalogue({u"windows media video 9", u"Windows Media Video 9 ", u"Windows Media Video"},
                                           {u"Windows Media Audio 9"}));
  auto m = NewManager(runtime);
  EXPECT_EQ(m->Selection().videoCodecByGeneration, (std::array<LONG, 3>{-1, -1, -1}));
}

// A match on one side is not enough: a known video codec without a known audio codec fails the
// build, and so does the reverse.
TEST(CodecLookup, NoCodecOfAKnownNameFailsTheBuild) {
  struct Case {
    const char* what;
    std::vector<std::u16string> video, audio;
  } cases[] = {
      {"no audio names", {u"Windows Media Video 9"}, {u"Windows Media Audio 10 Professional", u"PCM"}},
      {"no video names", {u"Windows Media Video 9 Advanced Profile"}, {u"Windows Media Audio 9"}},
      {"empty catalogue", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedProfileRuntime runtime(Catalogue(c.video, c.audio));
    auto m = NewManager(runtime);
    ExpectGenericError(m->AddProfile());
    // Starts at -1 so that a getter that wrote nothing could not pass for a count of 0.
    LONG count = -1;
    m->get_profileCount(&count);
    EXPECT_EQ(count, 0);
    // Format probes record their streams here too, so an empty list shows that neither the search
    // nor the build itself got as far as adding one.
    EXPECT_TRUE(runtime.script().addedStreams.empty());
  }
}

// Wanted 44100 Hz, 2 channels, 64040 bit/s unless a case says otherwise.
TEST(CodecLookup, NearestAudioFormat) {
  // Distances for the wanted 44100 Hz stereo: 32000 Hz stereo is 12100 off, while 44100 Hz mono is
  // off by one channel, counted as 1000, and wins. In the truncation case 63999 counts as 63 and
  // 65999 as 65, both 1 away from 64, so the lower position is chosen.
  struct Case {
    const char* what;
    std::vector<ScriptedAudioFormat> formats;
    LONG chosen;
    // The defaults let a case give just its formats and the expected position; the low bit rate
    // case is the one that overrides them.
    LONG frequency = 44100, channels = 2, bitrate = 64040;
  } cases[] = {
      {"exact in kbit/s", {{2, 44100, 128000}, {2, 44100, 64016}, {2, 48000, 64000}}, 1},
      {"a channel weighs 1000 Hz: mono 44.1 beats stereo 32", {{2, 32000, 64000}, {1, 44100, 64000}}, 1},
      {"ties go to the lower position", {{2, 44100, 96000}, {2, 44100, 32000}}, 0},
      {"kbit/s truncated: 63999 is 63", {{2, 44100, 63999}, {2, 44100, 65999}}, 0},
      {"low bit rate wanted", {{2, 44100, 128000}, {1, 22050, 20000}, {2, 22050, 20000}}, 2, 22050, 2, 20000},
      {"one format", {{1, 8000, 5000}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedProfileRuntime runtime(Catalogue({u"Windows Media Video 9"}, {u"Windows Media Audio 9"}, c.formats));
    auto m = NewManager(runtime);
    m->put_audioFrequency(c.frequency);
    m->put_audioChannels(c.channels);
    m->put_audioBitrate(c.bitrate);
    ASSERT_EQ(m->AddProfile(), S_OK);
    EXPECT_EQ(m->Selection().audioFormatIndex, c.chosen);
    // The build's own streams come last in the record, after those of the format probes, with
    // audio before video.
    const AddedStream audio = StreamsOfLastBuild(runtime.script(), 2)[0];
    // The stream carries the rate of the format that was found, not the rate that was asked for.
    EXPECT_EQ(audio.bitrate, c.formats[static_cast<std::size_t>(c.chosen)].bitrate);
    // The setting is not changed, and the entry shows what was asked for.
    LONG bitrate = 0;
    m->get_audioBitrate(&bitrate);
    EXPECT_EQ(bitrate, c.bitrate);
  }
}

// Version 0 reaches the profile being built, as WMT_VER_7_0, and picks the audio codec at index 0,
// but it does not reach the probes. The build creates its own empty profile before the search
// starts, which is why that one is at position 0.
TEST(CodecLookup, ProbesAreVersion9WhateverTheWantedVersion) {
  ScriptedProfileRuntime runtime;
  auto m = NewManager(runtime);
  m->put_profileVersion(0);
  ASSERT_EQ(m->AddProfile(), S_OK);
  const auto& versions = runtime.script().emptyProfileVersions;
  ASSERT_EQ(versions.size(), 6u);  // the build's profile, then one probe per format
  EXPECT_EQ(versions[0], WMT_VER_7_0);
  for (std::size_t i = 1; i < versions.size(); ++i) EXPECT_EQ(versions[i], WMT_VER_9_0);
  EXPECT_EQ(m->Selection().audioFormatIndex, 3);
  EXPECT_EQ(m->Selection().audioCodecIndex, 0);
}

// A failed probe ends the search but not the build, and the best candidate so far is dropped.
// Format 0 is the nearest for the new settings, as the last build shows, yet the failure leaves
// index 3 from the first build in use.
TEST(CodecLookup, FailedProbeKeepsThePreviousFormat) {
  ScriptedProfileRuntime runtime;
  auto m = NewManager(runtime);
  ASSERT_EQ(m->AddProfile(), S_OK);
  EXPECT_EQ(m->Selection().audioFormatIndex, 3);
  // Now 22050 Hz mono would be nearest, but a probe fails on the way.
  m->put_audioFrequency(22050);
  m->put_audioChannels(1);
  m->put_audioBitrate(20000);
  runtime.script().failAudioFormatAt = 2;
  ASSERT_EQ(m->AddProfile(), S_OK);
  EXPECT_EQ(m->Selection().audioFormatIndex, 3);
  runtime.script().failAudioFormatAt = -1;
  ASSERT_EQ(m->AddProfile(), S_OK);
  EXPECT_EQ(m->Selection().audioFormatIndex, 0);
}

// The two failures end differently: a codec with no formats fails the build with the generic
// error, while a search that gets no profile manager is skipped and the build succeeds.
TEST(CodecLookup, FormatSearchFailures) {
  {
    SCOPED_TRACE("a codec without formats");
    ScriptedProfileRuntime runtime(Catalogue({u"Windows Media Video 9"}, {u"Windows Media Audio 9"}, {}));
    auto m = NewManager(runtime);
    ExpectGenericError(m->AddProfile());
  }
  {
    SCOPED_TRACE("no profile manager for the search: done, the format kept");
    ScriptedProfileRuntime runtime;
    auto m = NewManager(runtime);
    // The build's own manager, then none for the search.
    runtime.script().managersAllowed = 1;
    EXPECT_EQ(m->AddProfile(), S_OK);
    // No search has succeeded on this object yet, so the index is still 0 and the stream gets the
    // 20000 bit/s of the first format.
    EXPECT_EQ(m->Selection().audioFormatIndex, 0);
    EXPECT_EQ(StreamsOfLastBuild(runtime.script(), 2)[0].bitrate, 20000u);
  }
}

}  // namespace
}  // namespace kolvat::test
