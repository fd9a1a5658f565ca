/*
 * Checks image scaling from the arithmetic up: a clamped ceiling division, then the plan that
 * splits one axis into pixels held at the left edge, sampled pixels and pixels held at the right
 * edge, then whole stretches of small images. Plans and small stretches are compared with literal
 * answers, copies with their source, and clipped stretches with an unclipped one.
 */
#include "imaging/stretch.h"

#include <gtest/gtest.h>

#include "imaging/dib_image.h"
#include "test_image.h"

namespace kolvat {
namespace {

using test::Pixel32;
using test::TestImage;

// The quotient is rounded up, then held between 0 and the limit: 10/3 gives 4, -25/10 gives 0,
// 1000/1 stops at 7. A zero divisor gives 0.
TEST(CeilDivClamp, CeilingWithinLimits) {
  struct Case {
    std::int64_t n, d;
    int limit, expected;
  } cases[] = {{10, 3, 100, 4}, {9, 3, 100, 3}, {-5, 10, 100, 0}, {-25, 10, 100, 0},
               {1000, 1, 7, 7}, {0, 5, 7, 0},   {1, 5, 7, 1},     {5, 0, 7, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << "/" << c.d);
    EXPECT_EQ(CeilDivClamp(c.n, c.d, c.limit), c.expected);
  }
}

TEST(PlanAxis, RunsAndPositions) {
  // 1.0 with 32 fractional bits. The expected positions follow s + (i + 0.5) * step - 0.5 for
  // pixel i of the unclipped span. For 320 -> 640 the step is 0.5: i = 0 lands at -0.21875 and is
  // lead, i = 1 at 0.28125 starts the middle, and i = 639 at 319.28125 is past the last pixel,
  // 319, and is trail.
  constexpr std::int64_t kOne = std::int64_t{1} << 32;
  struct Case {
    const char* what;
    double d, l, s, m;
    int dstExtent, srcExtent;
    int start, count, lead, middle, trail;
    std::int64_t step, pos;
  } cases[] = {
      {"bilinear 320 -> 640", 0, 640, 0.03125, 320, 640, 320, 0, 640, 1, 638, 1, kOne / 2,
       std::int64_t(0.28125 * kOne)},
      {"nearest doubling", 0, 4, 0.5, 2, 4, 2, 0, 4, 0, 2, 2, kOne / 2, kOne / 4},
      {"negative length", 10, -4, 0.5, 4, 20, 4, 6, 4, 0, 3, 1, kOne, kOne / 2},
      {"clipped at 0 keeps positions", -2, 6, 0.5, 6, 10, 6, 0, 4, 0, 3, 1, kOne, 2 * kOne + kOne / 2},
      {"clipped at the extent", 8, 6, 0.5, 6, 10, 6, 8, 2, 0, 2, 0, kOne, kOne / 2},
      {"source wholly left", 0, 3, -100.5, 2, 3, 5, 0, 3, 3, 0, 0, 2 * kOne / 3, 0},
      {"source wholly right", 0, 3, 100.5, 2, 3, 5, 0, 3, 0, 0, 3, 2 * kOne / 3, 0},
      {"one source pixel", 0, 4, 0.5, 1, 4, 1, 0, 4, 0, 0, 4, kOne / 4, 0},
  };
  // A negative length moves the start left without mirroring: 10 and -4 cover columns 6 to 9.
  // Clipping two columns at 0 advances the first position by two steps, to 2.5.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto plan = PlanAxis(c.d, c.l, c.s, c.m, c.dstExtent, c.srcExtent);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->dstStart, c.start);
    EXPECT_EQ(plan->dstCount, c.count);
    EXPECT_EQ(plan->lead, c.lead);
    EXPECT_EQ(plan->middle, c.middle);
    EXPECT_EQ(plan->trail, c.trail);
    EXPECT_EQ(plan->stepFixed, c.step);
    // Without sampled pixels the position is not compared; the 0 in those cases is a filler.
    if (c.middle > 0) {
      EXPECT_EQ(plan->posFixed, c.pos);
    }
  }
}

// Spans that only touch the destination count as outside: -5 with length 5 ends at column 0. A
// step of 1e-10 / 1000 is below 2^-32, so it cannot be told from 0 in fixed point. A negative
// source length is refused, although a negative destination length is accepted.
TEST(PlanAxis, RefusesWhatCannotBeSampled) {
  struct Case {
    const char* what;
    double d, l, s, m;
    int dstExtent, srcExtent;
  } cases[] = {
      {"zero destination length", 0, 0, 0, 4, 10, 4},
      {"outside the destination", 10, 5, 0, 4, 10, 4},
      {"left of the destination", -5, 5, 0, 4, 10, 4},
      {"empty destination image", 0, 5, 0, 4, 0, 4},
      {"zero source length", 0, 5, 0, 0, 10, 4},
      {"step below one fixed-point unit", 0, 1000, 0, 1e-10, 1000, 4},
      {"mirrored source", 0, 5, 0, -4, 10, 4},
      {"no source pixels", 0, 5, 0, 4, 10, 0},
      {"not a number", 0, 5, std::nan(""), 4, 10, 4},
      {"far beyond the fixed-point range", 0, 5, 1e12, 4, 10, 4},
      {"huge step", 0, 1, 0, 1e12, 10, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(PlanAxis(c.d, c.l, c.s, c.m, c.dstExtent, c.srcExtent));
  }
}

// A one-row source whose pixels have red 0, 160 (and so on) and a fourth byte 0xF0.
TestImage Row(std::initializer_list<std::uint8_t> reds) {
  TestImage src(int(reds.size()), 1, 32);
  int x = 0;
  for (std::uint8_t r : reds) {
    std::uint8_t* p = src.At(x++, 0);
    p[0] = std::uint8_t(255 - r), p[1] = std::uint8_t(r / 2), p[2] = r, p[3] = 0xF0;
  }
  return src;
}

TEST(Stretch, DoublingAndHalving) {
  // Bilinear doubling samples at -0.25, 0.25, 0.75 and 1.25: the outer two are held at the edges,
  // the inner two give 40 and 120. Bilinear halving averages pairs, (0 + 16) / 2 = 8. Nearest
  // halving has its centres at 1.0 and 3.0 and takes pixels 1 and 3.
  struct Case {
    const char* what;
    bool bilinear;
    std::initializer_list<std::uint8_t> source;
    int dstWidth;
    std::vector<int> reds;
  } cases[] = {
      {"nearest doubling", false, {0, 160}, 4, {0, 0, 160, 160}},
      {"bilinear doubling", true, {0, 160}, 4, {0, 40, 120, 160}},
      {"nearest halving", false, {0, 16, 32, 48}, 2, {16, 48}},
      {"bilinear halving", true, {0, 16, 32, 48}, 2, {8, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestImage src = Row(c.source);
    TestImage dst(c.dstWidth, 1, 32, 0xEE);
    const int n = src.image.width;
    const bool drawn = c.bilinear ? dst.image.StretchBilinear(0, 0, c.dstWidth, 1, src.image, 0, 0, n, 1)
                                  : dst.image.StretchNearest(0, 0, c.dstWidth, 1, src.image, 0, 0, n, 1);
    ASSERT_TRUE(drawn);
    for (int x = 0; x < c.dstWidth; ++x) {
      EXPECT_EQ(dst.At(x, 0)[2], c.reds[x]) << x;
      // Nearest copies the source's 0xF0 and bilinear writes 0; neither is the 0xEE prefill, so
      // the byte must be written.
      EXPECT_EQ(dst.At(x, 0)[3], c.bilinear ? 0 : 0xF0) << x;
    }
  }
}

TEST(Stretch, SameSizeCopies) {
  std::mt19937 rng(7);
  TestImage src(13, 9, 32);
  src.Randomize(rng);
  TestImage nearest(13, 9, 32), bilinear(13, 9, 32, 0xEE);
  ASSERT_TRUE(nearest.image.StretchNearest(0, 0, 13, 9, src.image, 0, 0, 13, 9));
  ASSERT_TRUE(bilinear.image.StretchBilinear(0, 0, 13, 9, src.image, 0, 0, 13, 9));
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 13; ++x) {
      EXPECT_EQ(Pixel32(nearest.At(x, y)), Pixel32(src.At(x, y)));
      EXPECT_EQ(Pixel32(bilinear.At(x, y)), Pixel32(src.At(x, y)) & 0xFFFFFF);
    }
}

TEST(Stretch, SourceOutsideTheImageRepeatsEdges) {
  TestImage src = Row({10, 20, 30});
  TestImage dst(6, 2, 32);
  // Reaching past the right edge repeats pixel 2.
  ASSERT_TRUE(dst.image.StretchNearest(0, 0, 6, 2, src.image, 1, 0, 6, 1));
  // Source columns 1 to 6 are asked for one to one; 3 to 6 do not exist.
  const int reds[] = {20, 30, 30, 30, 30, 30};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(dst.At(x, 0)[2], reds[x]) << x;
  // Entirely left of the image: every pixel is the left edge, in both rows.
  ASSERT_TRUE(dst.image.StretchBilinear(0, 0, 6, 2, src.image, -50, -9, 3, 1));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(dst.At(x, y)[2], 10) << x;
}

TEST(Stretch, ClippedDestinationShowsTheSameSourcePixels) {
  std::mt19937 rng(3);
  TestImage src(7, 5, 32);
  src.Randomize(rng);
  for (bool bilinear : {false, true}) {
    SCOPED_TRACE(bilinear);
    TestImage whole(30, 20, 32), part(30, 20, 32);
    auto stretch = [&](TestImage& dst, int x, int y) {
      return bilinear ? dst.image.StretchBilinear(x, y, 17, 11, src.image, 0.3, 0.7, 6.2, 4.1)
                      : dst.image.StretchNearest(x, y, 17, 11, src.image, 0.3, 0.7, 6.2, 4.1);
    };
    ASSERT_TRUE(stretch(whole, 10, 6));
    ASSERT_TRUE(stretch(part, -3, -4));
    // The clipped draw loses 3 columns and 4 rows of 17x11, leaving 14x7. The two origins differ
    // by 13 and 10, hence the offsets.
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 14; ++x)
        EXPECT_EQ(Pixel32(part.At(x, y)), Pixel32(whole.At(x + 13, y + 10))) << x << "," << y;
    // Both spans stop just short of a pixel: -17 + 17 = 0, and row 20 follows the last row.
    EXPECT_FALSE(stretch(part, -17, 0));
    EXPECT_FALSE(stretch(part, 0, 20));
  }
}

TEST(Stretch, NegativeWidthExtendsLeft) {
  TestImage src = Row({10, 20, 30, 40});
  TestImage dst(12, 1, 32, 0xEE);
  ASSERT_TRUE(dst.image.StretchNearest(10, 0, -4, 1, src.image, 0, 0, 4, 1));
  for (int x = 0; x < 12; ++x) {
    // Columns 6 to 9 show reds 10 to 40 in source order, not mirrored.
    if (x >= 6 && x <= 9) {
      EXPECT_EQ(dst.At(x, 0)[2], 10 * (x - 5)) << x;
    }
    else EXPECT_EQ(Pixel32(dst.At(x, 0)), 0xEEEEEEEEu) << x;
  }
}

TEST(Stretch, RefusalsDrawNothing) {
  TestImage src32(4, 4, 32, 0x11), src24(4, 4, 24, 0x11), dst(4, 4, 32, 0xEE), dst24(4, 4, 24, 0xEE);
  TestImage empty(0, 0, 32);
  const std::vector<std::uint8_t> before = dst.pixels;
  EXPECT_FALSE(dst.image.StretchNearest(0, 0, 4, 4, src24.image, 0, 0, 4, 4));
  EXPECT_FALSE(dst24.image.StretchBilinear(0, 0, 4, 4, src32.image, 0, 0, 4, 4));
  EXPECT_FALSE(dst.image.StretchNearest(0, 0, 0, 4, src32.image, 0, 0, 4, 4));
  EXPECT_FALSE(dst.image.StretchBilinear(0, 0, 4, 4, src32.image, 0, 0, 0, 4));
  EXPECT_FALSE(dst.image.StretchBilinear(0, 0, 4, 4, src32.image, 0, 0, 4, 1e-12));
  EXPECT_FALSE(dst.image.StretchNearest(0, 0, 4, 4, empty.image, 0, 0, 4, 4));
  EXPECT_FALSE(dst.image.StretchNearest(0, 0, 4, 4, src32.image, 0, 0, -4, 4));
  // No pixel may be written until both axes have a plan.
  EXPECT_FALSE(dst.image.StretchNearest(0, 2, 4, 4, src32.image, 0, 0, 4, 1e-12));  // y fails after x plans
  EXPECT_EQ(dst.pixels, before);
  EXPECT_EQ(dst24.pixels, std::vector<std::uint8_t>(dst24.pixels.size(), 0xEE));
}

}  // namespace
}  // namespace kolvat
