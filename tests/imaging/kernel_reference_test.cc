// The optimised kernels against straightforward per-pixel forms of the same
// rules, on random images and rectangles, in buffers fenced by guard pages so
// that any read or write past an image crashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "imaging/cpu_features.h"
#include "imaging/dib_image.h"
#include "imaging/row_converters.h"
#include "imaging/stretch.h"
#include "test_image.h"

namespace kolvat {
namespace {

using test::FencedImage;

struct Rgb {
  int b, g, r, fourth;
};

// Brings each depth to eight bits per channel. Five-bit fields are only shifted up, so 31 reads as
// 248 rather than 255, and bit 15 is dropped. An 8-bit pixel takes all four bytes of its palette
// entry, so image.palette must be set.
Rgb ReadPixel(const DibImage& image, int x, int y) {
  const std::uint8_t* p = image.PixelAddress(x, y);
  switch (image.bitsPerPixel) {
    case 8: {
      const RGBQUAD& e = image.palette[p[0]];
      return {e.rgbBlue, e.rgbGreen, e.rgbRed, e.rgbReserved};
    }
    case 16: {
      const int w = p[0] | p[1] << 8;
      return {(w & 31) << 3, ((w >> 5) & 31) << 3, ((w >> 10) & 31) << 3, 0};
    }
    case 24: return {p[0], p[1], p[2], 0};
    default: return {p[0], p[1], p[2], p[3]};
  }
}

// The inverse for the direct depths, rounding down to five bits per channel at 16. An 8-bit image
// is left unwritten. keepFourth is for conversions that leave the last byte of a 32-bit pixel as
// it was.
void WritePixel(const DibImage& image, int x, int y, Rgb c, bool keepFourth = false) {
  std::uint8_t* p = image.PixelAddress(x, y);
  switch (image.bitsPerPixel) {
    case 16: {
      const int w = (c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3;
      p[0] = std::uint8_t(w), p[1] = std::uint8_t(w >> 8);
      break;
    }
    case 24: p[0] = std::uint8_t(c.b), p[1] = std::uint8_t(c.g), p[2] = std::uint8_t(c.r); break;
    case 32:
      p[0] = std::uint8_t(c.b), p[1] = std::uint8_t(c.g), p[2] = std::uint8_t(c.r);
      if (!keepFourth) p[3] = std::uint8_t(c.fourth);
      break;
  }
}

// A copy of an image's bytes with the same layout, for the reference to draw in.
struct Copy {
  std::vector<std::uint8_t> bytes;
  DibImage image;
  // bytes is declared before image, so it is filled first. The copied image still points at the
  // original pixels until bits is redirected.
  explicit Copy(const DibImage& of) : bytes(of.bits, of.bits + std::size_t(of.stride) * of.height), image(of) {
    image.bits = bytes.data();
  }
  // Compares whole rows, padding included, so a stray write outside the rectangle fails as well as
  // a wrong pixel.
  bool Equals(const DibImage& other) const {
    return std::equal(bytes.begin(), bytes.end(), other.bits);
  }
};

struct Params {
  int dx, dy, sx, sy, w, h;
};

// Runs each check with the vector kernels (where the processor has them) and
// with the portable ones.
class KernelReference : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { VectorKernelsAllowed() = GetParam(); }
  // The setting outlives the fixture, so it goes back to true whatever the parameter was;
  // otherwise a portable run would carry over into later tests.
  void TearDown() override { VectorKernelsAllowed() = true; }
};

// Origins and sizes reach past both images so that clipping takes part. For a 20-pixel destination
// dx runs from -10 to 20, and 20 leaves nothing to draw. About one size in six is -1, the whole
// source; zero is possible too.
Params RandomRect(std::mt19937& rng, int dstW, int dstH, int srcW, int srcH) {
  auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Params p;
  p.dx = in(-dstW / 2, dstW);
  p.dy = in(-dstH / 2, dstH);
  p.sx = in(-3, srcW);
  p.sy = in(-3, srcH);
  p.w = in(0, 5) == 0 ? -1 : in(0, std::max(dstW, srcW) + 4);
  p.h = in(0, 5) == 0 ? -1 : in(0, std::max(dstH, srcH) + 4);
  return p;
}

int RandomWidth(std::mt19937& rng) { return std::uniform_int_distribution<int>(1, 70)(rng); }
int RandomHeight(std::mt19937& rng) { return std::uniform_int_distribution<int>(1, 12)(rng); }

// Draws nothing for an unsupported pair of depths or when clipping leaves nothing. p is a copy, so
// the caller's rectangle stays unclipped for the real call. Clipping is taken from ClipRects, not
// worked out again here.
void ReferenceBlit(const DibImage& dst, const DibImage& src, Params p) {
  const bool direct = [](int a) { return a == 16 || a == 24 || a == 32; }(dst.bitsPerPixel);
  if (!direct || (src.bitsPerPixel != 8 && src.bitsPerPixel != 16 && src.bitsPerPixel != 24 &&
                  src.bitsPerPixel != 32))
    return;
  if (!dst.ClipRects(p.dx, p.dy, src, p.sx, p.sy, p.w, p.h)) return;
  for (int j = 0; j < p.h; ++j)
    for (int i = 0; i < p.w; ++i) {
      if (src.bitsPerPixel == dst.bitsPerPixel) {  // copied unchanged, bit 15 of 16-bit words too
        std::memcpy(dst.PixelAddress(p.dx + i, p.dy + j), src.PixelAddress(p.sx + i, p.sy + j), dst.bitsPerPixel / 8);
        continue;
      }
      Rgb c = ReadPixel(src, p.sx + i, p.sy + j);
      if (src.bitsPerPixel == 24) c.fourth = 0;  // this library's choice for 24 -> 32
      WritePixel(dst, p.dx + i, p.dy + j, c);
    }
}

TEST_P(KernelReference, Blit) {
  std::mt19937 rng(20261222);
  RGBQUAD palette[256];
  for (auto& e : palette) e = {std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng())};
  const int depths[] = {8, 16, 24, 32};
  for (int trial = 0; trial < 1500; ++trial) {
    // The trial number is split like digits: source depth changes every trial, destination depth
    // every 4, guard side every 12. All 24 combinations thus come round within 24 trials.
    const int srcBpp = depths[trial % 4], dstBpp = depths[1 + (trial / 4) % 3];
    const bool guardBefore = (trial / 12) % 2;
    FencedImage src(RandomWidth(rng), RandomHeight(rng), srcBpp, guardBefore);
    FencedImage dst(RandomWidth(rng), RandomHeight(rng), dstBpp, !guardBefore);
    src.Randomize(rng);
    dst.Randomize(rng);
    src.image.palette = palette;
    const Params p = RandomRect(rng, dst.image.width, dst.image.height, src.image.width, src.image.height);
    SCOPED_TRACE(testing::Message() << "trial " << trial << ": " << srcBpp << "->" << dstBpp << " " << p.dx
                                    << "," << p.dy << " " << p.sx << "," << p.sy << " " << p.w << "x" << p.h);
    Copy expected(dst.image);
    ReferenceBlit(expected.image, src.image, p);
    dst.image.Blit(p.dx, p.dy, src.image, p.sx, p.sy, p.w, p.h);
    ASSERT_TRUE(expected.Equals(dst.image));
  }
}

TEST_P(KernelReference, BlitDithered16AndBlitTo565) {
  // Thresholds 0 to 15, each once. Scaled by 128 they reach 1920, just under one step of 2048 in a
  // five-bit channel.
  static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  std::mt19937 rng(4);
  for (int trial = 0; trial < 600; ++trial) {
    const bool use565 = trial % 2, to565 = trial % 3 == 0;
    FencedImage src(RandomWidth(rng), RandomHeight(rng), 32, trial % 5 == 0);
    FencedImage dst(RandomWidth(rng), RandomHeight(rng), 16);
    src.Randomize(rng);
    dst.Randomize(rng);
    const Params p = RandomRect(rng, dst.image.width, dst.image.height, src.image.width, src.image.height);
    SCOPED_TRACE(trial);
    Copy expected(dst.image);
    Params c = p;
    if (dst.image.ClipRects(c.dx, c.dy, src.image, c.sx, c.sy, c.w, c.h)) {
      for (int j = 0; j < c.h; ++j)
        for (int i = 0; i < c.w; ++i) {
          const Rgb px = ReadPixel(src.image, c.sx + i, c.sy + j);
          const int k = c.h - 1 - j;  // counted from the bottom row
          // An odd height walks the matrix rows backwards. From the top down, height 4 uses rows
          // 3, 2, 1, 0, and height 5 uses 0, 1, 2, 3, 0.
          const int row = c.h % 2 == 0 ? k % 4 : (4 - k % 4) % 4;
          // An odd clipped width leaves its last column undithered, cut to the field sizes by
          // plain shifts.
          const bool plain = to565 || (c.w % 2 == 1 && i == c.w - 1);
          const int t = 128 * kBayer[row][i % 4];
          int word;
          if (plain) {
            word = (to565 || use565) ? ((px.r >> 3) << 11 | (px.g >> 2) << 5 | px.b >> 3)
                                     : ((px.r >> 3) << 10 | (px.g >> 3) << 5 | px.b >> 3);
          } else {
            // The factor 249 keeps results within the field without a clamp: 249 * 255 + 1920 is
            // 65415, and shifted by 11 that is 31. A value of 100 gives 12 at threshold 0 and 13
            // at threshold 15. Six-bit green shifts by 10, so full green comes out as 62 or 63.
            const int b = (249 * px.b + t) >> 11, r = (249 * px.r + t) >> 11;
            word = use565 ? (r << 11 | ((249 * px.g + t) >> 10) << 5 | b)
                          : (r << 10 | ((249 * px.g + t) >> 11) << 5 | b);
          }
          std::uint8_t* d = expected.image.PixelAddress(c.dx + i, c.dy + j);
          d[0] = std::uint8_t(word), d[1] = std::uint8_t(word >> 8);
        }
    }
    if (to565) dst.image.BlitTo565(p.dx, p.dy, src.image, p.sx, p.sy, p.w, p.h);
    else dst.image.BlitDithered16(p.dx, p.dy, src.image, p.sx, p.sy, p.w, p.h, use565);
    ASSERT_TRUE(expected.Equals(dst.image));
  }
}

// The vector row converters against the portable ones at every width up to
// a few vectors, each row ending at a guard page.
TEST(VectorKernels, RowConvertersMatchThePortableOnes) {
  // The converters are called directly, not through VectorKernelsAllowed, so the processor check
  // has to happen here; AVX2 instructions fault where they are not supported.
  if (!CpuHasAvx2()) GTEST_SKIP() << "no AVX2";
  std::mt19937 rng(9);
  for (int width = 0; width <= 200; ++width) {
    SCOPED_TRACE(width);
    test::GuardedBuffer in24(std::size_t(width) * 3), in32(std::size_t(width) * 4);
    test::GuardedBuffer out32(std::size_t(width) * 4), out24(std::size_t(width) * 3);
    for (std::size_t i = 0; i < in24.size(); ++i) in24.data()[i] = std::uint8_t(rng());
    for (std::size_t i = 0; i < in32.size(); ++i) in32.data()[i] = std::uint8_t(rng());
    std::vector<std::uint8_t> ref32(std::size_t(width) * 4), ref24(std::size_t(width) * 3);
    Convert24To32C(ref32.data(), 0, in24.data(), 0, width, 1);
    Convert24To32Avx2(out32.data(), 0, in24.data(), 0, width, 1);
    ASSERT_TRUE(std::equal(ref32.begin(), ref32.end(), out32.data()));
    Convert32To24C(ref24.data(), 0, in32.data(), 0, width, 1);
    Convert32To24Avx2(out24.data(), 0, in32.data(), 0, width, 1);
    ASSERT_TRUE(std::equal(ref24.begin(), ref24.end(), out24.data()));
  }
}

struct Sample {
  int a, b, weight;  // source indices either side and the weight of b in sixteenths
  bool edge;
};

// Where destination index k of an axis plan samples the source (n pixels).
Sample SampleAt(const AxisPlan& plan, int k, int n) {
  if (k < plan.lead) return {0, 0, 0, true};
  if (k >= plan.lead + plan.middle) return {n - 1, n - 1, 0, true};
  // Positions are 32.32 fixed point. A position of 2.75 has 2 in the upper half and 0.75 below,
  // whose top four bits give weight 12, so the result blends pixels 2 and 3.
  const std::int64_t pos = plan.posFixed + std::int64_t{k - plan.lead} * plan.stepFixed;
  const int i = int(pos >> 32);
  return {i, i + 1, int(std::uint32_t(pos) >> 28), false};
}

bool ReferenceStretch(const DibImage& dst, const DibImage& src, int dx, int dy, int dw, int dh, double sx,
                      double sy, double sw, double sh, bool bilinear) {
  if (dst.bitsPerPixel != 32 || src.bitsPerPixel != 32) return false;
  // Turns the later truncation into rounding. Nearest adds half a pixel; bilinear adds half a
  // sixteenth, so a fraction of 0.72, or 11.52 sixteenths, gets weight 12 instead of 11.
  const double bias = bilinear ? 0.03125 : 0.5;
  // The plan comes from the library's PlanAxis, so this reference checks how pixels are fetched
  // and blended, not where the plan puts them. Without a plan on either axis it returns false
  // before drawing.
  const auto xp = PlanAxis(dx, dw, sx + bias, sw, dst.width, src.width);
  if (!xp) return false;
  const auto yp = PlanAxis(dy, dh, sy + bias, sh, dst.height, src.height);
  if (!yp) return false;
  for (int r = 0; r < yp->dstCount; ++r) {
    const Sample v = SampleAt(*yp, r, src.height);
    for (int k = 0; k < xp->dstCount; ++k) {
      const Sample h = SampleAt(*xp, k, src.width);
      std::uint8_t* d = dst.PixelAddress(xp->dstStart + k, yp->dstStart + r);
      if (!bilinear) {
        std::memcpy(d, src.PixelAddress(h.a, v.a), 4);
        continue;
      }
      const int fx = h.weight, fy = v.weight;
      const std::uint8_t* a0 = src.PixelAddress(h.a, v.a);
      const std::uint8_t* a1 = src.PixelAddress(h.b, v.a);
      const std::uint8_t* b0 = src.PixelAddress(h.a, v.edge ? v.a : v.b);
      const std::uint8_t* b1 = src.PixelAddress(h.b, v.edge ? v.a : v.b);
      for (int c = 0; c < 3; ++c) {
        if (h.edge) {
          d[c] = std::uint8_t((a0[c] * (16 - fy) + b0[c] * fy) / 16);
        } else {
          // Divides once, after both directions, because truncating after the horizontal step
          // could lower the result. With 10 and 20 above 30 and 40 and both weights 8, the row
          // sums are 240 and 560, and 6400 / 256 is 25.
          d[c] = std::uint8_t(((a0[c] * (16 - fx) + a1[c] * fx) * (16 - fy) + (b0[c] * (16 - fx) + b1[c] * fx) * fy) / 256);
        }
      }
      d[3] = 0;
    }
  }
  return true;
}

TEST_P(KernelReference, Stretch) {
  std::mt19937 rng(77);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int trial = 0; trial < 1200; ++trial) {
    const bool bilinear = trial % 2;
    // Now and then a destination wider than the kernel's column chunk.
    const int dstW = trial % 50 == 1 ? in(1030, 2600) : RandomWidth(rng);
    FencedImage src(RandomWidth(rng), RandomHeight(rng), 32, trial % 3 == 0);
    FencedImage dst(dstW, RandomHeight(rng), 32, trial % 3 == 1);
    src.Randomize(rng);
    dst.Randomize(rng);
    const int dx = in(-20, dst.image.width), dy = in(-5, dst.image.height);
    const int dw = trial % 50 == 1 ? dstW : in(-40, 80), dh = in(-12, 24);
    // About one time in four the value is whole, which hits exact pixel boundaries that random
    // fractions would hardly reach. Origins may lie up to 4 pixels outside the source, and sizes
    // may reach twice its extent.
    const double sx = in(0, 3) ? uniform(-4, src.image.width + 4) : in(0, src.image.width);
    const double sy = in(0, 3) ? uniform(-4, src.image.height + 4) : in(0, src.image.height);
    const double sw = in(0, 3) ? uniform(0.05, 2.0 * src.image.width) : in(1, src.image.width);
    const double sh = in(0, 3) ? uniform(0.05, 2.0 * src.image.height) : in(1, src.image.height);
    SCOPED_TRACE(testing::Message() << "trial " << trial << (bilinear ? " bilinear " : " nearest ") << dx << ","
                                    << dy << " " << dw << "x" << dh << " from " << sx << "," << sy << " " << sw
                                    << "x" << sh);
    Copy expected(dst.image);
    const bool want = ReferenceStretch(expected.image, src.image, dx, dy, dw, dh, sx, sy, sw, sh, bilinear);
    const bool got = bilinear ? dst.image.StretchBilinear(dx, dy, dw, dh, src.image, sx, sy, sw, sh)
                              : dst.image.StretchNearest(dx, dy, dw, dh, src.image, sx, sy, sw, sh);
    ASSERT_EQ(got, want);
    ASSERT_TRUE(expected.Equals(dst.image));
  }
}

