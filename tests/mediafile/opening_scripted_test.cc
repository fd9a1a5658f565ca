// Opening, closing and probing over scripted readers: the paths real files
// rarely reach (failures in the middle of an open, formats without a frame
// duration, headers that disagree with the streams).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "mediafile/wmv_test_util.h"
#include "support/paths.h"

namespace kolvat::test {
namespace {

constexpr QWORD kTenSeconds = 100000000;

TEST(OpenFileScripted, DerivesFrameRateCountsAndBitRatesFromHeaderAndFormats) {
  auto file = std::make_shared<ScriptedFile>();
  file->Duration(kTenSeconds).Bool(u"HasAudio", true).Bool(u"HasVideo", true);
  file->AddAudio(1, 44100, 2, 64000);
  file->AddVideo(2, 320, 240, 333667, 250000);
  // Pictures 0 and 299 stand for the 300 a 10 s file at 29.97 holds.
  AddFrames(file->streams[1], 320, 240, 1, 333667);
  AddFrames(file->streams[1], 320, 240, 1, 333667, 299 * 333667);
  ScriptedSetup s(file);
  ASSERT_EQ(s.Open(), S_OK);
  WMVFile* f = s.object.Get();
  double rate = 0;
  f->get_videoFrameRate(&rate);
  EXPECT_NEAR(rate, 29.97000003, 5e-9);
  // A runtime that finds no facts of its own leaves the count to the
  // header's duration: 10 s / 1/29.97 s, truncated (the FFmpeg runtime
  // finds where the last picture ends: see the real-file tests).
  EXPECT_EQ(GetLong(f, &WMVFile::get_videoFramesCount), 299);
  EXPECT_EQ(GetLong(f, &WMVFile::get_videoDuration), 10000);
  EXPECT_EQ(GetLong(f, &WMVFile::get_audioDuration), 10000);
  EXPECT_EQ(GetLong(f, &WMVFile::get_audioSamplesCount), 441000);
  EXPECT_EQ(GetLong(f, &WMVFile::get_audioFrequency), 44100);
  EXPECT_EQ(GetLong(f, &WMVFile::get_audioChannels), 2);
  EXPECT_EQ(GetLong(f, &WMVFile::get_audioBitrate), 64000);
  EXPECT_EQ(GetLong(f, &WMVFile::get_videoBitrate), 250000);
  EXPECT_EQ(GetLong(f, &WMVFile::get_videoWidth), 320);
  EXPECT_EQ(GetLong(f, &WMVFile::get_videoHeight), 240);
  VARIANT_BOOL indexed = 0;
  f->IsWMVFileIndexed(&indexed);
  EXPECT_EQ(indexed, VARIANT_TRUE);
  // Each reader delivers its own medium only, rewound, decoded.
  const auto& audioCalls = s.readers.audio->Calls();
  const auto& videoCalls = s.readers.video->Calls();
  EXPECT_NE(std::find(audioCalls.begin(), audioCalls.end(), "SetStreamsSelected(1:2,2:0)"), audioCalls.end());
  EXPECT_NE(std::find(videoCalls.begin(), videoCalls.end(), "SetStreamsSelected(2:2,1:0)"), videoCalls.end());
  EXPECT_EQ(audioCalls.back(), "SetReadStreamSamples(1,0)");
  EXPECT_EQ(videoCalls.back(), "SetReadStreamSamples(2,0)");
  // Opening decodes nothing.
  EXPECT_EQ(s.readers.video->Delivered(/*compressed=*/false), 0);
}

TEST(OpenFileScripted, ARuntimeFailureAnywhereIsAFileFormatErrorAndLeavesNothingOpen) {
  for (const char* method : {"Open", "GetAttributeCount", "GetAttributeByIndex", "GetStreamCount", "GetStream",
                             "GetOutputCount", "GetOutputProps", "SetStreamsSelected", "SetRange",
                             "SetReadStreamSamples"}) {
    SCOPED_TRACE(method);
    auto file = ScriptedVideoFile(8, 4, 5, 400000, 400000, /*audio=*/true);
    file->failures[method] = E_FAIL;
    ScriptedSetup s(file);
    EXPECT_EQ(s.Open(), HrFromBits(0x80040304));
    EXPECT_EQ(TakeErrorText(), "File format error.");
    EXPECT_FALSE(s.readers.audio->IsOpen());
    EXPECT_FALSE(s.readers.video->IsOpen());
    EXPECT_EQ(GetLong(s.object.Get(), &WMVFile::get_videoFramesCount), 0);
    EXPECT_EQ(GetLong(s.object.Get(), &WMVFile::get_audioDuration), 0);
    VARIANT_BOOL flag = 0;
    SAFEARRAY* a = nullptr;
    ASSERT_EQ(s.object->ReadVideo(&a), S_OK);  // still Closed: the empty result
    EXPECT_EQ(SafeArrayElementCount(a), 0u);
    SafeArrayDestroy(a);
    EXPECT_EQ(s.object->ReadVideoFast(nullptr, &flag), S_OK);
    // The failed open left no reader open, so the next one works.
    file->failures.clear();
    EXPECT_EQ(s.Open(), S_OK);
    EXPECT_EQ(GetLong(s.object.Get(), &WMVFile::get_videoFramesCount), 5);
  }
}

TEST(OpenFileScripted, OpenWhileOpenIsAnInvalidOperation) {
  ScriptedSetup s(ScriptedVideoFile(8, 4, 5, 400000, 400000));
  ASSERT_EQ(s.Open(), S_OK);
  EXPECT_EQ(s.Open(), HrFromBits(0x80040307));
  EXPECT_EQ(TakeErrorText(), "Invalid operation.");
  EXPECT_EQ(GetLong(s.object.Get(), &WMVFile::get_videoFramesCount), 5);
}

TEST(OpenFileScripted, HeaderWithoutHasVideoIsReadAsAudioOnly) {
  auto file = ScriptedVideoFile(8, 4, 5, 400000, 400000, /*audio=*/true);
  file->attributes.erase(file->attributes.begin() + 1);  // "HasVideo"
  ScriptedSetup s(file);
  ASSERT_EQ(s.Open(), S_OK);
  VARIANT_BOOL v = VARIANT_TRUE;
  s.object->get_hasVideo(&v);
  EXPECT_EQ(v, VARIANT_FALSE);
  EXPECT_EQ(GetLong(s.object.Get(), &WMVFile::get_videoFramesCount), 0);
  EXPECT_EQ(s.readers.video->CountCalls("SetStreamsSelected"), 0);
  SAFEARRAY* a = nullptr;
  ASSERT_EQ(s.object->ReadVideo(&a), S_OK);
  EXPECT_EQ(SafeArrayGetDim(a), 1u);
  EXPECT_EQ(SafeArrayElementCount(a), 0u);
  SafeArrayDestroy(a);
}

TEST(OpenFileScripted, AnnouncedMediumWithoutAnOutputIsReadAsAbsent) {
  auto file = ScriptedVideoFile(8, 4, 5, 400000, 400000, /*audio=*/false);
  file->Bool(u"HasAudio", true);  // the later value counts
  ScriptedSetup s(file);
  ASSERT_EQ(s.Open(), S_OK);
  VARIANT_BOOL a = VARIANT_TRUE;
  s.object->get_hasAudio(&a);
  EXPECT_EQ(a, VARIANT_FALSE);
  EXPECT_EQ(GetLong(s.object.Get(), &WMVFile::get_videoFramesCount), 5);
}

TEST(OpenFileScripted, FormatWithoutFrameDurationIsMeasuredOnTheSamples) {
  // 30 samples of 1/20 s; the format says nothing.
  ScriptedSetup s(ScriptedVideoFile(8, 4, 30, 500000, 0));
  ASSERT_EQ(s.Open(), S_OK);
  double rate = 0;
  s.object->get_videoFrameRate(&rate);
  EXPECT_DOUBLE_EQ(rate, 20.0);
  EXPECT_EQ(GetLong(s.object.Get(), &WMVFile::get_videoFramesCount), 30);
  VARIANT_BOOL indexed = VARIANT_TRUE;
  s.object->IsWMVFileIndexed(&indexed);
  EXPECT_EQ(indexed, VARIANT_FALSE);
  // A runtime that measures nothing itself: the second sample's time, read
  // on packets (none decoded), set on the output, and the reader left
  // rewound and decoding.
  const auto& calls = s.readers.video->Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetOutputProps(0)"), calls.end());
  EXPECT_EQ(s.readers.video->Delivered(/*compressed=*/false), 0);
  EXPECT_EQ(s.readers.video->Delivered(/*compressed=*/true), 2);
  const std::vector<std::string> tail(calls.end() - 2, calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"SetRange(0,0)", "SetReadStreamSamples(2,0)"}));
  EXPECT_EQ(s.readers.video->OutputType(0).FormatAs<VIDEOINFOHEADER>()->AvgTimePerFrame, 500000);
  // Reading starts at the first frame despite the two samples taken.
  VARIANT_BOOL ok = 0;
  SAFEARRAY* a = nullptr;
  ASSERT_EQ(s.object->ReadVideo(&a), S_OK);
  EXPECT_EQ(SafeArrayElementCount(a), 4u * 8 * 4);
  SafeArrayDestroy(a);
  EXPECT_EQ(GetLong(s.object.Get(), &WMVFile::get_videoCurrentFrame), 1);
  (void)ok;

