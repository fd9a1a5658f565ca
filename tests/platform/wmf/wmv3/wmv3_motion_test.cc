// The motion search's vector kernels against the plain ones: the same SAD
// for every half-pel case, rounding mode and clamped vector at the picture's
// edges, and the same answer to "below the cutoff or not". Blocks that end
// at the end of their buffer show any read past it under the sanitizers.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/wmf/wmv3/motion.h"

namespace kolvat::test::wmv3 {
namespace {

using kolvat::wmv3::Picture;
namespace reference = kolvat::wmv3::reference;

// Equal when the plain one is below the cutoff; both at least it otherwise.
void ExpectSameAnswer(int fast, int plain, int cutoff) {
  if (plain < cutoff)
    EXPECT_EQ(fast, plain);
  else
    EXPECT_GE(fast, cutoff);
}

TEST(Wmv3Motion, VectorSadsEqualThePlainOnes) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> byte(0, 255);
  for (const int size : {16, 48, 80}) {
    Picture ref;
    ref.Allocate(size, size, 32);
    for (auto* plane : {&ref.y, &ref.u, &ref.v})
      for (int y = 0; y < plane->height; ++y)
        for (int x = 0; x < plane->width; ++x) plane->Row(y)[x] = std::uint8_t(byte(random));
    ref.ExtendEdges();
    // The source block is the last 16 rows of its own buffer, 16 bytes wide.
    std::vector<std::uint8_t> source(16 * 16);
    for (std::uint8_t& b : source) b = std::uint8_t(byte(random));
    const int mbs = size / 16;
    for (int mby = 0; mby < mbs; ++mby)
      for (int mbx = 0; mbx < mbs; ++mbx)
        // Quarter-pel units in half-pel steps, reaching past the clamps.
        for (int my = -96; my <= 96; my += 6)
          for (int mx = -96; mx <= 96; mx += 10)
            for (const bool rnd : {false, true}) {
              SCOPED_TRACE(testing::Message() << size << " mb " << mbx << "," << mby << " mv " << mx << ","
                                              << my << " rnd " << rnd);
              const int plain = reference::PredictionSad(ref, mbx, mby, mx, my, rnd, source.data(), 16, 1 << 30);
              ASSERT_EQ(kolvat::wmv3::PredictionSad(ref, mbx, mby, mx, my, rnd, source.data(), 16, 1 << 30), plain);
              for (const int cutoff : {0, plain / 2, plain, plain + 1})
                ExpectSameAnswer(kolvat::wmv3::PredictionSad(ref, mbx, mby, mx, my, rnd, source.data(), 16, cutoff),
                                 reference::PredictionSad(ref, mbx, mby, mx, my, rnd, source.data(), 16, cutoff),
                                 cutoff);
            }
  }
  // Whole-sample blocks with strides, the second ending its buffer.
  std::vector<std::uint8_t> a(40 * 15 + 16), b(23 * 15 + 16);
  for (int round = 0; round < 50; ++round) {
    for (std::uint8_t& v : a) v = std::uint8_t(byte(random));
    for (std::uint8_t& v : b) v = std::uint8_t(round % 5 == 0 ? 255 - (v & 1) : byte(random));
    const int plain = reference::Sad16(a.data(), 40, b.data(), 23, 1 << 30);
    ASSERT_EQ(kolvat::wmv3::Sad16(a.data(), 40, b.data(), 23, 1 << 30), plain);
    for (const int cutoff : {1, plain / 3, plain})
      ExpectSameAnswer(kolvat::wmv3::Sad16(a.data(), 40, b.data(), 23, cutoff),
                       reference::Sad16(a.data(), 40, b.data(), 23, cutoff), cutoff);
  }
}

}  // namespace
}  // namespace kolvat::test::wmv3
