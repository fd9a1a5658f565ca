// ReadAudio over real WMA audio (made by the ffmpeg command): the samples
// equal ffmpeg's own 16-bit decode of the same file.
#include "mediafile/audio_helpers.h"
#include "support/file_clock.h"

namespace kolvat::test {
namespace {

// Base names without an extension: OpenFixture and Reference add .wmv for kAv and .wma for any
// other name, and Reference loads the expected samples from the same name with .s16.
const std::string kAv = "tone-av-25fps";          // 25 fps video, 44.1 kHz stereo
const std::string kAudioOnly = "tone-audio-only";  // the same tone alone

class AudioFileTest : public ::testing::Test {
 protected:
  // Clears the thread's COM error object, so a description read later in a test comes from that
  // test's own calls.
  void SetUp() override { SetErrorInfo(0, nullptr); }
  // Uses EXPECT because gtest's ASSERT macros need a function that returns void. After a failed
  // open the caller still gets the object, with the failure recorded.
  ComPtr<WMVFile> OpenFixture(const std::string& name) {
    ComPtr<WMVFile> f = NewWMVFile(DefaultRuntime());
    EXPECT_TRUE(f);
    if (f) {
      EXPECT_EQ(OpenPath(f.Get(), FixturePath(name + (name == kAv ? ".wmv" : ".wma"))), S_OK);
    }
    return f;
  }
  // ffmpeg's decode on the file's clock.
  static std::vector<std::int16_t> Reference(const std::string& name) {
    const std::string file = FixturePath(name + (name == kAv ? ".wmv" : ".wma"));
    // The result is interleaved stereo, so frame n starts at value 2 * n. The slices and size
    // checks below rely on this factor of two.
    return OnFileClock(LoadS16(FixturePath(name + ".s16")), file, 44100, 2);
  }
};

TEST_F(AudioFileTest, WholeFileEqualsTheFfmpegDecode) {
  for (const std::string& name : {kAv, kAudioOnly}) {
    SCOPED_TRACE(name);
    ComPtr<WMVFile> f = OpenFixture(name);
    std::vector<std::int16_t> all;
    for (;;) {
      // Counts are in frames and sizes in values: 4410 frames fill at most 8820 values. The last
      // block may be shorter, and an empty one ends the loop.
      std::vector<std::int16_t> block = Read(f.Get(), 4410);
      if (block.empty()) break;
      EXPECT_LE(block.size(), 2u * 4410);
      all.insert(all.end(), block.begin(), block.end());
    }
    const std::vector<std::int16_t> ref = Reference(name);
    // Requires more than five seconds of reference sound, so an empty or truncated reference
    // cannot match an equally short read.
    ASSERT_GT(ref.size(), 2u * 44100 * 5);
    EXPECT_EQ(all.size(), ref.size());
    EXPECT_TRUE(all == ref);
    EXPECT_EQ(Prop(f.Get(), &WMVFile::get_audioCurrentSample), static_cast<LONG>(ref.size() / 2));
    // Multiplying before dividing keeps the milliseconds in integer arithmetic; dividing by 44100
    // first would leave whole seconds.
    EXPECT_EQ(Prop(f.Get(), &WMVFile::get_audioCurrentTime), static_cast<LONG>(ref.size() / 2 * 1000 / 44100));
  }
}

TEST_F(AudioFileTest, TwoReadsOfAThousandAreContiguous) {
  ComPtr<WMVFile> f = OpenFixture(kAv);
  const std::vector<std::int16_t> ref = Reference(kAv);
  EXPECT_EQ(Read(f.Get(), 1000), Slice(ref, 0, 2000));
  // The first 1000 frames took values 0 to 1999, so the second read must start at value 2000 with
  // no gap or overlap.
  EXPECT_EQ(Read(f.Get(), 1000), Slice(ref, 2000, 2000));
  EXPECT_EQ(Prop(f.Get(), &WMVFile::get_audioCurrentSample), 2000);
}

TEST_F(AudioFileTest, ZeroCountGivesTheNextDecodedBufferEvenWithFramesPending) {
  const std::vector<std::int16_t> ref = Reference(kAv);
  // The first buffer as the runtime decodes it.
  const size_t first = Read(OpenFixture(kAv).Get(), 0).size();
  // Buffer 1 must hold more than one frame. Otherwise the one-frame read would leave nothing
  // pending, and the later count of first / 2 - 1 would be 0, which asks for a whole buffer
  // instead.
  ASSERT_GT(first, 2u);

  ComPtr<WMVFile> f = OpenFixture(kAv);
  EXPECT_EQ(Read(f.Get(), 1), Slice(ref, 0, 2));  // the rest of buffer 1 is pending
  const std::vector<std::int16_t> second = Read(f.Get(), 0);
  ASSERT_FALSE(second.empty());
  // Buffer 2 starts at value `first`, so the zero-count read has passed over the pending frames of
  // buffer 1.
  EXPECT_EQ(second, Slice(ref, first, second.size()));
  // The skipped frames are still there. If buffer 1 had 4096 values, this would ask for 2047
  // frames and expect the 4094 values from value 2 on.
  EXPECT_EQ(Read(f.Get(), static_cast<LONG>(first / 2 - 1)), Slice(ref, 2, first - 2));
  EXPECT_EQ(Prop(f.Get(), &WMVFile::get_audioCurrentSample), static_cast<LONG>((first + second.size()) / 2));
}

TEST_F(AudioFileTest, EndOfFileGivesTheRemainderThenEmptyArrays) {
  ComPtr<WMVFile> f = OpenFixture(kAudioOnly);
  const std::vector<std::int16_t> ref = Reference(kAudioOnly);
  const LONG total = static_cast<LONG>(ref.size() / 2);
  // Stops 1000 frames before the end, so the next request for 5000 can be met only in part, with
  // 2000 values.
  EXPECT_EQ(Read(f.Get(), total - 1000).size(), ref.size() - 2000);
  EXPECT_EQ(Read(f.Get(), 5000), Slice(ref, ref.size() - 2000, 2000));
  EXPECT_TRUE(Read(f.Get(), 5000).empty());
  EXPECT_TRUE(Read(f.Get(), 0).empty());
  EXPECT_EQ(Prop(f.Get(), &WMVFile::get_audioCurrentSample), total);
}

TEST_F(AudioFileTest, HalfRateMonoArraysAfterSetAudioArrayFormat) {
  ComPtr<WMVFile> f = OpenFixture(kAv);
  ASSERT_EQ(f->SetAudioArrayFormat(22050, 1), S_OK);
  const size_t fileFrames = Reference(kAv).size() / 2;
  size_t handedOut = 0;
  LONG reads = 0;
  for (;;) {
    const std::vector<std::int16_t> block = Read(f.Get(), 4410);
    if (block.empty()) break;
    ++reads;
    // The position counts file frames even when the arrays are converted. A short last block
    // breaks this equality, so its size is not held to 2205.
    if (Prop(f.Get(), &WMVFile::get_audioCurrentSample) == reads * 4410) {
      // A whole block: about half as many frames, one sample each.
      EXPECT_NEAR(static_cast<double>(block.size()), 2205.0, 64.0) << "read " << reads;
    }
    handedOut += block.size();
  }
  EXPECT_EQ(Prop(f.Get(), &WMVFile::get_audioCurrentSample), static_cast<LONG>(fileFrames));
  // One mono value is expected for every two file frames. The tolerance is 1% of the file's
  // frames, or 2% of the expected total.
  EXPECT_NEAR(static_cast<double>(handedOut), fileFrames / 2.0, fileFrames * 0.01);
}

TEST_F(AudioFileTest, ArrayFormatAfterVideoFailsAfterAudioAloneSucceeds) {
  ComPtr<WMVFile> f = OpenFixture(kAv);
  ReadFrame(f.Get());
  EXPECT_EQ(f->SetAudioArrayFormat(22050, 1), HrFromBits(0x80040307));
  EXPECT_EQ(TakeDescription(), u"Invalid operation.");

  ComPtr<WMVFile> g = OpenFixture(kAv);
  // Reading sound does not lock the array format; in the first half of the test, reading a picture
  // did.
  Read(g.Get(), 1000);
  EXPECT_EQ(g->SetAudioArrayFormat(22050, 1), S_OK);
}

TEST_F(AudioFileTest, PacingHandsOutTheAudioOfTheVideoRead) {
  const std::vector<std::int16_t> ref = Reference(kAv);
  {
    SCOPED_TRACE("InterleavingRate 1");
    ComPtr<WMVFile> f = OpenFixture(kAv);
    ASSERT_EQ(f->put_InterleavingRate(1), S_OK);
    for (int k = 0; k < 3; ++k) {
      ReadFrame(f.Get());
      // With pacing on, the count of 1 is not what decides the size. One picture at 25 fps lasts
      // 44100 / 25 = 1764 frames, so read k starts at value 2 * 1764 * k.
      EXPECT_EQ(Read(f.Get(), 1), Slice(ref, 2 * 1764 * k, 2 * 1764));
    }
  }
  {
    SCOPED_TRACE("InterleavingRate 5");
    ComPtr<WMVFile> f = OpenFixture(kAv);
    ASSERT_EQ(f->put_InterleavingRate(5), S_OK);
    // Five pictures' worth, 5 * 1764 = 8820 frames, comes out before any picture has been read.
    EXPECT_EQ(Read(f.Get(), 1), Slice(ref, 0, 2 * 8820));
    for (int k = 0; k < 5; ++k) ReadFrame(f.Get());
    // Array frame 5 reached: the block up to the end of frame 10.
    EXPECT_EQ(Read(f.Get(), 1), Slice(ref, 2 * 8820, 2 * 8820));
  }
}

}  // namespace
}  // namespace kolvat::test
