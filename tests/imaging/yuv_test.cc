/*
 * Checks the conversion of packed YUY2 and planar I420 pictures to 16, 24 and 32-bit images. The
 * table of rounded colour terms is checked first, and later tests build on it, either through
 * literal colours or by adding its entries. Two small picture types supply the sources for the
 * blits, which are then checked for colour, fourth byte, accepted shapes and chroma placement. The
 * last test calls the row kernels directly and compares the AVX2 ones with the portable ones.
 */
#include "imaging/yuv.h"

#include <gtest/gtest.h>

#include <cmath>

#include "imaging/cpu_features.h"
#include "imaging/dib_image.h"
#include "test_image.h"

namespace kolvat {
namespace {

using test::TestImage;

// A YUY2 picture held top-down, `width` pixels wide.
struct Yuy2Picture {
  // image.bits points into this vector, so it must not be resized once the picture is built.
  std::vector<std::uint8_t> bytes;
  DibImage image;
  Yuy2Picture(int width, int height) : bytes(std::size_t(width) * 2 * height) {
    image.bits = bytes.data();
    image.width = width;
    image.height = height;
    image.stride = width * 2;
  }
  void Set(int x, int y, std::uint8_t luma, std::uint8_t u, std::uint8_t v) {
    // Two pixels share four bytes: luma, U, luma, V. Pixel x = 5 is in the group at byte 8, with
    // its luma at byte 10. Setting either pixel replaces the chroma of both, so the last call
    // wins.
    std::uint8_t* m = &bytes[std::size_t(y) * image.stride + (x / 2) * 4];
    m[x % 2 == 0 ? 0 : 2] = luma;
    m[1] = u;
    m[3] = v;
  }
  void Fill(std::uint8_t luma, std::uint8_t u, std::uint8_t v) {
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) Set(x, y, luma, u, v);
  }
};

// A planar picture without row padding: the luma plane, then U, then V, each chroma plane a
// quarter of the luma size. At 16x6, luma takes 96 bytes, U starts at 96 and V at 120. Width and
// height must be even for the planes to fit.
struct I420Picture {
  std::vector<std::uint8_t> bytes;
  DibImage image;
  I420Picture(int width, int height)
      : bytes(std::size_t(width) * height + 2 * (std::size_t(width) * height / 4)) {
    image.bits = bytes.data();
    image.width = width;
    image.height = height;
  }
  std::uint8_t* Luma(int x, int y) { return &bytes[std::size_t(y) * image.width + x]; }
  std::uint8_t* U(int cx, int cy) {
    return &bytes[std::size_t(image.width) * image.height + std::size_t(cy) * (image.width / 2) + cx];
  }
  std::uint8_t* V(int cx, int cy) {
    const std::size_t area = std::size_t(image.width) * image.height;
    return &bytes[area + area / 4 + std::size_t(cy) * (image.width / 2) + cx];
  }
  void Fill(std::uint8_t luma, std::uint8_t u, std::uint8_t v) {
    const std::size_t area = std::size_t(image.width) * image.height;
    std::fill(bytes.begin(), bytes.begin() + area, luma);
    std::fill(bytes.begin() + area, bytes.begin() + area + area / 4, u);
    std::fill(bytes.begin() + area + area / 4, bytes.end(), v);
  }
};

TEST(YuvTerms, AreTheRoundedProducts) {
  // Halves go up, also below zero: -199.5 becomes -199, where std::round would give -200.
  auto round = [](double x) { return int(std::floor(x + 0.5)); };
  for (int i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    // Exact decimal products: compare in thousandths to stay clear of binary rounding.
    EXPECT_EQ(kYuvTerms.luma[i], round((1164 * (i - 16)) / 1000.0 + 1e-9));
    // The added 1e-9 keeps an exact half from falling below the rounding step through binary
    // error.
    EXPECT_EQ(kYuvTerms.blueU[i], round((2018 * (i - 128)) / 1000.0 + 1e-9));
    EXPECT_EQ(kYuvTerms.greenU[i], round((391 * (i - 128)) / 1000.0 + 1e-9));
    EXPECT_EQ(kYuvTerms.greenV[i], round((813 * (i - 128)) / 1000.0 + 1e-9));
    EXPECT_EQ(kYuvTerms.redV[i], round((1596 * (i - 128)) / 1000.0 + 1e-9));
    // The I420 red table departs from the other at this one index.
    EXPECT_EQ(kYuvTerms.redVI420[i], i == 253 ? 199 : kYuvTerms.redV[i]);
  }
  EXPECT_EQ(kYuvTerms.redV[253], 200);  // 199.5 rounds up
}

TEST(Yuv, KnownColours) {
  struct Case {
    std::uint8_t y, u, v;
    // Each channel is a sum of rounded terms, clamped to a byte. For 255, 255, 128 the luma term
    // is 278 and green loses 50, giving 228, while blue and red are cut to 255. For 0, 0, 0 green
    // is -19 + 50 + 104 = 135.
    std::uint8_t b, g, r;
  } cases[] = {
      {16, 128, 128, 0, 0, 0},     {235, 128, 128, 255, 255, 255}, {255, 128, 128, 255, 255, 255},
      {81, 90, 240, 0, 0, 255},    {255, 255, 128, 255, 228, 255}, {128, 128, 128, 130, 130, 130},
      {0, 0, 0, 0, 135, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.y) << "," << int(c.u) << "," << int(c.v));
    Yuy2Picture packed(16, 2);
    packed.Fill(c.y, c.u, c.v);
    I420Picture planar(16, 2);
    planar.Fill(c.y, c.u, c.v);
    for (int bpp : {16, 24, 32}) {
      SCOPED_TRACE(bpp);
      TestImage a(16, 2, bpp), b(16, 2, bpp);
      ASSERT_TRUE(a.image.BlitFromYuy2(0, 0, packed.image, 0, 0, -1, -1));
      ASSERT_TRUE(b.image.BlitFromI420(0, 0, planar.image, 0, 0, -1, -1));
      for (TestImage* out : {&a, &b}) {
        // The last pixel of the 16x2 picture, so a width and height of -1 must reach the far
        // corner.
        const std::uint8_t* p = out->At(15, 1);
        if (bpp == 16) {
          // Five bits per channel with red on top and bit 15 clear: grey 130 gives 16 in each,
          // 0x4210.
          EXPECT_EQ(test::Word(p), (c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3);
        } else {
          EXPECT_EQ(p[0], c.b);
          EXPECT_EQ(p[1], c.g);
          EXPECT_EQ(p[2], c.r);
        }
      }
    }
  }
}

TEST(Yuv, RedTermAtV253DiffersBetweenThePaths) {
  Yuy2Picture packed(8, 2);
  packed.Fill(50, 128, 253);  // luma term 40: red stays below the clamp
  I420Picture planar(8, 2);
  planar.Fill(50, 128, 253);
  TestImage a(8, 2, 24), b(8, 2, 24);
  ASSERT_TRUE(a.image.BlitFromYuy2(0, 0, packed.image, 0, 0, -1, -1));
  ASSERT_TRUE(b.image.BlitFromI420(0, 0, planar.image, 0, 0, -1, -1));
  EXPECT_EQ(a.At(0, 0)[2], 40 + 200);
  EXPECT_EQ(b.At(0, 0)[2] + 1, a.At(0, 0)[2]);
}

TEST(Yuv, FourthByte) {
  Yuy2Picture packed(16, 2);
  packed.Fill(120, 100, 150);
  I420Picture planar(16, 2);
  planar.Fill(120, 100, 150);
  // Both images start at 0xFF: the fourth byte still reads 0xFF after the packed path, but the
  // planar path must set it to 0.
  TestImage a(16, 2, 32, 0xFF), b(16, 2, 32, 0xFF);
  ASSERT_TRUE(a.image.BlitFromYuy2(0, 0, packed.image, 0, 0, -1, -1));
  ASSERT_TRUE(b.image.BlitFromI420(0, 0, planar.image, 0, 0, -1, -1));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(a.At(x, y)[3], 0xFF);
      EXPECT_EQ(b.At(x, y)[3], 0);
    }
}

