// All-intra pictures against FFmpeg's decoder: every frame decodes without a
// message and equals the encoder's reconstruction, over sizes (macroblock
// multiples and not, up to 1920x1080), contents and the whole quantiser
// range (the finest steps carry extra DC bits and short escape fields).
#include <gtest/gtest.h>

#include "platform/wmf/wmv3/wmv3_oracle.h"

namespace kolvat::test::wmv3 {
namespace {

struct IntraCase {
  int width, height, quantizer, frames;
  Content content;
};

TEST(Wmv3Intra, FfmpegDecodesWhatTheEncoderReconstructs) {
  const IntraCase cases[] = {
      {16, 16, 4, 3, Content::Moving},    {16, 16, 1, 2, Content::Noise},
      {32, 48, 2, 2, Content::Noise},     {33, 17, 3, 2, Content::Moving},
      {176, 144, 8, 3, Content::Moving},  {100, 75, 12, 2, Content::Noise},
      {320, 240, 31, 2, Content::Moving}, {64, 64, 20, 2, Content::Flat},
      {50, 30, 7, 2, Content::Flat},      {720, 480, 5, 2, Content::Noise},
      {1920, 1080, 6, 2, Content::Moving},
  };
  const std::string dir = TempDir("wmv3-intra");
  for (const IntraCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " q" +
                 std::to_string(c.quantizer) + " content " + std::to_string(int(c.content)));
    kolvat::wmv3::EncoderSettings s;
    s.width = c.width;
    s.height = c.height;
    s.quantizer = c.quantizer;
    s.keyFrameSpacing = 1;
    const Coded coded = EncodeClip(s, c.content, c.frames);
    ASSERT_EQ(coded.frames.size(), std::size_t(c.frames));
    const std::string rcv = WriteRcv(coded, c.width, c.height,
                                     dir + "/i" + std::to_string(c.width) + "x" + std::to_string(c.height) +
                                         "q" + std::to_string(c.quantizer) + ".rcv");
    const Decoded decoded = DecodeWithFfmpeg(rcv, c.width, c.height, coded.frames.size());
    EXPECT_EQ(decoded.messages, "");
    EXPECT_EQ(decoded.frames.size(), coded.frames.size());
    EXPECT_EQ(FirstMismatch(coded, decoded), -1);
    // The quantiser is honoured: fine steps give a close picture.
    if (c.quantizer <= 4 && !coded.reconstructions.empty()) {
      const Yuv src = MakeFrame(c.content, c.width, c.height, 0);
      EXPECT_GT(Psnr(src.y, coded.reconstructions[0].y), 38.0);
    }
  }
}

TEST(Wmv3Intra, RejectsSettingsOutOfRange) {
  kolvat::wmv3::Encoder encoder;
  const kolvat::wmv3::EncoderSettings bad[] = {
      {0, 16}, {16, 0}, {4096, 16}, {16, 16, 0}, {16, 16, 25, -1}, {16, 16, 25, 0, 3000, 0}, {16, 16, 25, 0, 3000, 1, 0},
      {16, 16, 25, 0, 3000, 1, 32}};
  for (const auto& s : bad) EXPECT_FALSE(encoder.Open(s));
}

}  // namespace
}  // namespace kolvat::test::wmv3
