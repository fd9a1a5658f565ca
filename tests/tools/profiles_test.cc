// kolvat-wmv profiles and profile-build: a built collection lists with the
// names and settings it was built with; the system catalogue lists whole.
#include <gtest/gtest.h>

#include "run_tool.h"

namespace kolvat::test {
namespace {

// Keeps the lines holding a '{' and drops the others, such as a bare bracket, so it relies on each
// profile being printed as one object on one line. JsonNumber and JsonRaw take the first match of
// a key in the text they are given; passing them one line at a time keeps a lookup inside one
// profile.
std::vector<std::string> JsonLines(const std::string& list) {
  std::vector<std::string> objects;
  std::istringstream lines(list);
  for (std::string line; std::getline(lines, line);)
    if (line.find('{') != std::string::npos) objects.push_back(line);
  return objects;
}

// Builds a collection in two runs, the second appending to the first's file, then reads it back
// through the JSON list, the text list and an encode.
TEST(Profiles, BuiltProfilesAreListed) {
  const std::string prx = TempDir("profiles-built") + "/mine.prx";
  ToolRun first = RunTool({"profile-build", "--out", prx, "--name", "Small \"quoted\"", "--size", "180x150", "--rate",
                           "15", "--video-bitrate", "100000", "--audio-frequency", "22050", "--audio-channels", "1",
                           "--version", "1"});
  ASSERT_EQ(first.status, 0) << first.err;
  ToolRun second = RunTool({"profile-build", "--out", prx, "--append", "--name", "Sound only", "--no-video"});
  ASSERT_EQ(second.status, 0) << second.err;

  ToolRun list = RunTool({"profiles", "--file", prx, "--json"});
  ASSERT_EQ(list.status, 0) << list.err;
  auto objects = JsonLines(list.out);
  ASSERT_EQ(objects.size(), 2u) << list.out;
  EXPECT_EQ(JsonNumber(objects[0], "number"), 1);
  // JsonRaw returns the value as it stands in the JSON, quotes and escapes included, so the name
  // Small "quoted" is expected with its backslashes.
  EXPECT_EQ(JsonRaw(objects[0], "name"), "\"Small \\\"quoted\\\"\"") << objects[0];
  EXPECT_EQ(JsonRaw(objects[0], "hasVideo"), "true");
  EXPECT_EQ(JsonRaw(objects[0], "hasAudio"), "true");
  // Neither 180 nor 150 is a multiple of 16, so a size rounded to one would show here.
  EXPECT_EQ(JsonNumber(objects[0], "videoWidth"), 180);  // as asked: the codec takes it
  EXPECT_EQ(JsonNumber(objects[0], "videoHeight"), 150);
  EXPECT_NEAR(JsonNumber(objects[0], "videoFrameRate"), 15, 0.001);
  EXPECT_EQ(JsonNumber(objects[0], "videoBitrate"), 100000);
  EXPECT_EQ(JsonNumber(objects[0], "audioFrequency"), 22050);
  EXPECT_EQ(JsonNumber(objects[0], "audioChannels"), 1);
  EXPECT_GT(JsonNumber(objects[0], "audioBitrate"), 0);
  EXPECT_EQ(JsonNumber(objects[1], "number"), 2);
  EXPECT_EQ(JsonRaw(objects[1], "name"), "\"Sound only\"");
  EXPECT_EQ(JsonRaw(objects[1], "hasVideo"), "false");
  // The key has to be there with the value 0: for a missing key JsonNumber gives NaN, which equals
  // nothing.
  EXPECT_EQ(JsonNumber(objects[1], "videoWidth"), 0);

  ToolRun text = RunTool({"profiles", "--file", prx});
  ASSERT_EQ(text.status, 0);
  EXPECT_NE(text.out.find("   2  Sound only"), std::string::npos) << text.out;

  // The built profile writes a file.
  const std::string movie = TempDir("profiles-encode") + "/built.wmv";
  // No profile is named although the file holds two; the 180 and 22050 below are the first one's
  // settings.
  ToolRun encode = RunTool({"encode", movie, "--profile-file", prx, "--pattern", "1"});
  ASSERT_EQ(encode.status, 0) << encode.err;
  ToolRun info = RunTool({"info", movie, "--json"});
  EXPECT_EQ(JsonNumber(info.out, "videoWidth"), 180);
  EXPECT_EQ(JsonNumber(info.out, "audioFrequency"), 22050);
}

TEST(Profiles, SystemCatalogueListsEveryProfile) {
  ToolRun list = RunTool({"profiles", "--json"});
  ASSERT_EQ(list.status, 0) << list.err;
  auto objects = JsonLines(list.out);
  // Without a lower bound an empty list would pass, as the loop would check nothing.
  ASSERT_GE(objects.size(), 10u);
  for (std::size_t i = 0; i < objects.size(); ++i) {
    SCOPED_TRACE(objects[i]);
    // Numbers count from 1 in list order without gaps: the object at index 0 is profile 1.
    EXPECT_EQ(JsonNumber(objects[i], "number"), static_cast<double>(i + 1));
    EXPECT_NE(JsonRaw(objects[i], "name"), "\"\"");
    if (JsonRaw(objects[i], "hasVideo") == "true") {
      EXPECT_GT(JsonNumber(objects[i], "videoWidth"), 0);
    }
    if (JsonRaw(objects[i], "hasAudio") == "true") {
      EXPECT_GT(JsonNumber(objects[i], "audioFrequency"), 0);
    }
  }
}


TEST(Profiles, WindowsToolsProfileFilesShowTheirOwnStreams) {
  KOLVAT_REQUIRE_TESTDATA();
  struct Case {
    const char* file;
    // Null where the name is not checked.
    const char* name;
    // Both 0 in the rows without video, as the list is expected to give them.
    int width, height;
    double rate;
    bool video, audio;
  } cases[] = {
      {"prx/dsnet_test.prx", "test", 320, 240, 30, true, true},
      {"prx/splicer_HighQualityVideo.prx", "SplicerHQVid", 320, 240, 30, true, true},
      {"prx/splicer_LowQualityAudio.prx", "Cellphone Audio", 0, 0, 0, false, true},
      {"prx/splicer_MediumQualityAudio.prx", "SplicerMQAudio", 0, 0, 0, false, true},
      {"prx/wme9_d0_vbr_hd.prx", nullptr, 1280, 720, 29.97, true, false},
      {"prx/wme9_d4_simple_low.prx", nullptr, 176, 144, 10, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ToolRun run = RunTool({"profiles", "--file", TestDataPath(c.file), "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    auto objects = JsonLines(run.out);
    ASSERT_EQ(objects.size(), 1u) << run.out;
    const std::string& o = objects[0];
    if (c.name) {
      EXPECT_EQ(JsonRaw(o, "name"), std::string("\"") + c.name + "\"");
    }
    EXPECT_EQ(JsonRaw(o, "hasVideo"), c.video ? "true" : "false");
    EXPECT_EQ(JsonRaw(o, "hasAudio"), c.audio ? "true" : "false");
    EXPECT_EQ(JsonNumber(o, "videoWidth"), c.width);
    EXPECT_EQ(JsonNumber(o, "videoHeight"), c.height);
    // The tolerance lets 30000/1001 (29.97003) pass for 29.97, while 30 would fail.
    EXPECT_NEAR(JsonNumber(o, "videoFrameRate"), c.rate, 0.01);
    if (c.video) {
      EXPECT_GT(JsonNumber(o, "videoBitrate"), 0);
    }
    if (c.audio) {
      EXPECT_GT(JsonNumber(o, "audioFrequency"), 0);
    }
  }
}

// Each row builds a profile, encodes a second of pattern with it and asks ffprobe for the codec,
// so the check rests on the written stream and not on the profile's text.
TEST(Profiles, BuildDefaultsToTheNewestVideoCodecOffered) {
  const std::string dir = TempDir("profiles-generation");
  struct Case {
    // Added to the profile-build command; the empty first row leaves --version out and must give
    // the same codec as version 2.
    std::vector<std::string> extra;
    const char* codec;     // what ffprobe reads in a file written with it
    bool warns;
  } cases[] = {
      {{}, "wmv3", false},
      {{"--version", "2"}, "wmv3", false},
      {{"--version", "1"}, "wmv2", false},
      {{"--version", "0"}, "wmv1", false},
  };
  // The loop variable must stay a reference: the row's index, used in the trace and file names
  // (0.prx, 0.wmv), is its address less the array's start.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(&c - cases));
    const std::string prx = dir + "/" + std::to_string(&c - cases) + ".prx";
    std::vector<std::string> args = {"profile-build", "--out", prx};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ToolRun build = RunTool(args);
    ASSERT_EQ(build.status, 0) << build.err;
    // Compares the warning's presence with the row's flag, so a false row fails if the warning
    // appears.
    EXPECT_EQ(build.err.find("warning: the codec catalogue has no version 9 video codec") != std::string::npos,
              c.warns)
        << build.err;
    const std::string movie = dir + "/" + std::to_string(&c - cases) + ".wmv";
    ASSERT_EQ(RunTool({"encode", movie, "--profile-file", prx, "--pattern", "1"}).status, 0);
    // The output options drop ffprobe's section wrappers and keys, leaving the bare codec name and
    // a newline, such as "wmv3\n".
    ToolRun probe = RunProgram("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                           "stream=codec_name", "-of", "default=nw=1:nk=1", movie});
    EXPECT_EQ(probe.out, std::string(c.codec) + "\n");
  }
}

}  // namespace
}  // namespace kolvat::test
