// kolvat-wmv info: the JSON keys carry what the getters report, and those
// agree with ffprobe on the fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "mediafile/wmv_file.h"
#include "run_tool.h"

namespace kolvat::test {
namespace {

// Runs the info command and compares its JSON and text with two other sources: WMVFile's getters
// called in this process, and ffprobe. Probe fetches one stream entry as text, which is empty when
// the file lacks that stream, and Rational turns ffprobe's fractions into numbers. TextValue picks
// a value out of the text output, while JsonRaw and JsonNumber do so for the JSON. Fixtures serve
// most tests; the codec and key frame tests also use the shared media files, and one test has
// ffmpeg make its own clips.
std::string Probe(const std::string& file, const std::string& stream, const std::string& entry) {
  ToolRun run = RunProgram("ffprobe", {"-v", "error", "-select_streams", stream, "-show_entries", "stream=" + entry,
                                       "-of", "default=nw=1:nk=1", file});
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out.substr(0, run.out.find('\n'));
}

// ffprobe gives rates as fractions: "30000/1001" becomes 29.97003. The text must hold a slash,
// since without one both halves would be the whole text and the result 1.
double Rational(const std::string& text) {
  auto slash = text.find('/');
  return std::stod(text.substr(0, slash)) / std::stod(text.substr(slash + 1));
}

// The three fixtures are one with both streams, one with video alone and one with sound alone, so
// the values reported for a missing stream are compared too.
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
    // All start at zero, so a getter that writes nothing for a missing stream is compared as zero.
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
    // Both names are expected for every fixture, also for the stream that a file does not have.
    EXPECT_EQ(JsonRaw(json, "videoCodecName"), "\"Windows Media Video\"");
    EXPECT_EQ(JsonRaw(json, "audioCodecName"), "\"Windows Media Audio\"");
    // These have no second source here, so only their presence is checked; JsonRaw gives
    // "<missing>" for a key it cannot find.
    for (const char* key : {"indexed", "videoDuration", "videoBitrate", "audioDuration", "audioBitrate"})
      EXPECT_NE(JsonRaw(json, key), "<missing>") << key;

