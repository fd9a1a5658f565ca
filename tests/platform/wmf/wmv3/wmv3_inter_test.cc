// P pictures against FFmpeg's decoder: long runs of P pictures do not drift
// (every frame equals the encoder's reconstruction byte for byte), over key
// frame spacings, contents, sizes and quantisers.
#include <gtest/gtest.h>

#include <set>

#include "platform/wmf/wmv3/wmv3_oracle.h"

namespace kolvat::test::wmv3 {
namespace {

struct InterCase {
  int width, height, quantizer, frames, spacing;
  Content content;
};

void ExpectDecoderAgrees(const InterCase& c, const std::string& dir, bool sceneCuts = true) {
  SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " q" + std::to_string(c.quantizer) +
               " frames " + std::to_string(c.frames) + " spacing " + std::to_string(c.spacing) + " content " +
               std::to_string(int(c.content)));
  kolvat::wmv3::EncoderSettings s;
  s.width = c.width;
  s.height = c.height;
  s.quantizer = c.quantizer;
  s.keyFrameSpacing = c.spacing;
  s.sceneCuts = sceneCuts;
  const Coded coded = EncodeClip(s, c.content, c.frames);
  ASSERT_EQ(coded.frames.size(), std::size_t(c.frames));
  const std::string rcv = WriteRcv(coded, c.width, c.height,
                                   dir + "/p" + std::to_string(c.width) + "x" + std::to_string(c.height) + "q" +
                                       std::to_string(c.quantizer) + "n" + std::to_string(c.frames) + ".rcv");
  const Decoded decoded = DecodeWithFfmpeg(rcv, c.width, c.height, coded.frames.size());
  EXPECT_EQ(decoded.messages, "");
  EXPECT_EQ(decoded.frames.size(), coded.frames.size());
  EXPECT_EQ(FirstMismatch(coded, decoded), -1);
  // Key frames where the spacing asks for them, and P pictures between.
  for (int n = 0; n < c.frames; ++n) {
    if (n % c.spacing == 0) {
      EXPECT_TRUE(coded.keys[std::size_t(n)]) << "frame " << n;
    }
  }
  if (c.spacing > 1 && c.content != Content::Noise) {
    EXPECT_FALSE(coded.keys[1]);
  }
}

TEST(Wmv3Inter, LongRunsOfPPicturesDoNotDrift) {
  const InterCase cases[] = {
      {176, 144, 6, 600, 300, Content::Moving}, {64, 48, 3, 120, 120, Content::Moving},
      {16, 16, 10, 40, 40, Content::Moving},    {33, 17, 14, 30, 7, Content::Moving},
      {320, 240, 20, 60, 1, Content::Moving},   {100, 75, 2, 30, 30, Content::Noise},
      {720, 480, 9, 20, 20, Content::Moving},   {1920, 1080, 12, 6, 6, Content::Moving},
      {48, 32, 31, 50, 50, Content::Flat},     {160, 96, 4, 40, 40, Content::Drift},
      {208, 112, 14, 40, 40, Content::Drift},
  };
  const std::string dir = TempDir("wmv3-inter");
  for (const InterCase& c : cases) ExpectDecoderAgrees(c, dir);
}

// Each picture codes its coefficients with the table that was cheapest for
// the last one of its kind: over contents and quantisers every table turns
// up, in P pictures and for the luma and chroma of key pictures, and the
// decoder agrees with every one.
TEST(Wmv3Inter, EveryAcTableDecodes) {
  const InterCase cases[] = {
      {96, 64, 3, 12, 4, Content::Noise},  {96, 64, 12, 12, 4, Content::Moving},
      {96, 64, 26, 12, 4, Content::Drift}, {96, 64, 6, 12, 4, Content::Drift},
      {96, 64, 20, 12, 4, Content::Cut},    {96, 64, 2, 3, 1, Content::Moving},
      {96, 64, 9, 3, 1, Content::Moving},  {96, 64, 16, 3, 1, Content::Drift},
      {96, 64, 31, 3, 1, Content::Moving}, {96, 64, 9, 3, 1, Content::Noise},
  };
  std::set<int> inter, keyLuma, keyChroma;
  const std::string dir = TempDir("wmv3-tables");
  for (const InterCase& c : cases) {
    kolvat::wmv3::EncoderSettings s;
    s.width = c.width;
    s.height = c.height;
    s.quantizer = c.quantizer;
    s.keyFrameSpacing = c.spacing;
    s.sceneCuts = false;
    const Coded coded = EncodeClip(s, c.content, c.frames);
    for (std::size_t n = 0; n < coded.keys.size(); ++n) {
      if (coded.keys[n]) {
        keyLuma.insert(coded.acTables[n][0]);
        keyChroma.insert(coded.acTables[n][1]);
      } else {
        inter.insert(coded.acTables[n][0]);
      }
    }
    ExpectDecoderAgrees(c, dir, false);
  }
  const std::set<int> all = {0, 1, 2};
  EXPECT_EQ(inter, all);
  EXPECT_EQ(keyLuma, all);
  EXPECT_EQ(keyChroma, all);
}

TEST(Wmv3Inter, SceneCutsBecomeKeyFrames) {
  kolvat::wmv3::EncoderSettings s;
  s.width = 96;
  s.height = 64;
  s.quantizer = 6;
  s.keyFrameSpacing = 300;
  const Coded coded = EncodeClip(s, Content::Cut, 21);
  // The picture changes whole every 7 frames.
  for (int n = 1; n < 21; ++n) EXPECT_EQ(coded.keys[std::size_t(n)], n % 7 == 0) << "frame " << n;
  ExpectDecoderAgrees({96, 64, 6, 21, 300, Content::Cut}, TempDir("wmv3-cut"));
}

TEST(Wmv3Inter, StillPicturesCostAlmostNothing) {
  kolvat::wmv3::EncoderSettings s;
  s.width = 320;
  s.height = 240;
  s.quantizer = 5;
  const Coded coded = EncodeClip(s, Content::Still, 3);
  // Nothing moves: every macroblock is skipped, the bitplane takes a few bits.
  EXPECT_LT(coded.frames[1].size(), 16u);
  EXPECT_LT(coded.frames[2].size(), 16u);
}

}  // namespace
}  // namespace kolvat::test::wmv3
