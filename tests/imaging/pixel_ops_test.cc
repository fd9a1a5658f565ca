/*
 * Checks solid fills, table-driven channel mapping and histograms on images a few pixels wide,
 * against small expected values. A TestImage holds the bytes and exposes them through its image
 * member, on which the operations are called; results are read back per pixel or by comparing the
 * whole buffer. Refusals are tested against a known fill or known counts, so that a call returning
 * false must also leave its output as it was.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "imaging/dib_image.h"
#include "test_image.h"

namespace kolvat {
namespace {

using test::Pixel32;
using test::TestImage;

TEST(FillRect, ClipsAndFills) {
  struct Case {
    const char* what;
    int x, y, w, h;
    bool ok;
    // Refused cases use an empty range, 0 to -1, so no pixel counts as inside and the image must
    // stay zero. With x -2 and width 5, columns 0 to 2 remain.
    int x0, x1, y0, y1;  // filled columns and rows, inclusive
  } cases[] = {
      {"negative x", -2, 0, 5, 1, true, 0, 2, 0, 0},
      {"whole image", 0, 0, -1, -1, true, 0, 5, 0, 3},
      {"past the bottom right", 4, 2, 10, 10, true, 4, 5, 2, 3},
      {"outside", 6, 0, 2, 2, false, 0, -1, 0, -1},
      {"empty", 1, 1, 0, 2, false, 0, -1, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestImage image(6, 4, 32, 0);
    EXPECT_EQ(image.image.FillRect(c.x, c.y, c.w, c.h, 0x80FF0102), c.ok);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        const bool inside = x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
        EXPECT_EQ(Pixel32(image.At(x, y)), inside ? 0x80FF0102u : 0u) << x << "," << y;
      }
  }
  TestImage rgb(4, 4, 24, 0x11);
  EXPECT_FALSE(rgb.image.FillRect(0, 0, -1, -1, 0));
  EXPECT_EQ(rgb.pixels, std::vector<std::uint8_t>(rgb.pixels.size(), 0x11));
}

TEST(MapChannels, ByteTable) {
  std::mt19937 rng(5);
  TestImage src(5, 3, 32), dst(7, 4, 32, 0xEE);
  src.Randomize(rng);
  std::uint8_t identity[256], invert[256];
  std::iota(identity, identity + 256, 0);
  for (int i = 0; i < 256; ++i) invert[i] = std::uint8_t(255 - i);
  ASSERT_TRUE(dst.image.MapChannels(1, 1, src.image, 0, 0, -1, -1, identity));
  // The table applies to blue, green and red, while the fourth byte is written as zero rather than
  // copied, hence the mask.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(Pixel32(dst.At(x + 1, y + 1)), Pixel32(src.At(x, y)) & 0xFFFFFF);
  EXPECT_EQ(Pixel32(dst.At(0, 0)), 0xEEEEEEEEu);
  ASSERT_TRUE(dst.image.MapChannels(0, 0, src.image, 0, 0, 1, 1, invert));
  EXPECT_EQ(Pixel32(dst.At(0, 0)), ~Pixel32(src.At(0, 0)) & 0xFFFFFF);
}

TEST(MapChannels, SeparateWordTable) {
  std::uint32_t table[256];
  // Byte 0 of an entry serves blue, byte 1 green and byte 2 red. Blue 10 gives 255 - 10 = 245,
  // green 20 stays 20, and red 30 gives 0 because byte 2 is zero. The 0xAB shows that the top byte
  // does not reach the fourth output byte.
  for (int v = 0; v < 256; ++v) table[v] = std::uint32_t(255 - v) | std::uint32_t(v) << 8 | 0xAB000000u;
  TestImage src(2, 1, 32), dst(2, 1, 32, 0xEE);
  std::uint8_t* p = src.At(0, 0);
  p[0] = 10, p[1] = 20, p[2] = 30, p[3] = 40;
  ASSERT_TRUE(dst.image.MapChannelsSeparate(0, 0, src.image, 0, 0, -1, -1, table));
  const std::uint8_t* d = dst.At(0, 0);
  EXPECT_EQ(d[0], 245);
  EXPECT_EQ(d[1], 20);
  EXPECT_EQ(d[2], 0);
  EXPECT_EQ(d[3], 0);
}

TEST(MapChannels, RefusesOtherDepthsAndEmptyRectangles) {
  std::uint8_t table[256] = {};
  std::uint32_t words[256] = {};
  TestImage src32(4, 4, 32), src24(4, 4, 24), dst(4, 4, 32, 0xEE), dst24(4, 4, 24, 0xEE);
  EXPECT_FALSE(dst24.image.MapChannels(0, 0, src32.image, 0, 0, -1, -1, table));
  // Starting at column 4 of a 4-pixel source leaves nothing to map, which is refused like an
  // unsupported depth.
  EXPECT_FALSE(dst.image.MapChannels(0, 0, src32.image, 4, 0, -1, -1, table));
  EXPECT_FALSE(dst.image.MapChannelsSeparate(0, 0, src32.image, 0, 0, 0, 0, words));
  // A 24-bit source would be read past its rows as 32-bit pixels.
  EXPECT_FALSE(dst.image.MapChannels(0, 0, src24.image, 0, 0, -1, -1, table));
  EXPECT_EQ(dst.pixels, std::vector<std::uint8_t>(dst.pixels.size(), 0xEE));
}

std::array<std::int32_t, 256> HistogramOf(TestImage& image, std::uint32_t selector) {
  std::array<std::int32_t, 256> counts{};
  EXPECT_TRUE(image.image.Histogram(0, 0, -1, -1, counts.data(), selector));
  return counts;
}

// Selector 0 counts luminance, 1 all three channels into the same bins, 2 red, 3 green and 4 blue.
// At 16 bits single channels are weighted too, so full red lands in bin 54, not 255.
TEST(Histogram, Bins) {
  struct Case {
    const char* what;
    int bpp;
    std::uint32_t pixel;  // bytes b, g, r (or the 16-bit word)
    std::uint32_t selector;
    std::vector<int> bins;  // one count in each
  } cases[] = {
      {"32-bit white luminance", 32, 0xFFFFFF, 0, {255}},
      {"32-bit red luminance", 32, 0xFF0000, 0, {53}},
      {"32-bit green luminance", 32, 0x00FF00, 0, {182}},
      {"24-bit blue luminance", 24, 0x0000FF, 0, {18}},
      {"channels", 32, 0x1E140A, 1, {10, 20, 30}},
      {"red", 24, 0x1E140A, 2, {30}},
      {"green", 32, 0x1E140A, 3, {20}},
      {"blue", 32, 0x1E140A, 4, {10}},
      {"16-bit red luminance rounds", 16, 0x7C00, 0, {54}},
      {"16-bit red alone is weighted", 16, 0x7C00, 2, {54}},
      {"16-bit fields 29", 16, (29 << 10) | (29 << 5) | 29, 0, {239}},
      {"16-bit channels", 16, (31 << 10) | (31 << 5) | 31, 1, {54, 182, 19}},
      {"16-bit green, (183 * 255 + 128) >> 8", 16, 0x03E0, 3, {182}},
      {"16-bit blue", 16, 0x801F, 4, {19}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestImage image(3, 2, c.bpp);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        for (int i = 0; i < c.bpp / 8; ++i) image.At(x, y)[i] = std::uint8_t(c.pixel >> (8 * i));
    const auto counts = HistogramOf(image, c.selector);
    std::array<std::int32_t, 256> expected{};
    for (int bin : c.bins) expected[bin] += 6;
    EXPECT_EQ(counts, expected);
  }
}

TEST(Histogram, SelectorsDepthsAndAccumulation) {
  TestImage image(4, 4, 32, 0x40), palette(4, 4, 8);
  std::array<std::int32_t, 256> counts{};
  counts[7] = 3;
  // Selectors outside 0 to 4 succeed without counting, while an unsupported depth or an empty
  // rectangle fails. The preset 3 in bin 7 shows that none of these calls clears the array.
  EXPECT_TRUE(image.image.Histogram(0, 0, -1, -1, counts.data(), 7));
  EXPECT_TRUE(image.image.Histogram(0, 0, -1, -1, counts.data(), std::uint32_t(-1)));
  EXPECT_FALSE(palette.image.Histogram(0, 0, -1, -1, counts.data(), 0));
  EXPECT_FALSE(image.image.Histogram(4, 0, -1, -1, counts.data(), 0));
  std::array<std::int32_t, 256> untouched{};
  untouched[7] = 3;
  EXPECT_EQ(counts, untouched);
  EXPECT_TRUE(image.image.Histogram(-2, 1, 3, 10, counts.data(), 4));  // 1 column, 3 rows
  // The repeat must add to the first 3 counts rather than replace them, which makes 6.
  EXPECT_TRUE(image.image.Histogram(-2, 1, 3, 10, counts.data(), 4));
  EXPECT_EQ(counts[0x40], 6);
}

}  // namespace
}  // namespace kolvat