// Enlargements by exactly two along either axis or both, which take kernels
// of their own: whole frames, odd sizes, source origins in quarter pixels
// (so that a row may start on either half of a pixel), clipped destinations.
TEST_P(KernelReference, StretchDoubling) {
  std::mt19937 rng(2024);
  auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int trial = 0; trial < 300; ++trial) {
    const int sw = trial < 4 ? 320 : in(1, 90), sh = trial < 4 ? 240 : in(1, 40);
    FencedImage src(sw + in(0, 3), sh + in(0, 2), 32, trial % 2 == 0);
    // The remainder by 3 picks the shape: 0 doubles both axes, 1 only the height, 2 only the
    // width. An axis not doubled on purpose gets random sizes.
    const bool doubleX = trial % 3 != 1, doubleY = trial % 3 != 2;
    const int dw = doubleX ? 2 * sw : in(1, 200), dh = doubleY ? 2 * sh : in(1, 90);
    FencedImage dst(dw + in(0, 5), dh + in(0, 3), 32, trial % 2 == 1);
    src.Randomize(rng);
    dst.Randomize(rng);
    const int dx = trial < 4 ? 0 : in(-6, 6), dy = trial < 4 ? 0 : in(-3, 3);
    const double sx = trial < 4 ? 0 : in(-4, 8) / 4.0, sy = trial < 4 ? 0 : in(-4, 8) / 4.0;
    const double srcW = doubleX ? dw / 2.0 : in(1, sw), srcH = doubleY ? dh / 2.0 : in(1, sh);
    SCOPED_TRACE(testing::Message() << "trial " << trial << " " << dx << "," << dy << " " << dw << "x" << dh
                                    << " from " << sx << "," << sy << " " << srcW << "x" << srcH);
    Copy expected(dst.image);
    const bool want = ReferenceStretch(expected.image, src.image, dx, dy, dw, dh, sx, sy, srcW, srcH, true);
    ASSERT_EQ(dst.image.StretchBilinear(dx, dy, dw, dh, src.image, sx, sy, srcW, srcH), want);
    ASSERT_TRUE(expected.Equals(dst.image));
  }
}

