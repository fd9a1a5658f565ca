// kolvat-wmv encode: files written from a pattern, pictures or raw frames
// are read back by ffprobe with the size, rate, length and codecs asked for.
#include <gtest/gtest.h>

#include <cmath>

#include "run_tool.h"

namespace kolvat::test {
namespace {

// Runs the encode command on test patterns, picture folders, raw frames and sound, then checks
// each written file from outside with ffprobe. ProbeFile turns three ffprobe runs into one Probed
// record, whose defaults stand for a stream that is not there. The table tests write each case to
// its own numbered file in a temporary folder, append the case's arguments to a common start, and
// stop at the first encode that fails. The summary tests also read the command's printed text,
// through VideoLine for the pictures, and hold it against ffprobe's answer.
struct Probed {
  std::string videoCodec, audioCodec;
  int width = 0, height = 0, frames = 0;
  double duration = 0;
};

// Asks ffprobe three times, since the video stream, the sound stream and the container are
// separate queries. A stream the file lacks prints nothing, so its codec stays empty and its
// numbers stay zero.
Probed ProbeFile(const std::string& file) {
  Probed p;
  // -count_frames makes ffprobe read the stream through, so nb_read_frames is a real count and not
  // a figure from the header.
  ToolRun video = RunProgram("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                         "stream=codec_name,width,height,nb_read_frames", "-of",
                                         "default=nw=1", file});
  // nk=1 drops the key as well as the section lines, leaving the bare codec name.
  ToolRun audio = RunProgram("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                         "stream=codec_name", "-of", "default=nw=1:nk=1", file});
  ToolRun format = RunProgram("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of",
                                          "default=nw=1:nk=1", file});
  std::istringstream lines(video.out);
  for (std::string line; std::getline(lines, line);) {
    // "width=320" splits into "width" and "320". Keys are matched by name, so the order in which
    // ffprobe prints them does not matter.
    auto eq = line.find('=');
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "codec_name") p.videoCodec = value;
    if (key == "width") p.width = std::stoi(value);
    if (key == "height") p.height = std::stoi(value);
    if (key == "nb_read_frames") p.frames = std::stoi(value);
  }
  // With no sound stream the output is empty, find gives npos, and the codec becomes the empty
  // string that silent cases expect.
  p.audioCodec = audio.out.substr(0, audio.out.find('\n'));
  // std::stod throws on empty text, so a missing duration leaves the zero in place.
  if (!format.out.empty()) p.duration = std::stod(format.out);
  return p;
}

