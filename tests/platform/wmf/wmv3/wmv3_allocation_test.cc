// The encoder allocates nothing per frame once the first key frame is out:
// counted with a replacement operator new over I, P and re-coded pictures
// (a rate too low for the content), scene cuts included.
#include <gtest/gtest.h>

#include "platform/wmf/wmv3/wmv3_oracle.h"
#include "support/counting_new.h"

namespace kolvat::test::wmv3 {
namespace {

TEST(Wmv3Allocations, NoneAfterTheFirstKeyFrame) {
  struct Case {
    Content content;
    int bitsPerSecond;
  } cases[] = {{Content::Moving, 0}, {Content::Cut, 300000}, {Content::Noise, 100000}, {Content::Drift, 200000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.content));
    kolvat::wmv3::EncoderSettings s;
    s.width = 176;
    s.height = 144;
    s.bitsPerSecond = c.bitsPerSecond;
    s.bufferMilliseconds = 1000;
    s.keyFrameSpacing = 10;
    kolvat::wmv3::Encoder encoder;
    ASSERT_TRUE(encoder.Open(s));
    std::vector<Yuv> frames;
    for (int n = 0; n < 30; ++n) frames.push_back(MakeFrame(c.content, s.width, s.height, n));
    auto encode = [&](const Yuv& f) {
      return encoder.Encode(f.y.data(), f.width, f.u.data(), f.ChromaWidth(), f.v.data(), f.ChromaWidth(), false);
    };
    ASSERT_TRUE(encode(frames[0]).keyFrame);
    allocations = 0;
    counting = true;
    std::size_t bytes = 0;
    for (int n = 1; n < 30; ++n) bytes += encode(frames[std::size_t(n)]).data.size();
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_GT(bytes, 0u);
  }
}

}  // namespace
}  // namespace kolvat::test::wmv3
