// Pictures that encode --frames reads: PNGs of every common pixel format
// come in as ffmpeg decodes them; a damaged one fails with a clear line.
#include <gtest/gtest.h>

#include "platform/image/png_file.h"
#include "run_tool.h"

namespace kolvat::test {
namespace {

// ffmpeg first writes the PNG and then decodes that same file to rgb24. Both readers start from
// the same bytes, so losses in making the picture do not matter.
TEST(PictureInput, PngsOfAnyPixelFormatReadAsFfmpegDecodesThem) {
  const std::string dir = TempDir("png-formats");
  for (const char* format : {"rgba", "gray", "pal8", "rgb48be"}) {
    SCOPED_TRACE(format);
    const std::string png = dir + "/" + format + ".png", rgb = dir + "/" + format + ".rgb";
    // The source lasts 0.04 s, a single frame at 25 fps. Scaled to 37x23 it has rows of 37 * 3 =
    // 111 bytes, so 2553 bytes are expected in all.
    ToolRun make = RunProgram("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                         "testsrc2=size=64x48:duration=0.04", "-vf", "scale=37:23", "-frames:v", "1", "-pix_fmt", format,
                                         png});
    ASSERT_EQ(make.status, 0) << make.err;
    ToolRun decode = RunProgram("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-i", png, "-f", "rawvideo",
                                           "-pix_fmt", "rgb24", rgb});
    ASSERT_EQ(decode.status, 0) << decode.err;
    int width = 0, height = 0;
    std::vector<BYTE> pixels;
    ASSERT_EQ(ReadPngFile(png, &width, &height, &pixels), S_OK);
    EXPECT_EQ(width, 37);
    EXPECT_EQ(height, 23);
    EXPECT_TRUE(std::string(pixels.begin(), pixels.end()) == ReadFileBytes(rgb));
  }
}

TEST(PictureInput, DamagedAndMissingPicturesFail) {
  const std::string dir = TempDir("png-damaged");
  {
    std::ofstream bad(dir + "/bad.png", std::ios::binary);
    // The eight signature bytes are intact, so the failure has to come from reading what follows
    // them.
    bad << "\x89PNG\r\n\x1a\n but nothing after the signature";
  }
  int width = 0, height = 0;
  std::vector<BYTE> pixels;
  EXPECT_EQ(ReadPngFile(dir + "/bad.png", &width, &height, &pixels), NS_E_INVALID_DATA);
  EXPECT_EQ(ReadPngFile(dir + "/none.png", &width, &height, &pixels), E_FILE_NOT_FOUND);
  // The folder does not exist either, so E_INVALIDARG shows that the arguments are checked before
  // the file is opened. The next call has its pixels, 2 rows of 6 bytes, and gets as far as the
  // path.
  EXPECT_EQ(WritePngFile(dir + "/no/such/folder.png", 2, 2, pixels.data(), 6), E_INVALIDARG);  // no pixels
  const BYTE four[12] = {};
  EXPECT_EQ(WritePngFile(dir + "/no/such/folder.png", 2, 2, four, 6), E_FILE_NOT_FOUND);

  // bad.png is the only file in the folder, so it is the first picture encode meets.
  ToolRun run = RunTool({"encode", dir + "/x.wmv", "--frames", dir});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kolvat-wmv: " + dir + "/bad.png: Not a readable picture (0xC00D002F)\n");
}

}  // namespace
}  // namespace kolvat::test