// round(thousandths / 1000 * x), halves up, worked out independently of the tables.
int Term(int thousandths, int x) {
  // floor, not integer division, keeps negative terms right. Term(391, -128) stands for -50.048:
  // -49548 / 1000.0 floors to -50, while integer division would stop at -49.
  return int(std::floor((thousandths * x + 500) / 1000.0));
}

// Each product is rounded on its own before the sum, and only the sum is clamped. Luma 16 with
// both chroma values at 128 gives black.
Rgb YuvToRgb(int y, int u, int v, bool planar) {
  const int luma = Term(1164, y - 16);
  // An exact tie: 1596 * 125 / 1000 is 199.5, which Term rounds up to 200, while the planar
  // conversion is expected to use 199.
  const int red = planar && v == 253 ? 199 : Term(1596, v - 128);
  auto clamp = [](int s) { return std::clamp(s, 0, 255); };
  return {clamp(luma + Term(2018, u - 128)), clamp(luma - Term(391, u - 128) - Term(813, v - 128)),
          clamp(luma + red), 0};
}

TEST_P(KernelReference, Yuv) {
  std::mt19937 rng(601);
  const int depths[] = {16, 24, 32};
  for (int trial = 0; trial < 1200; ++trial) {
    const bool planar = trial % 2;
    const int srcW = RandomWidth(rng), srcH = RandomHeight(rng) + 1;
    const std::size_t area = std::size_t(srcW) * srcH;
    // Planar data is the luma plane followed by two chroma planes of area / 4 bytes each; YUY2
    // takes two bytes per pixel. For 5 by 3 the planar buffer is 15 + 2 * 3 = 21 bytes.
    test::GuardedBuffer bytes(planar ? area + 2 * (area / 4) : 2 * area, trial % 3 == 0);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes.data()[i] = std::uint8_t(rng());
    DibImage src;
    src.bits = bytes.data();
    src.width = srcW;
    src.height = srcH;
    src.stride = 2 * srcW;
    FencedImage dst(RandomWidth(rng), RandomHeight(rng) + 1, depths[(trial / 2) % 3], trial % 3 == 1);
    dst.Randomize(rng);
    const Params p = RandomRect(rng, dst.image.width, dst.image.height, srcW, srcH);
    SCOPED_TRACE(testing::Message() << "trial " << trial << (planar ? " I420 " : " YUY2 ") << p.dx << "," << p.dy
                                    << " " << p.sx << "," << p.sy << " " << p.w << "x" << p.h);
    Copy expected(dst.image);
    Params c = p;
    bool want = dst.image.ClipRects(c.dx, c.dy, src, c.sx, c.sy, c.w, c.h);
    if (want) {
      // An odd destination column or, for planar, row is skipped without moving the source origin.
      // Width is then cut to a multiple of 8 for planar and of 2 for YUY2: dx 3 with width 20
      // becomes dx 4 with width 19, then 16 or 18.
      if (c.dx % 2) ++c.dx, --c.w;
      if (planar) {
        if (c.dy % 2) ++c.dy, --c.h;
        c.w -= c.w % 8;
        c.h -= c.h % 2;
      } else {
        c.w -= c.w % 2;
      }
      // These cuts can use up a rectangle that ClipRects accepted, and the call must then report
      // false.
      want = c.w > 0 && c.h > 0;
    }
    if (want) {
      const std::uint8_t* uPlane = bytes.data() + area;
      const std::uint8_t* vPlane = uPlane + area / 4;
      for (int j = 0; j < c.h; ++j)
        for (int i = 0; i < c.w; ++i) {
          const int row = c.sy + j;
          int y, u, v;
          if (planar) {
            // Pairs are counted from the clipped origin, not from the frame. With sy 3, rows 3 and
            // 4 both use chroma row 1, and rows 5 and 6 use chroma row 2.
            const int upper = c.sy + (j / 2) * 2;  // upper row of the pair (the height is even)
            const int chroma = (upper / 2) * (srcW / 2) + c.sx / 2 + i / 2;
            y = bytes.data()[std::size_t(row) * srcW + c.sx + i];
            u = uPlane[chroma];
            v = vPlane[chroma];
          } else {
            const std::uint8_t* m = bytes.data() + std::size_t(row) * src.stride + 2 * c.sx + 4 * (i / 2);
            y = m[i % 2 ? 2 : 0];
            u = m[1];
            v = m[3];
          }
          // Planar output clears the fourth byte of a 32-bit pixel; YUY2 output leaves it as it
          // was.
          WritePixel(expected.image, c.dx + i, c.dy + j, YuvToRgb(y, u, v, planar), !planar);
        }
    }
    const bool got = planar ? dst.image.BlitFromI420(p.dx, p.dy, src, p.sx, p.sy, p.w, p.h)
                            : dst.image.BlitFromYuy2(p.dx, p.dy, src, p.sx, p.sy, p.w, p.h);
    ASSERT_EQ(got, want);
    ASSERT_TRUE(expected.Equals(dst.image));
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelReference, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Vector" : "Portable"; });

}  // namespace
}  // namespace kolvat
