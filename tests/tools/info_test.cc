// kolvat-wmv info: the JSON keys carry what the getters report, and those
// agree with ffprobe on the fixtures.
#include <gtest/gtest.h>

#include <cmath>

#include "mediafile/wmv_file.h"
#include "run_tool.h"

namespace kolvat::test {
namespace {

std::string Probe(const std::string& file, const std::string& stream, const std::string& entry) {
  ToolRun run = RunProgram("ffprobe", {"-v", "error", "-select_streams", stream, "-show_entries", "stream=" + entry,
                                       "-of", "default=nw=1:nk=1", file});
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out.substr(0, run.out.find('\n'));
}

double Rational(const std::string& text) {
  auto slash = text.find('/');
  return std::stod(text.substr(0, slash)) / std::stod(text.substr(slash + 1));
}

TEST(Info, JsonMatchesTheGettersAndFfprobe) {
  for (const char* name : {"mf-av-320x240-25.wmv", "mf-v-320x240-15.wmv", "mf-a-22050-mono.wma"}) {
    SCOPED_TRACE(name);
    const std::string file = FixturePath(name);
    ToolRun run = RunTool({"info", file, "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string& json = run.out;

    WMVFile* raw = nullptr;
    ASSERT_EQ(WMVFile::Create(&raw), S_OK);
    ComPtr<WMVFile> media = ComPtr<WMVFile>::Adopt(raw);
    Bstr path(file);
    ASSERT_EQ(media->OpenFile(path.Get()), S_OK);
    VARIANT_BOOL hasVideo = 0, hasAudio = 0;
    LONG width = 0, height = 0, frames = 0, frequency = 0, channels = 0, samples = 0;
    double rate = 0;
    media->get_hasVideo(&hasVideo);
    media->get_hasAudio(&hasAudio);
    media->get_videoWidth(&width);
    media->get_videoHeight(&height);
    media->get_videoFrameRate(&rate);
    media->get_videoFramesCount(&frames);
    media->get_audioFrequency(&frequency);
    media->get_audioChannels(&channels);
    media->get_audioSamplesCount(&samples);

    EXPECT_EQ(JsonRaw(json, "isWMVFile"), "true");
    EXPECT_EQ(JsonRaw(json, "hasVideo"), hasVideo ? "true" : "false");
    EXPECT_EQ(JsonRaw(json, "hasAudio"), hasAudio ? "true" : "false");
    EXPECT_EQ(JsonNumber(json, "videoWidth"), width);
    EXPECT_EQ(JsonNumber(json, "videoHeight"), height);
    EXPECT_EQ(JsonNumber(json, "videoFrameRate"), rate);  // printed exactly
    EXPECT_EQ(JsonNumber(json, "videoFramesCount"), frames);
    EXPECT_EQ(JsonNumber(json, "audioFrequency"), frequency);
    EXPECT_EQ(JsonNumber(json, "audioChannels"), channels);
    EXPECT_EQ(JsonNumber(json, "audioSamplesCount"), samples);
    EXPECT_EQ(JsonRaw(json, "videoCodecName"), "\"Windows Media Video\"");
    EXPECT_EQ(JsonRaw(json, "audioCodecName"), "\"Windows Media Audio\"");
    for (const char* key : {"indexed", "videoDuration", "videoBitrate", "audioDuration", "audioBitrate"})
      EXPECT_NE(JsonRaw(json, key), "<missing>") << key;

    if (hasVideo) {
      EXPECT_EQ(std::to_string(width), Probe(file, "v:0", "width"));
      EXPECT_EQ(std::to_string(height), Probe(file, "v:0", "height"));
      EXPECT_NEAR(rate, Rational(Probe(file, "v:0", "r_frame_rate")), 0.01);
    }
    if (hasAudio) {
      EXPECT_EQ(std::to_string(frequency), Probe(file, "a:0", "sample_rate"));
    }
  }
}

TEST(Info, TextNamesEveryPropertyOfTheFile) {
  ToolRun run = RunTool({"info", FixturePath("mf-av-320x240-25.wmv")});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* text : {"320x240", "25 fps", "44100 Hz", "Windows Media Video", "Windows Media Audio"})
    EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace kolvat::test