  // The flag survives CloseFile and changes with the next file that has video.
  ASSERT_EQ(s.object->CloseFile(), S_OK);
  s.object->IsWMVFileIndexed(&indexed);
  EXPECT_EQ(indexed, VARIANT_FALSE);
}

TEST(OpenFileScripted, NoMeasurableFrameDurationIsAFileFormatError) {
  // Every picture at time 0, none with a duration: no rate to read at.
  auto file = ScriptedVideoFile(8, 4, 3, 400000, 0);
  for (auto& sample : file->streams[0].samples) sample.time = sample.duration = 0;
  ScriptedSetup s(file);
  EXPECT_EQ(s.Open(), HrFromBits(0x80040304));
  EXPECT_FALSE(s.readers.video->IsOpen());
}

TEST(CloseFileScripted, ClosesReadersResetsCountsAndKeepsArrayFormats) {
  ScriptedSetup s(ScriptedVideoFile(8, 4, 5, 400000, 400000, /*audio=*/true));
  EXPECT_EQ(s.object->CloseFile(), S_OK);  // nothing open
  ASSERT_EQ(s.Open(), S_OK);
  ASSERT_EQ(s.object->SetVideoArrayFormat(16, 6, 50.0), S_OK);
  SAFEARRAY* a = nullptr;
  ASSERT_EQ(s.object->ReadVideo(&a), S_OK);
  SafeArrayDestroy(a);
  ASSERT_EQ(s.object->CloseFile(), S_OK);
  EXPECT_FALSE(s.readers.audio->IsOpen());
  EXPECT_FALSE(s.readers.video->IsOpen());
  for (auto getter : {&WMVFile::get_videoFramesCount, &WMVFile::get_videoCurrentFrame,
                      &WMVFile::get_videoCurrentTime, &WMVFile::get_videoDuration, &WMVFile::get_audioDuration,
                      &WMVFile::get_audioSamplesCount, &WMVFile::get_audioBitrate, &WMVFile::get_videoBitrate})
    EXPECT_EQ(GetLong(s.object.Get(), getter), 0);
  EXPECT_EQ(s.object->CloseFile(), S_OK);  // a second close does nothing
  // Closed: the array formats that were set stay; ReadVideo hands out nothing.
  ASSERT_EQ(s.object->ReadVideo(&a), S_OK);
  EXPECT_EQ(SafeArrayElementCount(a), 0u);
  SafeArrayDestroy(a);
}

