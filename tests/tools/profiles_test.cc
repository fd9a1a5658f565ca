// kolvat-wmv profiles and profile-build: a built collection lists with the
// names and settings it was built with; the system catalogue lists whole.
#include <gtest/gtest.h>

#include "run_tool.h"

namespace kolvat::test {
namespace {

std::vector<std::string> JsonLines(const std::string& list) {
  std::vector<std::string> objects;
  std::istringstream lines(list);
  for (std::string line; std::getline(lines, line);)
    if (line.find('{') != std::string::npos) objects.push_back(line);
  return objects;
}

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
  EXPECT_EQ(JsonRaw(objects[0], "name"), "\"Small \\\"quoted\\\"\"") << objects[0];
  EXPECT_EQ(JsonRaw(objects[0], "hasVideo"), "true");
  EXPECT_EQ(JsonRaw(objects[0], "hasAudio"), "true");
  EXPECT_EQ(JsonNumber(objects[0], "videoWidth"), 176);  // rounded down to a multiple of 16
  EXPECT_EQ(JsonNumber(objects[0], "videoHeight"), 144);
  EXPECT_NEAR(JsonNumber(objects[0], "videoFrameRate"), 15, 0.001);
  EXPECT_EQ(JsonNumber(objects[0], "videoBitrate"), 100000);
  EXPECT_EQ(JsonNumber(objects[0], "audioFrequency"), 22050);
  EXPECT_EQ(JsonNumber(objects[0], "audioChannels"), 1);
  EXPECT_GT(JsonNumber(objects[0], "audioBitrate"), 0);
  EXPECT_EQ(JsonNumber(objects[1], "number"), 2);
  EXPECT_EQ(JsonRaw(objects[1], "name"), "\"Sound only\"");
  EXPECT_EQ(JsonRaw(objects[1], "hasVideo"), "false");
  EXPECT_EQ(JsonNumber(objects[1], "videoWidth"), 0);

  ToolRun text = RunTool({"profiles", "--file", prx});
  ASSERT_EQ(text.status, 0);
  EXPECT_NE(text.out.find("   2  Sound only"), std::string::npos) << text.out;

  // The built profile writes a file.
  const std::string movie = TempDir("profiles-encode") + "/built.wmv";
  ToolRun encode = RunTool({"encode", movie, "--profile-file", prx, "--pattern", "1"});
  ASSERT_EQ(encode.status, 0) << encode.err;
  ToolRun info = RunTool({"info", movie, "--json"});
  EXPECT_EQ(JsonNumber(info.out, "videoWidth"), 176);
  EXPECT_EQ(JsonNumber(info.out, "audioFrequency"), 22050);
}

TEST(Profiles, SystemCatalogueListsEveryProfile) {
  ToolRun list = RunTool({"profiles", "--json"});
  ASSERT_EQ(list.status, 0) << list.err;
  auto objects = JsonLines(list.out);
  ASSERT_GE(objects.size(), 10u);
  for (std::size_t i = 0; i < objects.size(); ++i) {
    SCOPED_TRACE(objects[i]);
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

}  // namespace
}  // namespace kolvat::test
