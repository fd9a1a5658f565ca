/*
 * Checks copying between images of different depths: clipping, pixel conversion, palettes and
 * ordered dithering. Destinations are often filled with a marker such as 0xEE or 0xAA, so that an
 * untouched byte differs from a written one. Tests address rows from the top, while the dither
 * matrix is applied from the bottom row up, hence terms such as 3 - y in the expected values. A
 * width and height of -1 ask for as much as both images allow.
 */
#include <gtest/gtest.h>

#include "imaging/dib_image.h"
#include "test_image.h"

namespace kolvat {
namespace {

using test::Pixel32;
using test::TestImage;
using test::Word;

// Low byte first whatever the host's byte order, as pixel words are stored.
void Put16(std::uint8_t* p, std::uint16_t w) {
  p[0] = std::uint8_t(w);
  p[1] = std::uint8_t(w >> 8);
}

TEST(Blit, WholeImagesCopyTheOverlapAnchoredTopLeft) {
  // The overlap is 3 by 3: the source's fourth column is dropped and the last two rows keep 0xEE.
  // 16 * y + x gives every source pixel its own byte, so (2, 1) holds 18 and a shifted copy shows.
  TestImage src(4, 3, 32), dst(3, 5, 32, 0xEE);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) std::memset(src.At(x, y), 16 * y + x, 4);
  dst.image.Blit(0, 0, src.image, 0, 0, -1, -1);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 3; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      EXPECT_EQ(*dst.At(x, y), y < 3 ? 16 * y + x : 0xEE);
    }
}

TEST(Blit, NegativeSourceOriginShiftsTheDestination) {
  TestImage src(10, 8, 24), dst(10, 8, 24, 0xEE);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) std::memset(src.At(x, y), 16 * y + x, 3);
  // Source (0, 0) lands on (5, 3), so only a 5 by 5 block fits; (7, 4) must hold 16 * 1 + 2 = 18.
  dst.image.Blit(0, 0, src.image, -5, -3, -1, -1);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      const bool inside = x >= 5 && y >= 3;
      EXPECT_EQ(*dst.At(x, y), inside ? 16 * (y - 3) + (x - 5) : 0xEE);
    }
}

TEST(Blit, RectanglesOutsideEitherImageLeaveTheDestinationAlone) {
  TestImage src(4, 4, 32, 0x11), dst(4, 4, 32, 0xEE);
  const std::vector<std::uint8_t> before = dst.pixels;
  // In turn: a destination just past the right edge, one wholly above the image, a source just
  // past its right edge, and a width of zero, which unlike -1 means nothing to copy.
  dst.image.Blit(4, 0, src.image, 0, 0, -1, -1);
  dst.image.Blit(0, -4, src.image, 0, 0, -1, -1);
  dst.image.Blit(0, 0, src.image, 4, 0, 2, 2);
  dst.image.Blit(0, 0, src.image, 0, 0, 0, 3);
  EXPECT_EQ(dst.pixels, before);
}

TEST(Blit, TopDownHeaderDrawsNothing) {
  BITMAPINFOHEADER header;
  header.biWidth = 4;
  // A negative height marks a top-down bitmap. It is refused as source and as destination alike,
  // and both buffers are compared at the end because they alone show what Blit did.
  header.biHeight = -4;
  header.biBitCount = 32;
  std::vector<std::uint8_t> pixels(64, 0xEE);
  DibImage topDown;
  topDown.AttachDib(pixels.data(), &header);
  TestImage other(4, 4, 32, 0x11);
  topDown.Blit(0, 0, other.image, 0, 0, -1, -1);
  other.image.Blit(0, 0, topDown, 0, 0, -1, -1);
  EXPECT_FALSE(topDown.FillRect(0, 0, -1, -1, 0));
  EXPECT_FALSE(topDown.StretchNearest(0, 0, 4, 4, other.image, 0, 0, 4, 4));
  EXPECT_FALSE(other.image.StretchBilinear(0, 0, 4, 4, topDown, 0, 0, 4, 4));
  EXPECT_EQ(pixels, std::vector<std::uint8_t>(64, 0xEE));
  EXPECT_EQ(other.pixels, std::vector<std::uint8_t>(other.pixels.size(), 0x11));
}