TEST(IsWMVFile, ComparesTheFirstSixteenBytesWithTheAsfSignature) {
  const std::string dir = TempDir("iswmv");
  const unsigned char sig[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    return dir + "/" + name;
  };
  const std::string signature(reinterpret_cast<const char*>(sig), 16);
  std::string wrong = signature;
  wrong[15] = 0;
  struct Case {
    std::string path;
    VARIANT_BOOL expected;
  } cases[] = {
      {write("exact.wmv", signature), VARIANT_TRUE},
      {write("longer.bin", signature + "anything at all"), VARIANT_TRUE},
      {write("short.wmv", signature.substr(0, 15)), VARIANT_FALSE},
      {write("empty.wmv", ""), VARIANT_FALSE},
      {write("wrong.wmv", wrong), VARIANT_FALSE},
  };
  ScriptedRuntime runtime;
  ComPtr<WMVFile> f = MakeWMVFile(runtime);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    VARIANT_BOOL r = 7;
    EXPECT_EQ(f->IsWMVFile(Bstr(c.path).Get(), &r), S_OK);
    EXPECT_EQ(r, c.expected);
  }
  VARIANT_BOOL untouched = 7;
  EXPECT_EQ(f->IsWMVFile(Bstr(dir + "/missing.wmv").Get(), &untouched), HrFromBits(0x80040303));
  EXPECT_EQ(TakeErrorText(), "File access error.");
  EXPECT_EQ(untouched, 7);
}

}  // namespace
}  // namespace kolvat::test
