// Decoded samples equal the ffmpeg command's decode of the same file, with
// times on the file's clock.
#include <gtest/gtest.h>

#include "platform/reader_test_util.h"
#include "support/file_clock.h"

namespace kolvat::test {
namespace {

// Runs tables of fixture files through the synchronous reader and checks the output format, the
// timing and the bytes of one stream at a time. Each case opens its own reader, selects the
// stream, reads the output type and then drains the stream. Video is compared picture by picture
// once the row padding is removed, because the reference has none. Audio blocks are joined and
// compared as a whole.
struct VideoCase {
  const char* file;
  int width, height;
  LONGLONG frame;  // 100-ns units
};

TEST(ReaderDecode, VideoFramesEqualFfmpegBgr24) {
  // The frame time is 10,000,000 divided by the rate and rounded: 400000 at 25 frames a second,
  // 666667 at 15, 333333 at 30 and 1000000 at 10.
  const VideoCase cases[] = {
      {"reader-av25.wmv", 320, 240, 400000},
      {"reader-wmv1-15.wmv", 176, 144, 666667},
      {"reader-odd30.wmv", 322, 240, 333333},
      {"reader-vga25.wmv", 640, 480, 400000},
      // full-range samples (the scaler's JPEG-range formats)
      {"jpeg-range-176x144.wmv", 176, 144, 1000000},
      {"jpeg-range-322x242.wmv", 322, 242, 1000000},
  };
  const std::string dir = TempDir("reader-video");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = FixturePath(c.file);
    ComPtr<IWMSyncReader> r;
    ASSERT_EQ(OpenReader(path, &r), S_OK);
    SelectOnly(r.Get(), 1);
    MediaTypeBuffer type = OutputType(r.Get(), 0);
    const auto* vih = type.FormatAs<VIDEOINFOHEADER>();
    ASSERT_NE(vih, nullptr);
    EXPECT_EQ(vih->AvgTimePerFrame, c.frame);
    EXPECT_EQ(vih->bmiHeader.biWidth, c.width);
    EXPECT_EQ(vih->bmiHeader.biHeight, c.height);
    EXPECT_EQ(vih->bmiHeader.biBitCount, 24);
    // Rows are padded to a multiple of four bytes. A width of 322 gives 966 bytes, padded to 968,
    // while 320 gives 960 and needs no padding.
    const DWORD stride = (c.width * 3 + 3) & ~3;
    EXPECT_EQ(vih->bmiHeader.biSizeImage, stride * c.height);

    const std::vector<TakenSample> frames = TakeAll(r.Get(), 1);
    const std::vector<BYTE> ref = FfmpegVideo(path, dir);
    const std::size_t frameBytes = static_cast<std::size_t>(c.width) * 3 * c.height;
    // Must hold before the loop, which uses the frame index to find its place in the reference.
    ASSERT_EQ(frames.size(), ref.size() / frameBytes);
    for (std::size_t k = 0; k < frames.size(); ++k) {
      SCOPED_TRACE(k);
      ASSERT_EQ(frames[k].bytes.size(), vih->bmiHeader.biSizeImage);
      const std::vector<BYTE> rows = Unpad(frames[k].bytes, c.width, c.height);
      // Stops the whole test at the first picture that differs, so the cases after it do not run.
      ASSERT_TRUE(std::equal(rows.begin(), rows.end(), ref.begin() + k * frameBytes));
      // Constant rate: frame k at k frame times, to the millisecond ASF keeps.
      EXPECT_NEAR(static_cast<double>(frames[k].time), static_cast<double>(k * c.frame), 5000.0);
      EXPECT_EQ(frames[k].duration, static_cast<QWORD>(c.frame));
      EXPECT_EQ(frames[k].stream, 1);
      EXPECT_EQ(frames[k].output, 0u);
    }
    EXPECT_EQ(frames.front().time, 0u);
    EXPECT_TRUE(frames.front().flags & WM_SF_CLEANPOINT);
  }
}

TEST(ReaderDecode, AudioEqualsFfmpegS16) {
  struct AudioCase {
    const char* file;
    WORD stream;
    DWORD output;
    int rate, channels;
  };
  // Stream numbers start at 1 and outputs at 0, so sound is stream 2 and output 1 beside a picture
  // but stream 1 and output 0 on its own.
  const AudioCase cases[] = {
      {"reader-av25.wmv", 2, 1, 44100, 2},
      {"reader-wmv1-15.wmv", 2, 1, 22050, 1},
      {"reader-audio.wma", 1, 0, 44100, 2},
  };
  const std::string dir = TempDir("reader-audio");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = FixturePath(c.file);
    ComPtr<IWMSyncReader> r;
    ASSERT_EQ(OpenReader(path, &r), S_OK);
    SelectOnly(r.Get(), c.stream);
    MediaTypeBuffer type = OutputType(r.Get(), c.output);
    const auto* wf = type.FormatAs<WAVEFORMATEX>();
    ASSERT_NE(wf, nullptr);
    EXPECT_EQ(wf->wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(wf->wBitsPerSample, 16);
    EXPECT_EQ(static_cast<int>(wf->nSamplesPerSec), c.rate);
    EXPECT_EQ(wf->nChannels, c.channels);
    EXPECT_EQ(wf->nBlockAlign, 2 * c.channels);

    std::vector<BYTE> pcm;
    QWORD expected = 0;  // in samples
    for (const TakenSample& s : TakeAll(r.Get(), c.stream)) {
      // Blocks follow each other without gaps on a clock counting samples.
      EXPECT_NEAR(static_cast<double>(s.time), expected * 1e7 / c.rate, 1.0);
      // Counts one sample for all channels together. A stereo block of 8192 bytes adds 2048, so at
      // 44100 Hz the next block is due at about 464399. Working from the running total keeps
      // rounding errors from adding up.
      expected += s.bytes.size() / wf->nBlockAlign;
      pcm.insert(pcm.end(), s.bytes.begin(), s.bytes.end());
    }
    const std::vector<BYTE> ref = OnFileClock(FfmpegAudio(path, dir), path, c.rate, c.channels, 2);
    ASSERT_FALSE(ref.empty());
    // Compared apart from the content so that a difference in length shows both sizes, where the
    // next check reports just true or false.
    EXPECT_EQ(pcm.size(), ref.size());
    EXPECT_TRUE(pcm == ref);
  }
}

}  // namespace
}  // namespace kolvat::test