TEST(Yuv, ShapeRules) {
  // The area shrinks inwards to whole units. An odd origin moves up to the next even one, so
  // packed x = 1 with width 10 keeps columns 2 to 9. Packed widths drop to a multiple of 2, planar
  // widths to a multiple of 8 (15 becomes 8) and planar heights to an even number; nothing left
  // means refusal.
  struct Case {
    const char* what;
    bool planar;
    int dx, dy, w, h;
    bool ok;
    int firstColumn, columns, firstRow, rows;
  } cases[] = {
      {"packed odd destination x", false, 1, 0, 10, 1, true, 2, 8, 0, 1},
      {"packed width 1", false, 0, 0, 1, 1, false, 0, 0, 0, 0},
      {"packed width 3", false, 0, 0, 3, 2, true, 0, 2, 0, 2},
      {"planar width 15", true, 0, 0, 15, 2, true, 0, 8, 0, 2},
      {"planar width 7", true, 0, 0, 7, 2, false, 0, 0, 0, 0},
      {"planar height 1", true, 0, 0, 16, 1, false, 0, 0, 0, 0},
      {"planar odd origin", true, 1, 1, 17, 5, true, 2, 16, 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Yuy2Picture packed(32, 8);
    packed.Fill(200, 128, 128);
    I420Picture planar(32, 8);
    planar.Fill(200, 128, 128);
    TestImage dst(32, 8, 24, 0);
    const bool ok = c.planar ? dst.image.BlitFromI420(c.dx, c.dy, planar.image, 0, 0, c.w, c.h)
                             : dst.image.BlitFromYuy2(c.dx, c.dy, packed.image, 0, 0, c.w, c.h);
    EXPECT_EQ(ok, c.ok);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 32; ++x) {
        const bool inside = ok && x >= c.firstColumn && x < c.firstColumn + c.columns && y >= c.firstRow &&
                            y < c.firstRow + c.rows;
        // Luma 200 with neutral chroma gives 214, and 0 is the untouched prefill.
        EXPECT_EQ(dst.At(x, y)[0], inside ? 214 : 0) << x << "," << y;
      }
  }
}