TEST(Blit, FiveFiveFiveTruncationAndExpansion) {
  // The e fields matter only for 24 and 32-bit results. Going down to 16 bits drops the low three
  // bits, so 7 becomes 0 and 255 becomes 31; going up shifts back without filling them, so 31
  // becomes 248, not 255.
  struct Case {
    int srcBpp, dstBpp;
    std::uint8_t b, g, r, fourth;
    std::uint16_t word;  // 16-bit side
    std::uint8_t eb, eg, er, efourth;  // expected 24/32-bit side
  } cases[] = {
      {24, 16, 255, 255, 255, 0, 0x7FFF, 0, 0, 0, 0},
      {24, 16, 7, 7, 7, 0, 0x0000, 0, 0, 0, 0},
      {32, 16, 8, 16, 255, 0x55, (31 << 10) | (2 << 5) | 1, 0, 0, 0, 0},
      {16, 32, 0, 0, 0, 0, 0x7FFF, 248, 248, 248, 0},
      {16, 32, 0, 0, 0, 0, 0xFFFF, 248, 248, 248, 0},  // bit 15 ignored
      {16, 24, 0, 0, 0, 0, (1 << 10) | (2 << 5) | 3, 24, 16, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.srcBpp << "->" << c.dstBpp << " word " << c.word);
    TestImage src(1, 1, c.srcBpp), dst(1, 1, c.dstBpp, 0xAA);
    if (c.srcBpp == 16) {
      Put16(src.At(0, 0), c.word);
    } else {
      std::uint8_t* p = src.At(0, 0);
      p[0] = c.b, p[1] = c.g, p[2] = c.r;
      if (c.srcBpp == 32) p[3] = c.fourth;
    }
    dst.image.Blit(0, 0, src.image, 0, 0, -1, -1);
    const std::uint8_t* d = dst.At(0, 0);
    if (c.dstBpp == 16) {
      EXPECT_EQ(Word(d), c.word);
    } else {
      EXPECT_EQ(d[0], c.eb);
      EXPECT_EQ(d[1], c.eg);
      EXPECT_EQ(d[2], c.er);
      if (c.dstBpp == 32) {
        EXPECT_EQ(d[3], c.efourth);
      }
    }
  }
}

TEST(Blit, SameDepthCopiesAndDepthChangesKeepColour) {
  TestImage src(5, 2, 32);
  // The pattern fills the fourth byte too: the 32-bit copy must keep it, while the trip through 24
  // bits loses it.
  for (std::size_t i = 0; i < src.pixels.size(); ++i) src.pixels[i] = std::uint8_t(i * 7);
  TestImage same(5, 2, 32), narrow(5, 2, 24), back(5, 2, 32, 0xAA);
  same.image.Blit(0, 0, src.image, 0, 0, -1, -1);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(Pixel32(same.At(x, y)), Pixel32(src.At(x, y)));
  narrow.image.Blit(0, 0, src.image, 0, 0, -1, -1);
  back.image.Blit(0, 0, narrow.image, 0, 0, -1, -1);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(std::memcmp(back.At(x, y), src.At(x, y), 3), 0);
      EXPECT_EQ(back.At(x, y)[3], 0);  // 24 -> 32 writes a zero fourth byte
    }
}