    // ffprobe is asked only about streams the file has: an empty answer would make std::stod in
    // Rational throw.
    if (hasVideo) {
      EXPECT_EQ(std::to_string(width), Probe(file, "v:0", "width"));
      EXPECT_EQ(std::to_string(height), Probe(file, "v:0", "height"));
      // The getter's rate comes from a rounded frame duration, 14.999993 for a 15 fps file, so it
      // cannot equal the fraction exactly.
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


TEST(Info, ShowsRealCodecsTagsProtectionAndKeyFrames) {
  KOLVAT_REQUIRE_TESTDATA();
  struct Case {
    std::string file;
    int status;
    // Texts that must appear as written in the JSON. Where one holds two keys, it also fixes that
    // they stand side by side, so the codec name belongs to that very fourcc or format tag.
    std::vector<std::string> inJson;
  } cases[] = {
      {TestDataPath("media/dsnet_p.wmv"), 0,
       {R"("codec": "Windows Media Video 8", "fourcc": "WMV2")", R"("codec": "Windows Media Audio 2", "formatTag": 353)",
        R"("protected": false)", R"("keyFrames": )"}},
      {TestDataPath("media/moon_timecode-short-vc1-adv.wmv"), 0, {R"("fourcc": "WVC1")"}},
      {TestDataPath("media/moon_timecode-short-wmv9.wmv"), 0, {R"("codec": "Windows Media Video 9", "fourcc": "WMV3")"}},
      {TestDataPath("media/taglib_lossless.wma"), 0,
       {R"("codec": "Windows Media Audio Lossless", "formatTag": 355)", R"("WM/WMADRCPeakReference": "23171")"}},
      {TestDataPath("media/fate_wmv_drm.wmv"), 1,
       {R"("protected": true)", R"("codec": "Windows Media Audio Voice", "formatTag": 10)"}},
      {FixturePath("tools-tagged.wmv"), 0,
       {R"("Title": "A test title")", R"("Author": "Kolvat")", R"("Copyright": "(c) nobody")",
        R"("Description": "What the file is")", R"("WM/Genre": "Test")", R"("fourcc": "WMV1")",
        R"("formatTag": 352)", R"("videoCodecName": "Windows Media Video")"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ToolRun run = RunTool({"info", c.file, "--json"});
    EXPECT_EQ(run.status, c.status) << run.err;
    for (const std::string& text : c.inJson) EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    // The protected file still gets its JSON on standard output; the refusal shows only in the
    // status and on standard error.
    if (c.status == 1) {
      EXPECT_EQ(run.err,
                "kolvat-wmv: " + c.file + ": File format error. Protected content: it cannot be decoded (0x80040304)\n");
    }
  }
  ToolRun text = RunTool({"info", FixturePath("tools-tagged.wmv")});
  // The runs of spaces are part of the match, so a change in the column widths fails here.
  for (const char* line : {"stream 1 video     Windows Media Video 7 (WMV1)", "keyFrames          2",
                           "Title              A test title", "protected          no"})
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
}


// The line "  NAME   VALUE" of info's text output, VALUE alone.
std::string TextValue(const std::string& out, const std::string& name) {
  // The two spaces before and the one after keep the name from matching inside a longer one.
  const auto at = out.find("  " + name + " ");
  if (at == std::string::npos) return "<missing>";
  // Starts at the space after the name and skips the padding, so "  keyFrames          2" gives
  // "2".
  const auto value = out.find_first_not_of(' ', at + 2 + name.size());
  return out.substr(value, out.find('\n', value) - value);
}

// Stored durations are whole units of 100 ns, so most rates cannot be kept exactly. The text
// output has to find the intended rate again, while the JSON passes on the getter's quotient.
TEST(Info, RatesAreThoseTheStoredFrameDurationsWereMadeFrom) {
  struct Case {
    const char* fixture;
    const char* text;  // while the getter gives 1e7 / the stored units
  } cases[] = {
      {"mf-v-320x240-15.wmv", "15 fps"},  // 666667 units: 14.999993
      {"mf-v-320x240-30.wmv", "30 fps"},  // 333333 units: 30.00003
      {"frames-ntsc.wmv", "29.97 fps"},   // 333667 units
      {"mf-av-320x240-25.wmv", "25 fps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    ToolRun text = RunTool({"info", FixturePath(c.fixture)});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(TextValue(text.out, "videoFrameRate"), c.text);
    // The JSON keeps the getter's value; ffprobe's rate is what the text says.
    ToolRun json = RunTool({"info", FixturePath(c.fixture), "--json"});
    // Wide enough for the rounding of the stored units, 30.00003 against 30, and narrow enough to
    // tell 29.97 from 30.
    EXPECT_NEAR(JsonNumber(json.out, "videoFrameRate"),
                Rational(Probe(FixturePath(c.fixture), "v:0", "r_frame_rate")), 1e-4);
    // std::stod reads the leading number and stops at the space before "fps".
    EXPECT_NEAR(std::stod(c.text), Rational(Probe(FixturePath(c.fixture), "v:0", "r_frame_rate")), 1e-4);
  }
}

TEST(Info, NamesTheVideoCodecsFfmpegWritesIntoAsf) {
  const std::string dir = TempDir("info-codecs");
  struct Case {
    // Serves as ffmpeg's encoder name and as the name of the clip.
    const char* encoder;
    const char* line;
  } cases[] = {
      {"msmpeg4", "Microsoft MPEG-4 Video V3 (MP43)"},
      {"msmpeg4v2", "Microsoft MPEG-4 Video V2 (MP42)"},
      {"wmv1", "Windows Media Video 7 (WMV1)"},
      {"mjpeg", "Motion JPEG (MJPG)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoder);
    const std::string file = dir + "/" + c.encoder + ".wmv";
    // Half a second of a generated picture is enough, as only the stream's description is read.
    // Motion JPEG gets the full-range pixel format, the others the plain one.
    ToolRun made = RunProgram("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=15",
                                         "-t", "0.5", "-c:v", c.encoder, "-pix_fmt",
                                         std::string(c.encoder) == "mjpeg" ? "yuvj420p" : "yuv420p", "-f", "asf", file});
    ASSERT_EQ(made.status, 0) << made.err;
    ToolRun run = RunTool({"info", file});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(TextValue(run.out, "stream 1 video"), c.line) << run.out;
  }
}


// ffprobe's count of the key frames it decodes.
long FfprobeKeyFrames(const std::string& file) {
  // -skip_frame nokey makes the decoder drop all other frames, so the count of frames read is the
  // count of key frames.
  ToolRun run = RunProgram("ffprobe", {"-v", "error", "-skip_frame", "nokey", "-select_streams", "v:0",
                                       "-count_frames", "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0",
                                       file});
  // No output gives -1, which cannot equal a real count, so the comparison fails instead of
  // std::stol throwing.
  return run.out.empty() ? -1 : std::stol(run.out);
}

// Every file with video that the library reads: the shared ones and the fixtures.
std::vector<std::string> FilesWithVideo() {
  std::vector<std::string> files;
  std::vector<std::filesystem::path> all;
  // The shared files are added only where they are installed; the fixtures are listed either way.
  if (HaveTestData())
    for (const auto& e : std::filesystem::directory_iterator(TestDataPath("media"))) all.push_back(e.path());
  for (const auto& e : std::filesystem::directory_iterator(FixturePath(""))) all.push_back(e.path());
  // Directory order is unspecified; sorting keeps the files in the same order from run to run.
  std::sort(all.begin(), all.end());
  // The extension does not tell whether a file has video, so .wma files are listed as well and the
  // caller asks info about each.
  for (const auto& p : all)
    if (p.extension() == ".wmv" || p.extension() == ".wma" || p.extension() == ".asf") files.push_back(p.string());
  return files;
}

TEST(Info, KeyFramesAreThoseFfprobeFinds) {
  // Counts the files that reach the end of the loop, since those skipped or left out would
  // otherwise let the test pass with nothing compared.
  int compared = 0;
  for (const std::string& file : FilesWithVideo()) {
    SCOPED_TRACE(file);
    ToolRun run = RunTool({"info", file, "--json"});
    if (run.status != 0 || JsonRaw(run.out, "hasVideo") != "true") continue;  // protected, damaged, sound alone
    const long expected = FfprobeKeyFrames(file);
    EXPECT_EQ(JsonNumber(run.out, "keyFrames"), expected);
    // The list holds as many times, in order, within the video.
    const std::size_t open = run.out.find("\"keyFrameTimes\": [");
    ASSERT_NE(open, std::string::npos) << run.out;
    // The searched text is 18 characters long, so open + 17 is its bracket. The length runs up to
    // and including the closing one, giving for example "[0, 2000]".
    const std::string list = run.out.substr(open + 17, run.out.find(']', open) - open - 16);
    std::vector<long> times;
    // Each step skips the digits of the current number and then looks for the next digit. "[0,
    // 2000]" gives 0 and 2000, and "[]" gives nothing.
    for (std::size_t at = list.find_first_of("0123456789"); at != std::string::npos;
         at = list.find_first_of("0123456789", list.find_first_not_of("0123456789", at)))
      times.push_back(std::stol(list.substr(at)));
    EXPECT_EQ(static_cast<long>(times.size()), expected) << list;
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end())) << list;
    // back() must not be called on an empty list. The times are in order, so checking the last one
    // covers them all.
    if (!times.empty()) {
      EXPECT_LE(times.back(), JsonNumber(run.out, "videoDuration"));
    }
    ++compared;
  }
  // Without this floor, a change that made info refuse most files would go unseen.
  EXPECT_GE(compared, 30);
}


// ffmpeg writes no rate for its video streams: the getter gives what the
// file's data rate (ffprobe's overall rate) leaves beside the sound's.
TEST(Info, VideoBitrateOfFilesWhoseHeaderHasNone) {
  for (const char* name : {"mf-v-320x240-15.wmv", "mf-av-320x240-25.wmv", "frames-ntsc.wmv"}) {
    SCOPED_TRACE(name);
    const std::string file = FixturePath(name);
    // The case only means something while ffprobe finds no stored rate, so a fixture made
    // differently stops the test here.
    ASSERT_EQ(Probe(file, "v:0", "bit_rate"), "N/A");
    ToolRun format = RunProgram("ffprobe", {"-v", "error", "-show_entries", "format=bit_rate", "-of",
                                            "default=nw=1:nk=1", file});
    // Empty for the files without sound, and then nothing is taken off below.
    const std::string audio = Probe(file, "a:0", "bit_rate");
    // With an overall rate of 500000 and sound at 128000, for example, the getter must give
    // exactly 372000.
    const long expected = std::stol(format.out) - (audio.empty() ? 0 : std::stol(audio));
    ToolRun json = RunTool({"info", file, "--json"});
    EXPECT_EQ(JsonNumber(json.out, "videoBitrate"), expected);
  }
}

}  // namespace
}  // namespace kolvat::test
