// The fixed-point 4:2:0 conversion: known answers of its rule, and the vector
// kernel byte for byte against the portable one over awkward shapes, in
// planes and images fenced by inaccessible pages.
#include "imaging/yuv_fixed.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "imaging/cpu_features.h"
#include "test_image.h"

namespace kolvat {
namespace {

// The terms of BT.601 studio range at 13 fractional bits.
FixedYuvCoefficients Bt601() {
  FixedYuvCoefficients k;
  k.yOffset = 128;
  k.uvOffset = 1024;
  k.yCoeff = 9539;
  k.ubCoeff = 16525;
  k.ugCoeff = -3209;
  k.vgCoeff = -6660;
  k.vrCoeff = 13075;
  return k;
}

// One flat picture's pixel under the portable kernel.
std::vector<std::uint8_t> Flat(std::uint8_t y, std::uint8_t u, std::uint8_t v, const FixedYuvCoefficients& k) {
  const std::uint8_t luma[2] = {y, y};
  std::vector<std::uint8_t> out(8, 0xAA);
  I420ToBgrxFixedC({luma, 2, &u, 1, &v, 1}, out.data(), 8, 2, 1, k);
  return {out.begin(), out.begin() + 4};
}

TEST(FixedYuv, KnownAnswers) {
  const FixedYuvCoefficients k = Bt601();
  struct Case {
    std::uint8_t y, u, v;
    std::vector<std::uint8_t> bgrx;
  } cases[] = {
      {16, 128, 128, {0, 0, 0, 0}},         // studio black
      {235, 128, 128, {255, 255, 255, 0}},  // studio white
      // (8Y - 128) x 9539 >> 16: 125 gives 126, 126 gives 128.
      {125, 128, 128, {126, 126, 126, 0}},
      {126, 128, 128, {128, 128, 128, 0}},
      {0, 128, 128, {0, 0, 0, 0}},  // below black: clamped
      {255, 255, 255, {255, 124, 255, 0}},
      // Red from V alone, blue from U alone; green loses from both.
      {125, 128, 255, {126, 22, 255, 0}},
      {125, 255, 128, {255, 76, 126, 0}},
      {81, 90, 240, {0, 0, 253, 0}},  // the studio-range red
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "Y " << int(c.y) << " U " << int(c.u) << " V " << int(c.v));
    EXPECT_EQ(Flat(c.y, c.u, c.v, k), c.bgrx);
  }
}

TEST(FixedYuv, SumsSaturateBeforeTheyAreClamped) {
  // 8U - uvOffset and the green sum both leave 16 bits here: wrapped, they
  // would turn every channel of this white into black.
  FixedYuvCoefficients k;
  k.yOffset = -30000;
  k.uvOffset = -32768;
  k.yCoeff = k.ubCoeff = k.ugCoeff = k.vgCoeff = k.vrCoeff = 32767;
  const std::vector<std::uint8_t> expected{255, 255, 255, 0};
  EXPECT_EQ(Flat(255, 255, 255, k), expected);
}

// Shapes around the vector kernels' 32- and 64-pixel steps, odd sizes and one
// pixel.
struct Shape {
  int width, height;
};
const Shape kShapes[] = {{1, 1},  {2, 2},  {3, 5},   {31, 4},   {32, 2},   {33, 3},  {63, 7},
                         {64, 4}, {65, 6}, {100, 9}, {127, 2}, {129, 3}, {641, 5}, {720, 3}};

class FixedYuvKernels : public testing::TestWithParam<Shape> {};

TEST_P(FixedYuvKernels, VectorKernelsMatchThePortableOne) {
  using Kernel = void (*)(const PlanarYuv420&, std::uint8_t*, std::ptrdiff_t, int, int, const FixedYuvCoefficients&);
  std::vector<std::pair<const char*, Kernel>> kernels;
  if (CpuHasAvx2()) kernels.emplace_back("AVX2", I420ToBgrxFixedAvx2);
  if (CpuHasAvx512Bw()) kernels.emplace_back("AVX-512", I420ToBgrxFixedAvx512);
  if (CpuHasAvx512Vbmi()) kernels.emplace_back("AVX-512 VBMI", I420ToBgrxFixedAvx512Vbmi);
  if (kernels.empty()) GTEST_SKIP() << "no vector units";
  const auto [width, height] = GetParam();
  std::mt19937 rng(width * 131 + height);
  const int cw = (width + 1) / 2, ch = (height + 1) / 2;
  // Each plane ends at a guard page; the chroma rows are offset by one byte
  // so that nothing is aligned.
  test::GuardedBuffer y(std::size_t(width) * height), u(std::size_t(cw + 1) * ch), v(std::size_t(cw + 1) * ch);
  for (auto* b : {&y, &u, &v})
    for (std::size_t i = 0; i < b->size(); ++i) b->data()[i] = static_cast<std::uint8_t>(rng());
  const PlanarYuv420 src{y.data(), width, u.data() + 1, cw + 1, v.data() + 1, cw + 1};

  std::vector<FixedYuvCoefficients> sets{Bt601()};
  for (int i = 0; i < 3; ++i) {  // random terms, large enough to saturate
    FixedYuvCoefficients k;
    for (std::int16_t* c : {&k.yOffset, &k.uvOffset, &k.yCoeff, &k.ubCoeff, &k.ugCoeff, &k.vgCoeff, &k.vrCoeff})
      *c = static_cast<std::int16_t>(rng());
    sets.push_back(k);
  }
  for (const auto& [name, kernel] : kernels)
    for (const FixedYuvCoefficients& k : sets) {
      SCOPED_TRACE(testing::Message() << name << " " << width << "x" << height << " yCoeff " << k.yCoeff);
      // Bottom-up into an image that ends at a guard page, as the reader writes.
      test::FencedImage fast(width, height, 32), portable(width, height, 32);
      const std::ptrdiff_t stride = 4 * width;
      kernel(src, fast.image.bits + stride * (height - 1), -stride, width, height, k);
      I420ToBgrxFixedC(src, portable.image.bits + stride * (height - 1), -stride, width, height, k);
      ASSERT_EQ(0, std::memcmp(fast.image.bits, portable.image.bits, std::size_t(stride) * height));
      for (int i = 3; i < stride * height; i += 4) ASSERT_EQ(fast.image.bits[i], 0) << "fourth byte at " << i;
    }
}

TEST_P(FixedYuvKernels, RowsLandWhereTheStrideSays) {
  const auto [width, height] = GetParam();
  std::vector<std::uint8_t> y(std::size_t(width) * height), u(std::size_t((width + 1) / 2) * ((height + 1) / 2), 128);
  for (int r = 0; r < height; ++r)
    for (int x = 0; x < width; ++x) y[std::size_t(r) * width + x] = static_cast<std::uint8_t>(16 + r % 200);
  const PlanarYuv420 src{y.data(), width, u.data(), (width + 1) / 2, u.data(), (width + 1) / 2};
  // Rows 8 bytes apart beyond their pixels, with the gap left untouched.
  const int stride = 4 * width + 8;
  std::vector<std::uint8_t> out(std::size_t(stride) * height, 0xEE);
  I420ToBgrxFixed(src, out.data() + std::ptrdiff_t{stride} * (height - 1), -stride, width, height, Bt601());
  for (int r = 0; r < height; ++r) {
    const std::uint8_t* row = out.data() + std::size_t(stride) * (height - 1 - r);  // picture row r
    const std::vector<std::uint8_t> first(row, row + 4);
    EXPECT_EQ(first, Flat(static_cast<std::uint8_t>(16 + r % 200), 128, 128, Bt601())) << "row " << r;
    for (int i = 4 * width; i < stride; ++i) ASSERT_EQ(row[i], 0xEE) << "gap of row " << r;
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, FixedYuvKernels, testing::ValuesIn(kShapes), [](const auto& info) {
  return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
});

}  // namespace
}  // namespace kolvat
