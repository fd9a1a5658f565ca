// kolvat-wmv demo and contact-sheet: the main job leaves its four files,
// each readable by ffmpeg as what it claims to be.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/image/png_file.h"
#include "run_tool.h"

namespace kolvat::test {
namespace {

TEST(Demo, WritesTheMovieAFrameASheetAndTheSound) {
  const std::string dir = TempDir("demo") + "/out";  // made by the demo itself
  ToolRun run = RunTool({"demo", dir});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* name : {"demo.wmv", "middle.png", "contact-sheet.png", "demo.wav"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(std::filesystem::exists(dir + "/" + name));
    // The demo must also tell the user where each file went, by its full path.
    EXPECT_NE(run.out.find(dir + "/" + name), std::string::npos) << run.out;
  }
  EXPECT_NE(run.out.find("Windows Media Video"), std::string::npos);

  ToolRun info = RunTool({"info", dir + "/demo.wmv", "--json"});
  // info gives milliseconds, while ffprobe below gives seconds. Both checks allow 0.3 s around the
  // ten seconds.
  EXPECT_NEAR(JsonNumber(info.out, "videoDuration"), 10000, 300);
  EXPECT_EQ(JsonRaw(info.out, "hasAudio"), "true");

  int width = 0, height = 0;
  std::vector<BYTE> rgb;
  ASSERT_EQ(ReadPngFile(dir + "/middle.png", &width, &height, &rgb), S_OK);
  // The single frame keeps the movie's own size. This has to be checked before the next read,
  // which puts the sheet's size into the same variables.
  EXPECT_EQ(width, JsonNumber(info.out, "videoWidth"));
  EXPECT_EQ(height, JsonNumber(info.out, "videoHeight"));
  ASSERT_EQ(ReadPngFile(dir + "/contact-sheet.png", &width, &height, &rgb), S_OK);
  EXPECT_GT(width, 900);

  ToolRun probe = RunProgram("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of",
                                         "default=nw=1:nk=1", dir + "/demo.wav"});
  EXPECT_NEAR(std::stod(probe.out), 10.0, 0.3);
}

TEST(ContactSheet, GridHasTheAskedShape) {
  const std::string out = TempDir("sheet") + "/sheet.png";
  ToolRun run = RunTool({"contact-sheet", FixturePath("mf-av-320x240-25.wmv"), out, "--columns", "3", "--rows", "2",
                         "--width", "400"});
  ASSERT_EQ(run.status, 0) << run.err;
  // 3 columns by 2 rows.
  EXPECT_NE(run.out.find("6 frames"), std::string::npos) << run.out;
  int width = 0, height = 0;
  std::vector<BYTE> rgb;
  ASSERT_EQ(ReadPngFile(out, &width, &height, &rgb), S_OK);
  // Thumbnail widths are rounded down to whole pixels, so the sheet may be a little narrower than
  // asked: (400 - 32) / 3 gives 122, and 3 * 122 + 4 * 8 is 398.
  EXPECT_LE(width, 400);
  EXPECT_GT(width, 380);
  // Two rows of 4:3 thumbnails with their labels.
  const int thumbWidth = (400 - 8 * 4) / 3, thumbHeight = thumbWidth * 3 / 4;
  // With thumbnails 122 wide the height is 122 * 3 / 4 = 91, and the sheet 8 + 2 * (91 + 20 + 8) =
  // 246. The exact height is 91.5, so rounding up to 92 adds one pixel a row, which the tolerance
  // of 2 takes in.
  EXPECT_NEAR(height, 8 + 2 * (thumbHeight + 20 + 8), 2);
}

}  // namespace
}  // namespace kolvat::test