TEST(Blit, PaletteSource) {
  RGBQUAD palette[256];
  // Index 100 is blue 100, green 155, red 50, which in 16 bits is 6 << 10 | 19 << 5 | 12 = 0x1A6C.
  // The fourth byte 0x5A must reach a 32-bit result unchanged, and an 8-bit destination is not
  // drawn at all.
  for (int i = 0; i < 256; ++i) palette[i] = {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i / 2), 0x5A};
  TestImage src(3, 1, 8);
  src.image.palette = palette;
  src.pixels[0] = 0, src.pixels[1] = 100, src.pixels[2] = 255;
  TestImage d32(3, 1, 32), d24(3, 1, 24), d16(3, 1, 16), d8(3, 1, 8, 0xEE);
  d32.image.Blit(0, 0, src.image, 0, 0, -1, -1);
  d24.image.Blit(0, 0, src.image, 0, 0, -1, -1);
  d16.image.Blit(0, 0, src.image, 0, 0, -1, -1);
  d8.image.Blit(0, 0, src.image, 0, 0, -1, -1);
  for (int x = 0; x < 3; ++x) {
    const RGBQUAD& e = palette[src.pixels[x]];
    EXPECT_EQ(Pixel32(d32.At(x, 0)), std::uint32_t(e.rgbBlue | e.rgbGreen << 8 | e.rgbRed << 16 | 0x5A << 24));
    EXPECT_EQ(d24.At(x, 0)[0], e.rgbBlue);
    EXPECT_EQ(d24.At(x, 0)[1], e.rgbGreen);
    EXPECT_EQ(d24.At(x, 0)[2], e.rgbRed);
    EXPECT_EQ(Word(d16.At(x, 0)), (e.rgbRed >> 3) << 10 | (e.rgbGreen >> 3) << 5 | e.rgbBlue >> 3);
    EXPECT_EQ(d8.pixels[x], 0xEE);
  }
  // A palette image without its palette copies nothing.
  src.image.palette = nullptr;
  TestImage untouched(3, 1, 32, 0xEE);
  untouched.image.Blit(0, 0, src.image, 0, 0, -1, -1);
  EXPECT_EQ(untouched.pixels, std::vector<std::uint8_t>(untouched.pixels.size(), 0xEE));
}

// Despite the name, green is cut to its top six bits: 4 gives 1 while 3 gives 0, where rounding to
// the nearest would give 1. Red 16 and blue 8 become 2 and 1 in five bits.
TEST(BlitTo565, RoundsGreenToSixBits) {
  struct Case {
    std::uint8_t b, g, r;
    std::uint16_t word;
  } cases[] = {{255, 255, 255, 0xFFFF}, {0, 4, 0, 1 << 5}, {0, 3, 0, 0}, {8, 252, 16, (2 << 11) | (63 << 5) | 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.b) << "," << int(c.g) << "," << int(c.r));
    TestImage src(1, 1, 32), dst(1, 1, 16);
    std::uint8_t* p = src.At(0, 0);
    p[0] = c.b, p[1] = c.g, p[2] = c.r;
    dst.image.BlitTo565(0, 0, src.image, 0, 0, -1, -1);
    EXPECT_EQ(Word(dst.At(0, 0)), c.word);
  }
}

// For a 24-bit source both calls give the plain 5-5-5 result of Blit: neither the 5-6-5 layout nor
// the dithering takes effect, although the last argument asks for 5-6-5.
TEST(BlitTo565, OtherDepthsBehaveLikeBlit) {
  TestImage src(3, 2, 24);
  for (std::size_t i = 0; i < src.pixels.size(); ++i) src.pixels[i] = std::uint8_t(i * 37);
  TestImage a(3, 2, 16), b(3, 2, 16), c(3, 2, 16);
  a.image.Blit(0, 0, src.image, 0, 0, -1, -1);
  b.image.BlitTo565(0, 0, src.image, 0, 0, -1, -1);
  c.image.BlitDithered16(0, 0, src.image, 0, 0, -1, -1, true);
  EXPECT_EQ(a.pixels, b.pixels);
  EXPECT_EQ(a.pixels, c.pixels);
}

const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Dithers a flat 32-bit picture of (value, value, value) and returns the 16-bit result.
TestImage DitherFlat(int width, int height, std::uint8_t value, bool use565) {
  TestImage src(width, height, 32, value), dst(width, height, 16);
  dst.image.BlitDithered16(0, 0, src.image, 0, 0, -1, -1, use565);
  return dst;
}

