// Opening real files: the properties WMVFile reports agree with ffprobe; a
// file that cannot be read fails cleanly with "File format error.".
#include <gtest/gtest.h>

#include <filesystem>

#include "mediafile/ffmpeg_tools.h"
#include "mediafile/wmv_test_util.h"
#include "support/file_clock.h"
#include "support/paths.h"

namespace kolvat::test {
namespace {

struct Checks {
  bool bitRates = true, frameRate = true;
};

// Compares what the object reports with ffprobe's view of the same file.
void ExpectPropertiesLikeFfprobe(WMVFile* f, const std::string& path, Checks checks = {}) {
  auto video = Probe(path, "v"), audio = Probe(path, "a"), format = Probe(path, "format");
  const double seconds = std::stod(format.count("duration") ? format["duration"] : "0");
  VARIANT_BOOL hasVideo = 0, hasAudio = 0;
  f->get_hasVideo(&hasVideo);
  f->get_hasAudio(&hasAudio);
  EXPECT_EQ(hasVideo != 0, !video.empty());
  EXPECT_EQ(hasAudio != 0, !audio.empty());
  if (!video.empty()) {
    EXPECT_EQ(GetLong(f, &WMVFile::get_videoWidth), std::stol(video["width"]));
    EXPECT_EQ(GetLong(f, &WMVFile::get_videoHeight), std::stol(video["height"]));
    double rate = 0;
    f->get_videoFrameRate(&rate);
    const double probed = Rational(video["avg_frame_rate"]);
    EXPECT_NEAR(GetLong(f, &WMVFile::get_videoDuration), seconds * 1000, 150);
    if (checks.frameRate) {
      EXPECT_NEAR(rate, probed, probed * 1e-3);
      EXPECT_NEAR(GetLong(f, &WMVFile::get_videoFramesCount), seconds * probed, 0.15 * probed + 1);
    }
    // ffmpeg-made files carry no stream bit rate for video; then neither do we.
    const std::string br = video["bit_rate"];
    if (checks.bitRates && br != "N/A" && !br.empty()) {
      EXPECT_NEAR(GetLong(f, &WMVFile::get_videoBitrate), std::stol(br), std::stol(br) * 0.1);
    }
  }
  if (!audio.empty()) {
    EXPECT_EQ(GetLong(f, &WMVFile::get_audioFrequency), std::stol(audio["sample_rate"]));
    EXPECT_EQ(GetLong(f, &WMVFile::get_audioChannels), std::stol(audio["channels"]));
    if (checks.bitRates && audio["bit_rate"] != "N/A" && !audio["bit_rate"].empty()) {
      EXPECT_NEAR(GetLong(f, &WMVFile::get_audioBitrate), std::stol(audio["bit_rate"]),
                  std::stol(audio["bit_rate"]) * 0.05);
    }
    EXPECT_NEAR(GetLong(f, &WMVFile::get_audioDuration), seconds * 1000, 150);
    // The count is what a read from the start gives: ffmpeg's decode, after
    // the silence before sound that starts after the first picture.
    const int rate = std::stoi(audio["sample_rate"]), channels = std::stoi(audio["channels"]);
    const std::string decoded = RunCommand("ffmpeg -nostdin -loglevel error -i " + Quoted(path) +
                                           " -map 0:a:0 -f s16le -acodec pcm_s16le -");
    const std::size_t samples = LeadingSilence(path, rate) + decoded.size() / (2u * channels);
    EXPECT_EQ(GetLong(f, &WMVFile::get_audioSamplesCount), static_cast<long>(samples));
    // Which lasts the duration, to within a block of the codec's.
    EXPECT_NEAR(GetLong(f, &WMVFile::get_audioDuration), samples * 1000.0 / rate, 200);
  }
}

TEST(OpenFileFiles, FixturesReportWhatFfprobeReports) {
  for (const char* name : {"mf-av-320x240-25.wmv", "mf-v-320x240-15.wmv", "mf-v-320x240-30.wmv",
                           "mf-v-322x240-25.wmv", "mf-a-22050-mono.wma"}) {
    SCOPED_TRACE(name);
    ScriptedRuntime runtime;
    ComPtr<WMVFile> f = MakeWMVFile(runtime);
    ASSERT_EQ(f->OpenFile(Bstr(FixturePath(name)).Get()), S_OK) << TakeErrorText();
    ExpectPropertiesLikeFfprobe(f.Get(), FixturePath(name));
    VARIANT_BOOL indexed = 0;
    f->IsWMVFileIndexed(&indexed);
    if (std::string(name).find("mf-a-") != 0) {
      EXPECT_EQ(indexed, VARIANT_TRUE);
    }
    EXPECT_EQ(f->CloseFile(), S_OK);
  }
}

// Where the FFmpeg reader is known to report otherwise than ffprobe (stream
// bit rates matched to the wrong streams; a VC-1 frame time of 2 units and
// the header's peak rate as the stream's).
const std::map<std::string, Checks> kReaderDiscrepancies = {
    {"dsnet_p.wmv", {.bitRates = false}},
    {"splicer_1sec.wmv", {.bitRates = false}},
    {"moon_timecode-short-vc1-adv.wmv", {.bitRates = false, .frameRate = false}},
};

TEST(OpenFileFiles, RealWindowsMediaFilesOpenOrFailCleanly) {
  KOLVAT_REQUIRE_TESTDATA();
  const std::filesystem::path dir = TestDataPath("media");
  int opened = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string path = entry.path().string();
    SCOPED_TRACE(path);
    ScriptedRuntime runtime;
    ComPtr<WMVFile> f = MakeWMVFile(runtime);
    const HRESULT hr = f->OpenFile(Bstr(path).Get());
    if (FAILED(hr)) {
      EXPECT_EQ(hr, HrFromBits(0x80040304));
      EXPECT_EQ(TakeErrorText(), "File format error.");
      EXPECT_EQ(GetLong(f.Get(), &WMVFile::get_videoFramesCount), 0);
      continue;
    }
    ++opened;
    auto known = kReaderDiscrepancies.find(entry.path().filename().string());
    ExpectPropertiesLikeFfprobe(f.Get(), path, known == kReaderDiscrepancies.end() ? Checks{} : known->second);
    // A few frames come out whole, or none at all; nothing fails.
    for (int k = 0; k < 3; ++k) {
      SAFEARRAY* a = nullptr;
      ASSERT_EQ(f->ReadVideo(&a), S_OK);
      const size_t n = SafeArrayElementCount(a);
      EXPECT_TRUE(n == 0 || n == 4u * GetLong(f.Get(), &WMVFile::get_videoWidth) *
                                   GetLong(f.Get(), &WMVFile::get_videoHeight));
      SafeArrayDestroy(a);
    }
    EXPECT_EQ(f->CloseFile(), S_OK);
  }
  EXPECT_GE(opened, 5);
}

TEST(OpenFileFiles, MissingFileIsAFileFormatErrorAndTheObjectStaysUsable) {
  ScriptedRuntime runtime;
  ComPtr<WMVFile> f = MakeWMVFile(runtime);
  EXPECT_EQ(f->OpenFile(Bstr(TempDir("missing") + "/none.wmv").Get()), HrFromBits(0x80040304));
  EXPECT_EQ(TakeErrorText(), "File format error.");
  EXPECT_EQ(f->CloseFile(), S_OK);
  EXPECT_EQ(f->OpenFile(Bstr(FixturePath("mf-v-320x240-15.wmv")).Get()), S_OK);
  // 3 s at 15 frames per second: the 45 frames the file holds, where
  // 30,000,000 / 666,667 truncated would say 44.
  EXPECT_EQ(GetLong(f.Get(), &WMVFile::get_videoFramesCount), 45);
  VARIANT_BOOL r = 0;
  EXPECT_EQ(f->IsWMVFile(Bstr(FixturePath("mf-v-320x240-15.wmv")).Get(), &r), S_OK);
  EXPECT_EQ(r, VARIANT_TRUE);
}

}  // namespace
}  // namespace kolvat::test
