// kolvat-wmv encode with no --profile: the system profile of the input's own
// size and rate, with or without sound, the newest codec among equals; and
// frame sizes kept as asked wherever the codec takes them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "run_tool.h"

namespace kolvat::test {
namespace {

// "OUT: profile N (...)" on the first line.
long ProfileNumber(const std::string& out) {
  long number = -1;
  std::sscanf(out.substr(out.find(": profile ") + 2).c_str(), "profile %ld", &number);
  return number;
}

// One grey raw frame of w x h, as --raw-video takes it.
std::string RawFrame(const std::string& dir, int w, int h) {
  const std::string path = dir + "/" + std::to_string(w) + "x" + std::to_string(h) + ".raw";
  std::ofstream(path, std::ios::binary) << std::string(4 * static_cast<std::size_t>(w) * h, '\x60');
  return path;
}

std::pair<int, int> ProbedSize(const std::string& file) {
  ToolRun run = RunProgram("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                       "stream=width,height", "-of", "csv=p=0", file});
  int w = 0, h = 0;
  std::sscanf(run.out.c_str(), "%d,%d", &w, &h);
  return {w, h};
}

TEST(ProfileChoice, TheInputsOwnSizeAndRatePickTheProfile) {
  const std::string dir = TempDir("profile-choice");
  const std::string wav = FixturePath("tools-stereo.wav");
  struct Case {
    int width, height;
    const char* rate;  // empty: none given
    long silent, withSound;
  } cases[] = {
      // Exact; with sound one of sound, without it a silent one among equals.
      {400, 300, "30", 8, 8},          // the one 400x300 profile has sound
      {640, 480, "25", 11, 11},        // not the 320x240 at 25
      {640, 480, "30", 24, 12},
      {640, 480, "", 24, 12},          // the size alone: version 8 before 7 (33), the WAV's 44100 Hz
      {160, 120, "15", 1, 1},          // version 8 with sound before the silent version 7 (35)
      {160, 120, "10", 31, 31},        // only version 7 has that rate
      {720, 480, "29.97", 13, 13},
      {1280, 720, "30", 25, 17},
      {352, 288, "25", 7, 7},
      // None exact (the rows from here): the size first, then the rate.
      {400, 300, "10", 8, 8},
      {480, 360, "25", 9, 9},
      {1920, 1080, "30", 25, 17},
  };
  for (const Case& c : cases) {
    const std::string raw = RawFrame(dir, c.width, c.height);
    for (bool sound : {false, true}) {
      SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at '" + c.rate + "'" +
                   (sound ? " with sound" : ""));
      const std::string out = dir + "/out.wmv";
      std::vector<std::string> args = {"encode", out, "-y", "--raw-video", raw, "--raw-size",
                                       std::to_string(c.width) + "x" + std::to_string(c.height)};
      if (*c.rate) args.insert(args.end(), {"--rate", c.rate});
      if (sound) args.insert(args.end(), {"--audio", wav});
      ToolRun run = RunTool(args);
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(ProfileNumber(run.out), sound ? c.withSound : c.silent) << run.out;
      // The note is there exactly when the profile differs from the input.
      const bool exact = &c - cases < 9;
      EXPECT_EQ(run.out.find(" fits ") != std::string::npos, exact) << run.out;
      EXPECT_EQ(run.err.find("no profile has") != std::string::npos, !exact) << run.err;
    }
  }
}

TEST(ProfileChoice, PicturesAndAskedSizesChooseLikeRawFrames) {
  const std::string dir = TempDir("profile-choice-pictures");
  ASSERT_EQ(RunTool({"frames", FixturePath("mf-v-320x240-30.wmv"), "--out", dir + "/p", "--size", "400x300",
                     "--count", "3"})
                .status,
            0);
  ToolRun pictures = RunTool({"encode", dir + "/a.wmv", "--frames", dir + "/p", "--rate", "30"});
  ASSERT_EQ(pictures.status, 0) << pictures.err;
  EXPECT_EQ(ProfileNumber(pictures.out), 8) << pictures.out;
  EXPECT_EQ(ProbedSize(dir + "/a.wmv"), std::make_pair(400, 300));
  // The pattern has no size of its own: --size and --rate choose, and the
  // note names what the frames became.
  ToolRun pattern = RunTool({"encode", dir + "/b.wmv", "--pattern", "0.2", "--size", "400x300", "--rate", "10"});
  ASSERT_EQ(pattern.status, 0) << pattern.err;
  EXPECT_EQ(ProfileNumber(pattern.out), 8) << pattern.out;
  EXPECT_NE(pattern.err.find("no profile has 400x300 at 10 fps; the nearest is profile 8 (400x300 at 30 fps), and the "
                             "frames are written at 400x300 at 10 fps"),
            std::string::npos)
      << pattern.err;
  ToolRun silent = RunTool({"encode", dir + "/c.wmv", "--pattern", "0.2", "--size", "400x300", "--no-audio"});
  ASSERT_EQ(silent.status, 0) << silent.err;
  EXPECT_NE(silent.err.find("no profile has 400x300 without sound"), std::string::npos) << silent.err;
  EXPECT_NE(silent.err.find("scaled from 400x300"), std::string::npos) << silent.err;
}

TEST(ProfileChoice, BuiltProfilesKeepTheSizeAskedOrRefuseIt) {
  const std::string dir = TempDir("profile-sizes");
  // Sizes the profile manager alone would round to multiples of 16.
  for (const char* size : {"400x300", "1920x1080", "18x13"}) {
    SCOPED_TRACE(size);
    const std::string out = dir + "/" + size + ".wmv";
    ToolRun run = RunTool({"encode", out, "--pattern", "0.2", "--size", size, "--video-bitrate", "500000"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(std::string("built for ") + size), std::string::npos) << run.out;
    int w = 0, h = 0;
    std::sscanf(size, "%dx%d", &w, &h);
    EXPECT_EQ(ProbedSize(out), std::make_pair(w, h));
    EXPECT_EQ(run.err, "");

    const std::string prx = dir + "/" + size + ".prx";
    ToolRun build = RunTool({"profile-build", "--out", prx, "--size", size});
    ASSERT_EQ(build.status, 0) << build.err;
    ToolRun list = RunTool({"profiles", "--file", prx, "--json"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(JsonNumber(list.out, "videoWidth"), w);
    EXPECT_EQ(JsonNumber(list.out, "videoHeight"), h);
  }
  // An odd width no encoder here takes: refused before anything is written,
  // naming where the size came from.
  const std::string empty = TempDir("profile-sizes-refused");
  const std::string raw = RawFrame(dir, 17, 13);
  const std::string why = ": Windows Media Video 9 cannot encode frames of that size (18x13 is taken)";
  struct Refused {
    std::vector<std::string> args;
    std::string line;
  } refused[] = {
      {{"encode", empty + "/x.wmv", "--pattern", "1", "--size", "17x13", "--video-bitrate", "500000"},
       "kolvat-wmv encode: --size 17x13" + why},
      {{"encode", empty + "/x.wmv", "--raw-video", raw, "--raw-size", "17x13", "--video-bitrate", "500000"},
       "kolvat-wmv encode: the raw frames' size 17x13" + why},
      {{"profile-build", "--out", empty + "/x.prx", "--size", "17x13"}, "kolvat-wmv profile-build: --size 17x13" + why},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.line);
    ToolRun run = RunTool(r.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), r.line);
    EXPECT_TRUE(std::filesystem::is_empty(empty));
  }
}

}  // namespace
}  // namespace kolvat::test
