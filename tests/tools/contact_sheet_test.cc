// kolvat-wmv contact-sheet counts the tiles it drew: on a cut file the frames
// past the cut are not there to draw, and the count says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/image/png_file.h"
#include "run_tool.h"

namespace kolvat::test {
namespace {

// Tiles of the default layout (4 x 4 on 960 pixels) whose centre is not the
// sheet's background.
int TilesDrawn(const std::string& png) {
  int width = 0, height = 0;
  std::vector<BYTE> rgb;
  if (ReadPngFile(png, &width, &height, &rgb) != S_OK) return -1;
  const int thumbWidth = (960 - 8 * 5) / 4, thumbHeight = (thumbWidth * 240 + 160) / 320, label = 7 * 2 + 6;
  int drawn = 0;
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) {
      const int x = 8 + column * (thumbWidth + 8) + thumbWidth / 2;
      const int y = 8 + row * (thumbHeight + label + 8) + thumbHeight / 2;
      const BYTE* p = rgb.data() + 3 * (static_cast<std::size_t>(y) * width + x);
      if (p[0] != 32 || p[1] != 32 || p[2] != 32) ++drawn;
    }
  return drawn;
}

TEST(ContactSheet, CountsOnlyTheTilesDrawn) {
  const std::string dir = TempDir("contact-sheet");
  const std::string whole = FixturePath("mf-av-320x240-25.wmv");
  const std::string cut = dir + "/cut.wmv";
  {
    const std::string bytes = ReadFileBytes(whole);
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  struct Case {
    std::string file;
    bool complete;
  } cases[] = {{whole, true}, {cut, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string sheet = dir + "/" + std::to_string(&c - cases) + ".png";
    ToolRun run = RunTool({"contact-sheet", c.file, sheet});
    ASSERT_EQ(run.status, 0) << run.err;
    int placed = -1;
    std::sscanf(run.out.c_str(), "%d frame", &placed);
    EXPECT_EQ(placed, TilesDrawn(sheet)) << run.out;
    if (c.complete) {
      EXPECT_EQ(placed, 16);
    }
    // A cut file's count follows the pictures it still holds, so the sheet
    // may fill; whatever it says it placed must be what it drew.
    else EXPECT_TRUE(placed > 0 && placed <= 16) << run.out;
  }
  // The name's format is the one written.
  ASSERT_EQ(RunTool({"contact-sheet", whole, dir + "/sheet.BMP", "--columns", "2", "--rows", "1"}).status, 0);
  EXPECT_EQ(ReadFileBytes(dir + "/sheet.BMP").substr(0, 2), "BM");
}

}  // namespace
}  // namespace kolvat::test