// Two seconds of pattern at each profile's own rate: 15 fps gives 30 frames, 25 fps gives 50. The
// last case feeds 200x100 pictures, yet the file must still have the profile's 320x240.
TEST(Encode, PatternIsReadBackByFfprobe) {
  const std::string dir = TempDir("encode-pattern");
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    std::string videoCodec;
    int width, height, frames;
  } cases[] = {
      {"default profile", {}, "wmv3", 320, 240, 30},  // 320x240 at 15 fps
      {"version 7 profile", {"--profile", "32"}, "wmv1", 320, 240, 30},
      {"profile 5 at another array size", {"--profile", "5", "--size", "200x100", "--resize", "bilinear"}, "wmv3",
       320, 240, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // c refers to an element of the array itself, so the pointer difference is the case's index.
    // Iterating by value would break this.
    const std::string out = dir + "/" + std::to_string(&c - cases) + ".wmv";
    std::vector<std::string> args = {"encode", out, "--pattern", "2"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ToolRun run = RunTool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    Probed p = ProbeFile(out);
    EXPECT_EQ(p.videoCodec, c.videoCodec);
    EXPECT_EQ(p.audioCodec, "wmav2");
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    EXPECT_NEAR(p.frames, c.frames, 1);
    EXPECT_NEAR(p.duration, 2.0, 0.3);
  }
}

// The inputs come from the frames and audio commands, so a failure there stops the test before any
// encoding. The counts 10, 8 and 12 differ, which shows that each case read its own input.
TEST(Encode, PicturesRawFramesAndWavSoundGoIn) {
  const std::string dir = TempDir("encode-inputs");
  const std::string source = FixturePath("mf-av-320x240-25.wmv");
  // These pictures are half the profile's width, so the 320 expected below holds only if the
  // writer scales them up.
  ASSERT_EQ(RunTool({"frames", source, "--out", dir + "/png", "--count", "10", "--size", "160x120"}).status, 0);
  ASSERT_EQ(RunTool({"frames", source, "--out", dir + "/bmp", "--format", "bmp", "--count", "8"}).status, 0);
  ASSERT_EQ(RunTool({"frames", source, "--out", dir + "/frames.raw", "--format", "raw", "--count", "12"}).status, 0);
  ASSERT_EQ(RunTool({"audio", source, "--out", dir + "/sound.wav", "--duration-ms", "1000"}).status, 0);

  struct Case {
    const char* name;
    std::vector<std::string> args;
    int frames;
    const char* audioCodec;
  } cases[] = {
      {"png folder, resized by the writer", {"--frames", dir + "/png", "--profile", "5"}, 10, "wmav2"},
      {"bmp folder with a wav", {"--frames", dir + "/bmp", "--profile", "5", "--audio", dir + "/sound.wav"}, 8,
       "wmav2"},
      {"raw frames, silent profile",
       {"--raw-video", dir + "/frames.raw", "--raw-size", "320x240", "--profile", "23"}, 12, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir + "/" + std::to_string(&c - cases) + ".wmv";
    std::vector<std::string> args = {"encode", out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ToolRun run = RunTool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    Probed p = ProbeFile(out);
    EXPECT_EQ(p.videoCodec, "wmv3");
    EXPECT_EQ(p.width, 320);
    // Exact, unlike the pattern cases: each picture or raw frame given must come out as one frame.
    EXPECT_EQ(p.frames, c.frames);
    EXPECT_EQ(p.audioCodec, c.audioCodec);
  }
}

// The pattern is asked for as usual, but this profile has no video stream, so only the tone may
// reach the file.
TEST(Encode, SoundOnlyProfileWritesTheToneAlone) {
  const std::string out = TempDir("encode-sound") + "/tone.wma";
  ToolRun run = RunTool({"encode", out, "--pattern", "2", "--profile", "18"});  // voice, mono
  ASSERT_EQ(run.status, 0) << run.err;
  ToolRun info = RunTool({"info", out, "--json"});
  EXPECT_EQ(JsonRaw(info.out, "hasVideo"), "false");
  EXPECT_EQ(JsonRaw(info.out, "hasAudio"), "true");
  // Milliseconds: two seconds of tone, with 150 ms of slack either way.
  EXPECT_NEAR(JsonNumber(info.out, "audioDuration"), 2000, 150);
  Probed p = ProbeFile(out);
  EXPECT_EQ(p.audioCodec, "wmav2");
  EXPECT_EQ(p.videoCodec, "");
}

TEST(Encode, ARawFileThatEndsInsideAFrameFails) {
  const std::string dir = TempDir("encode-short");
  {
    // The enclosing block closes the stream, which flushes the bytes to disk before the command
    // opens the file.
    std::ofstream raw(dir + "/short.raw", std::ios::binary);
    // A 16x16 frame of 4 bytes a pixel is 1024 bytes, so the file holds one whole frame and 5
    // bytes of a second.
    raw << std::string(4 * 16 * 16 + 5, '\x40');
  }
  ToolRun run = RunTool({"encode", dir + "/x.wmv", "--raw-video", dir + "/short.raw", "--raw-size", "16x16"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("ends inside a frame"), std::string::npos) << run.err;
}


// The summary's video line: "  video: N frames of WxH at R fps, ..." read
// back as numbers.
struct SummaryVideo {
  // frames starts at -1, which no real count can be, to mark a summary that has no video line.
  int frames = -1, width = 0, height = 0;
  double rate = 0;
};
// sscanf stores values from left to right and stops at the first mismatch, so a line that changes
// shape leaves the later fields at their defaults.
SummaryVideo VideoLine(const std::string& out) {
  SummaryVideo v;
  auto at = out.find("  video: ");
  if (at != std::string::npos)
    std::sscanf(out.c_str() + at, "  video: %d frames of %dx%d at %lf fps", &v.frames, &v.width, &v.height, &v.rate);
  return v;
}

// The frame counts are seconds times rate: 10 s at 30 fps is 300, 1 s at 20 fps is 20, 2 s at 50
// fps is 100. The 500x300 request is written at the chosen profile's 400x300.
TEST(EncodeSummary, SaysWhatTheFileHoldsAndPicksTheProfileThatFits) {
  const std::string dir = TempDir("encode-summary");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string profileText;  // in the first line
    int width, height, frames;
    std::string videoCodec;
  } cases[] = {
      {"the README's example", {"--pattern", "10", "--size", "640x480", "--rate", "30"},
       "profile 12 (Full-screen video (640x480, 30 fps)), fits 640x480 at 30 fps", 640, 480, 300, "wmv3"},
      {"a size no profile has", {"--pattern", "1", "--size", "500x300"}, "the nearest to 500x300", 400, 300, 30,
       "wmv3"},
      {"a profile built for the size", {"--pattern", "1", "--size", "512x288", "--rate", "20", "--video-bitrate", "400000"},
       "profile 1 (kolvat-wmv encode), built for 512x288 at 20 fps", 512, 288, 20, "wmv3"},
      // Twice the profile's rate: every frame is written, none merged.
      {"a named profile at another rate", {"--pattern", "2", "--profile", "5", "--rate", "50"}, "asked for", 320, 240,
       100, "wmv3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir + "/" + std::to_string(&c - cases) + ".wmv";
    std::vector<std::string> args = {"encode", out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ToolRun run = RunTool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    // Only the first line is searched, so the profile text cannot be matched by something further
    // down the summary.
    EXPECT_NE(run.out.substr(0, run.out.find('\n')).find(c.profileText), std::string::npos) << run.out;
    // The summary and ffprobe agree, and both are what was asked or said.
    Probed p = ProbeFile(out);
    SummaryVideo v = VideoLine(run.out);
    EXPECT_EQ(p.videoCodec, c.videoCodec);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    EXPECT_NEAR(p.frames, c.frames, 1);
    // The table is compared with ffprobe and ffprobe with the summary, so a wrong summary is told
    // apart from a wrong file.
    EXPECT_EQ(v.width, p.width);
    EXPECT_EQ(v.height, p.height);
    EXPECT_NEAR(v.frames, p.frames, 1);
  }
}

// No profile is named, so the command has to choose one from the WAV's own rate and channels.
TEST(EncodeSummary, SoundAloneFromAWav) {
  const std::string out = TempDir("encode-wma") + "/sound.wma";
  ToolRun run = RunTool({"encode", out, "--audio", FixturePath("tools-stereo.wav")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("fits 44100 Hz, 2 ch sound"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  audio: 44100 Hz, 2 channels, Windows Media Audio 2 (0x0161), 1500 ms"),
            std::string::npos)
      << run.out;
  // Searched in the whole output: a file of sound alone must not mention video anywhere.
  EXPECT_EQ(run.out.find("video:"), std::string::npos);
  Probed p = ProbeFile(out);
  EXPECT_EQ(p.audioCodec, "wmav2");
  EXPECT_EQ(p.videoCodec, "");
  EXPECT_NEAR(p.duration, 1.5, 0.1);
}

TEST(EncodeSummary, WindowsProfileFilesWrite) {
  KOLVAT_REQUIRE_TESTDATA();
  const std::string dir = TempDir("encode-prx");
  struct Case {
    const char* file;
    std::vector<std::string> extra;
    int width, height;
    bool audio;
  } cases[] = {
      {"prx/dsnet_test.prx", {}, 320, 240, true},
      {"prx/splicer_HighQualityVideo.prx", {}, 320, 240, true},
      {"prx/wme9_d4_simple_low.prx", {}, 176, 144, false},
      // A screen codec profile leaves the size to the input.
      {"prx/splicer_LowQualityVideo.prx", {"--size", "320x240"}, 320, 240, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string out = dir + "/" + std::to_string(&c - cases) + ".wmv";
    std::vector<std::string> args = {"encode", out, "--profile-file", TestDataPath(c.file), "--pattern", "1"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ToolRun run = RunTool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    Probed p = ProbeFile(out);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    // Only the presence of sound is compared, not the codec, because the table records nothing
    // more.
    EXPECT_EQ(p.audioCodec.empty(), !c.audio);
  }
  // The same screen profile as in the last case, now without --size: the pattern does not settle a
  // size by itself, and the command ends with status 2.
  ToolRun sizeless = RunTool({"encode", dir + "/x.wmv", "--profile-file",
                              TestDataPath("prx/splicer_LowQualityVideo.prx"), "--pattern", "1"});
  EXPECT_EQ(sizeless.status, 2);
  EXPECT_NE(sizeless.err.find("gives no frame size; give --size WxH"), std::string::npos) << sizeless.err;
}

}  // namespace
}  // namespace kolvat::test
