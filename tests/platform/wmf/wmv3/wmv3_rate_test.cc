// Rate control: the stream keeps to the asked bit rate over a clip and the
// decoder's buffer (a leaky bucket drained at that rate, of the asked
// window) never overflows; key frames come at the asked spacing.
#include <gtest/gtest.h>

#include "platform/wmf/wmv3/wmv3_oracle.h"

namespace kolvat::test::wmv3 {
namespace {

struct RateCase {
  int width, height, bitsPerSecond, bufferMs, spacing, frames;
  Content content;
  bool feasible;  // false: even the coarsest coding is above the rate
};

TEST(Wmv3Rate, KeepsTheRateAndTheBufferWindow) {
  const RateCase cases[] = {
      {320, 240, 300000, 3000, 250, 250, Content::Moving, true},
      {176, 144, 100000, 1000, 50, 200, Content::Drift, true},
      {640, 480, 800000, 2000, 300, 100, Content::Drift, true},
      {176, 144, 200000, 2000, 100, 50, Content::Noise, false},
      {320, 240, 400000, 3000, 300, 60, Content::Cut, false},
  };
  const std::string dir = TempDir("wmv3-rate");
  for (const RateCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.bitsPerSecond) +
                 " bit/s content " + std::to_string(int(c.content)));
    kolvat::wmv3::EncoderSettings s;
    s.width = c.width;
    s.height = c.height;
    s.framesPerSecond = 25;
    s.bitsPerSecond = c.bitsPerSecond;
    s.bufferMilliseconds = c.bufferMs;
    s.keyFrameSpacing = c.spacing;
    const Coded coded = EncodeClip(s, c.content, c.frames);
    ASSERT_EQ(coded.frames.size(), std::size_t(c.frames));
    // What the rate makes of the pictures (coarser steps, dropped
    // coefficients, repeated pictures) is still what the decoder shows.
    const Decoded decoded = DecodeWithFfmpeg(
        WriteRcv(coded, c.width, c.height, dir + "/r" + std::to_string(&c - cases) + ".rcv"), c.width, c.height,
        coded.frames.size());
    EXPECT_EQ(decoded.messages, "");
    EXPECT_EQ(FirstMismatch(coded, decoded), -1);
    const double perFrame = c.bitsPerSecond / 25.0;
    const double bucket = c.bitsPerSecond * (c.bufferMs / 1000.0);
    double total = 0, level = 0, peak = 0;
    for (std::size_t i = 0; i < coded.frames.size(); ++i) {
      const double bits = double(coded.frames[i].size()) * 8;
      total += bits;
      // The bucket fills with each frame and drains at the rate.
      level = std::max(0.0, level + bits - perFrame);
      peak = std::max(peak, level);
      if (i % std::size_t(c.spacing) == 0) {
        EXPECT_TRUE(coded.keys[i]) << "frame " << i;
      }
    }
    const double seconds = c.frames / 25.0;
    const double rate = total / seconds;
    EXPECT_LE(peak, bucket);
    if (c.feasible) {
      EXPECT_LE(rate, c.bitsPerSecond * 1.05);
      EXPECT_GE(rate, c.bitsPerSecond * 0.5);  // and does not waste the rate either
    } else {
      // Held by the buffer: no more than the rate and what the bucket holds.
      EXPECT_LE(total, c.bitsPerSecond * seconds + bucket);
    }
  }
}

}  // namespace
}  // namespace kolvat::test::wmv3