TEST(Yuv, OrientationAndChromaPlacement) {
  // Distinct luma per pixel and chroma per sample, converted with an odd source
  // row so that the pairs straddle chroma rows.
  I420Picture planar(16, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 16; ++x) *planar.Luma(x, y) = std::uint8_t(20 + 10 * y + x);
  // V stays neutral, and blue depends on luma and U alone.
  for (int cy = 0; cy < 3; ++cy)
    for (int cx = 0; cx < 8; ++cx) *planar.U(cx, cy) = std::uint8_t(60 + 40 * cy + cx), *planar.V(cx, cy) = 128;
  TestImage dst(16, 4, 24);
  ASSERT_TRUE(dst.image.BlitFromI420(0, 0, planar.image, 0, 1, 16, 4));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 16; ++x) {
      const int sy = 1 + y;
      // Chroma goes by destination pairs, not by source rows. Destination row 3 reads source row
      // 4, but its pair starts at source row 3, so it uses chroma row 1 instead of 2. At x = 15
      // that is luma term 69 and U 107, term -42: blue 27.
      const int pairUpper = sy - (y % 2);  // upper source row of the pair
      const int yy = 20 + 10 * sy + x, u = 60 + 40 * (pairUpper / 2) + x / 2;
      const int luma = kYuvTerms.luma[yy];
      const int blue = std::clamp(luma + kYuvTerms.blueU[u], 0, 255);
      EXPECT_EQ(dst.At(x, y)[0], blue) << x << "," << y;
    }
}

TEST(Yuv, VectorKernelsMatchThePortableOnesForEveryInput) {
  if (!CpuHasAvx2()) GTEST_SKIP() << "no AVX2";
  // Every (Y, U, V): one picture per V, 256 rows of U, 256 luma values per row.
  std::vector<std::uint8_t> packed(256 * 2 * 256), fast(256 * 4 * 256), slow(256 * 4 * 256);
  std::vector<std::uint8_t> planar(256 * 512 + 2 * 128 * 256);
  for (int v = 0; v < 256; ++v) {
    SCOPED_TRACE(v);
    for (int u = 0; u < 256; ++u)
      for (int i = 0; i < 128; ++i) {
        // Pair i carries lumas 2i and 2i + 1, so each row runs through 0 to 255 at one U and V.
        std::uint8_t* m = &packed[std::size_t(u) * 512 + 4 * i];
        m[0] = std::uint8_t(2 * i), m[1] = std::uint8_t(u), m[2] = std::uint8_t(2 * i + 1), m[3] = std::uint8_t(v);
      }
    // Equal prefills make a byte that just one kernel writes show up as a difference.
    std::fill(fast.begin(), fast.end(), 0x5A);
    std::fill(slow.begin(), slow.end(), 0x5A);
    Yuy2ToRgb32RowsAvx2(fast.data(), 1024, packed.data(), 512, 256, 256);
    Yuy2ToRgb32RowsC(slow.data(), 1024, packed.data(), 512, 256, 256);
    ASSERT_EQ(fast, slow);

    // Planar: 512 luma rows of 0..255, chroma row u holds u, the V plane holds v.
    for (int r = 0; r < 512; ++r)
      for (int x = 0; x < 256; ++x) planar[std::size_t(r) * 256 + x] = std::uint8_t(x);
    // Chroma row u serves luma rows 2u and 2u + 1, which is why 512 luma rows are needed for 256
    // values of U.
    for (int u = 0; u < 256; ++u) {
      std::fill_n(&planar[256 * 512 + std::size_t(u) * 128], 128, std::uint8_t(u));
      std::fill_n(&planar[256 * 512 + 128 * 256 + std::size_t(u) * 128], 128, std::uint8_t(v));
    }
    std::vector<std::uint8_t> fastPlanar(256 * 4 * 512, 0x5A), slowPlanar(256 * 4 * 512, 0x5A);
    I420Rows rows{planar.data(), 256, planar.data() + 256 * 512, planar.data() + 256 * 512 + 128 * 256, 128};
    I420ToRgb32RowsAvx2(fastPlanar.data(), 1024, rows, 256, 512);
    I420ToRgb32RowsC(slowPlanar.data(), 1024, rows, 256, 512);
    ASSERT_EQ(fastPlanar, slowPlanar);
  }
}

}  // namespace
}  // namespace kolvat
