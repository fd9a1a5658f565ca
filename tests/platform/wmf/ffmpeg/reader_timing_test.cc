// Sample times where ASF is awkward: variable frame rates, and live
// captures whose header does not know the duration.
#include <fstream>

#include <gtest/gtest.h>

#include "platform/reader_test_util.h"

namespace kolvat::test {
namespace {

TEST(ReaderTiming, VariableFrameRateFollowsThePackets) {
  const std::string path = FixturePath("reader-vfr.wmv");
  ComPtr<IWMSyncReader> r;
  ASSERT_EQ(OpenReader(path, &r), S_OK);
  // The file declares no frame duration.
  EXPECT_EQ(OutputType(r.Get(), 0).FormatAs<VIDEOINFOHEADER>()->AvgTimePerFrame, 0);
  const std::vector<TakenSample> frames = TakeAll(r.Get(), 1);
  ASSERT_GT(frames.size(), 40u);
  for (std::size_t k = 0; k < frames.size(); ++k) {
    // Frame k at 40 ms steps, 20 ms later after every tenth frame.
    EXPECT_EQ(frames[k].time, (k * 40 + (k / 10) * 20) * 10000) << k;
    EXPECT_GT(frames[k].duration, 0u);
  }
  const std::vector<BYTE> ref = FfmpegVideo(path, TempDir("reader-vfr"));
  const std::size_t frameBytes = 160 * 3 * 120;
  ASSERT_EQ(ref.size(), frames.size() * frameBytes);
  for (std::size_t k = 0; k < frames.size(); ++k)
    EXPECT_TRUE(std::equal(frames[k].bytes.begin(), frames[k].bytes.end(), ref.begin() + k * frameBytes)) << k;
  // Positioning between the late frames lands on the one showing.
  ASSERT_EQ(r->SetRange(4100000, 0), S_OK);  // 410 ms: frame 9 (360 ms) shows until frame 10 (420 ms)
  TakenSample s;
  ASSERT_TRUE(Take(r.Get(), 1, &s));
  EXPECT_EQ(s.time, 3600000u);
}

TEST(ReaderTiming, LiveCaptureDurationComesFromTheLastSample) {
  // The same file marked as a broadcast, its play duration unknown.
  std::vector<BYTE> bytes = ReadFileBytes(FixturePath("reader-av25.wmv"));
  const BYTE fileProperties[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                   0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
  auto at = std::search(bytes.begin(), bytes.begin() + 4096, std::begin(fileProperties), std::end(fileProperties));
  ASSERT_NE(at, bytes.begin() + 4096);
  const std::size_t body = static_cast<std::size_t>(at - bytes.begin()) + 24;
  std::fill(bytes.begin() + body + 40, bytes.begin() + body + 48, 0);  // play duration
  bytes[body + 64] |= 1;                                             // broadcast flag
  const std::string path = TempDir("reader-live") + "/live.wmv";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

  ComPtr<IWMSyncReader> r;
  ASSERT_EQ(OpenReader(path, &r), S_OK);
  ComPtr<IWMHeaderInfo> info = r.As<IWMHeaderInfo>();
  WORD stream = 0, length = 8;
  WMT_ATTR_DATATYPE type;
  QWORD duration = 0;
  ASSERT_EQ(info->GetAttributeByName(&stream, u"Duration", &type, reinterpret_cast<BYTE*>(&duration), &length), S_OK);
  SelectOnly(r.Get(), 1);
  const std::vector<TakenSample> frames = TakeAll(r.Get(), 1);
  ASSERT_EQ(frames.size(), 75u);
  const QWORD end = frames.back().time + frames.back().duration;
  EXPECT_NEAR(static_cast<double>(duration), static_cast<double>(end), 1000000.0);
  EXPECT_GT(duration, 29000000u);
}

}  // namespace
}  // namespace kolvat::test