TEST(BlitDithered16, ThresholdsFollowTheBayerMatrix) {
  // Channel 4: a field is 1 exactly where M >= 9 (7 of 16 positions).
  TestImage out = DitherFlat(8, 8, 4, false);
  int ones = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const int k = 7 - y;  // rows counted from the bottom, even height
      const int m = kBayer[k % 4][x % 4];
      const std::uint16_t expected = m >= 9 ? (1 << 10) | (1 << 5) | 1 : 0;
      EXPECT_EQ(Word(out.At(x, y)), expected) << x << "," << y;
      ones += expected != 0;
    }
  EXPECT_EQ(ones, 7 * 4);
  // Full white must stay at 31 in each field at every threshold, without a carry into the next
  // field or bit 15.
  TestImage white = DitherFlat(6, 3, 255, false);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(Word(white.At(x, y)), 0x7FFF);
}

TEST(BlitDithered16, GreenIn565) {
  TestImage src(4, 4, 32, 0), dst(4, 4, 16);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) src.At(x, y)[1] = 255;
  dst.image.BlitDithered16(0, 0, src.image, 0, 0, -1, -1, true);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const int m = kBayer[(3 - y) % 4][x];
      // Full green falls to 62 at the eight thresholds below 8, so dithering can end below the
      // truncated value of 63.
      EXPECT_EQ(Word(dst.At(x, y)), (m >= 8 ? 63 : 62) << 5) << x << "," << y;
    }
}

TEST(BlitDithered16, RowPhasesDependOnTheParityOfTheHeight) {
  struct Case {
    int height;
    int phases[5];  // matrix row used for k = 0, 1, ... counted from the bottom
  } cases[] = {{4, {0, 1, 2, 3, -1}}, {5, {0, 3, 2, 1, 0}}, {2, {0, 1, -1, -1, -1}}, {3, {0, 3, 2, -1, -1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    TestImage out = DitherFlat(4, c.height, 4, false);
    for (int k = 0; k < c.height; ++k) {
      const int y = c.height - 1 - k;
      for (int x = 0; x < 4; ++x) {
        // Matrix row 0, used for the bottom row, has 10 as its only entry of 9 or more, so only x
        // = 3 is set there.
        const bool one = kBayer[c.phases[k]][x] >= 9;
        EXPECT_EQ(Word(out.At(x, y)) & 31, one ? 1 : 0) << "k " << k << " x " << x;
      }
    }
  }
}

TEST(BlitDithered16, OddWidthTruncatesTheLastPixel) {
  for (bool use565 : {false, true}) {
    SCOPED_TRACE(use565);
    // 7 would dither up to 1 in some places; truncation gives 0 for every field.
    TestImage src(5, 4, 32, 7), dst(5, 4, 16);
    src.At(4, 0)[1] = 255;  // a green the 5-6-5 rule keeps at 63
    dst.image.BlitDithered16(0, 0, src.image, 0, 0, -1, -1, use565);
    for (int y = 0; y < 4; ++y) {
      const std::uint8_t* p = src.At(4, y);
      const std::uint16_t plain = use565 ? ((p[2] >> 3) << 11 | (p[1] >> 2) << 5 | p[0] >> 3)
                                         : ((p[2] >> 3) << 10 | (p[1] >> 3) << 5 | p[0] >> 3);
      EXPECT_EQ(Word(dst.At(4, y)), plain) << y;
    }
    // ... while the pixels before it are dithered.
    bool anyDithered = false;
    // Truncated, these pixels would all be 0, so a nonzero word can only come from dithering.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) anyDithered |= Word(dst.At(x, y)) != 0;
    EXPECT_TRUE(anyDithered);
  }
}

TEST(BlitDithered16, ColumnPhaseStartsAtTheClippedLeftEdge) {
  TestImage src(8, 4, 32, 4), dst(8, 4, 16);
  // Columns 0 to 5 come from source columns 2 to 7. The matrix column counts from the first pixel
  // drawn: in the bottom row only x = 3 is set, where counting from the source would set 1 and 5.
  dst.image.BlitDithered16(-2, 0, src.image, 0, 0, -1, -1, false);  // clipped: starts at source x 2
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool one = kBayer[(3 - y) % 4][x % 4] >= 9;
      EXPECT_EQ(Word(dst.At(x, y)) & 31, one ? 1 : 0) << x << "," << y;
    }
}

}  // namespace
}  // namespace kolvat
