// Files from the writer read back through our own reader: every frame, the
// declared frame duration, the pictures close to what was written, and the
// sound as long as what was written.
#include "platform/reader_test_util.h"
#include "platform/writer_helpers.h"

namespace kolvat::test {
namespace {

// PSNR between two bottom-up BGR24 pictures with rows padded to 4 bytes.
double Psnr(const std::vector<BYTE>& a, const std::vector<BYTE>& b, int w, int h) {
  // Only picture bytes are compared: a width of 5 has 15 of them in a 16-byte row, and the padding
  // byte must not affect the score.
  const std::size_t row = std::size_t(w) * 3, stride = PaddedStride(w);
  // A picture shorter than its size demands scores 0, which fails the caller's limit instead of
  // reading past the end.
  if (a.size() < stride * h || b.size() < stride * h) return 0;
  double se = 0;
  for (int y = 0; y < h; ++y)
    for (std::size_t x = 0; x < row; ++x) {
      double d = double(a[y * stride + x]) - b[y * stride + x];
      se += d * d;
    }
  // The mean is taken over picture bytes alone. A mean squared error of about 65 gives 30 dB, the
  // lowest score the test accepts; identical pictures get 99, since their zero error cannot be
  // divided by.
  double mse = se / (row * h);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The name labels the case in the test's name, in its output folder and in failure messages, so it
// must be unique and use only letters, digits and underscores.
struct Case {
  const char* name;
  GUID subtype;
  int width, height, fps;
  bool audio;
};

// GoogleTest finds this by argument type and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class WriterReadback : public ::testing::TestWithParam<Case> {};

TEST_P(WriterReadback, OurReaderSeesWhatWasWritten) {
  const Case& c = GetParam();
  const int seconds = 5, frames = c.fps * seconds;
  std::vector<FakeStream> streams{FakeVideoStream(c.subtype, c.width, c.height, c.fps, 1000000)};
  if (c.audio) {
    streams.push_back(FakeAudioStream(44100, 2, 128000));
    // Stream numbers start at 1 while writer inputs start at 0: the sound is written to input 1
    // and read back as stream 2.
    streams.back().number = 2;
  }
  auto writer = NewWriter();
  ASSERT_EQ(writer->SetProfile(MakeFakeProfile(streams).Get()), S_OK);
  const std::string path = kolvat::test::TempDir(std::string("writer-readback-") + c.name) + "/out.wmv";
  ASSERT_EQ(writer->SetOutputFilename(U16(path).c_str()), S_OK);
  ASSERT_EQ(writer->BeginWriting(), S_OK);
  const std::size_t stride = PaddedStride(c.width);
  for (int n = 0; n < frames; ++n) {
    // As WMVFile stamps them: whole milliseconds.
    const QWORD t = QWORD(n) * 1000 / c.fps * 10000;
    auto image = PatternFrame(c.width, c.height, n, stride);
    ASSERT_EQ(WriteBytes(writer.Get(), 0, t, image.data(), image.size()), S_OK);
    if (c.audio) {
      // At 25 frames a second each picture brings 44100 / 25 = 1764 sample frames of sound.
      auto pcm = Tone(44100, 2, 44100 / c.fps);
      ASSERT_EQ(WriteBytes(writer.Get(), 1, QWORD(n) * 10000000 / c.fps, pcm.data(), pcm.size() * 2), S_OK);
    }
  }
  ASSERT_EQ(writer->EndWriting(), S_OK);

  ComPtr<IWMSyncReader> reader;
  ASSERT_EQ(OpenReader(path, &reader), S_OK);
  SelectOnly(reader.Get(), 1);
  MediaTypeBuffer type = OutputType(reader.Get(), 0);
  const auto* vih = type.FormatAs<VIDEOINFOHEADER>();
  ASSERT_NE(vih, nullptr);
  // The declared duration must come from the profile's rate, not from the rounded stamps: at 30
  // frames a second it is 333333, while the stamps lie 330000 or 340000 apart.
  EXPECT_EQ(vih->AvgTimePerFrame, std::llround(1e7 / c.fps));
  EXPECT_EQ(vih->bmiHeader.biWidth, c.width);
  EXPECT_EQ(vih->bmiHeader.biHeight, c.height);
  const auto video = TakeAll(reader.Get(), 1);
  // Must stop the test on a mismatch, because the loop below indexes the samples by frame number.
  ASSERT_EQ(video.size(), std::size_t(frames));
  // Keeps the lowest score of all frames, so that one spoiled picture cannot hide in an average.
  // It starts at 99, the score of identical pictures.
  double worst = 99;
  for (int n = 0; n < frames; ++n)
    worst = std::min(worst, Psnr(video[n].bytes, PatternFrame(c.width, c.height, n, stride), c.width, c.height));
  EXPECT_GE(worst, 30.0);
  EXPECT_EQ(video.front().time, 0u);

  if (c.audio) {
    // A second reader starts at the beginning of the file, whatever the first has already
    // consumed.
    ComPtr<IWMSyncReader> audioReader;
    ASSERT_EQ(OpenReader(path, &audioReader), S_OK);
    SelectOnly(audioReader.Get(), 2);
    std::size_t bytes = 0;
    for (const auto& s : TakeAll(audioReader.Get(), 2)) bytes += s.bytes.size();
    // Written: 44100 / fps sample frames per video frame; the last encoder
    // frame (2048) is padded out and followed by one of silence that
    // completes it.
    const double written = double(44100 / c.fps) * frames / 44100, read = bytes / 4.0 / 44100;
    // Four bytes make one stereo 16-bit sample frame. With 125 pictures of 1764 sample frames, 5 s
    // were written, so between 5 s and about 5.093 s may come back.
    EXPECT_GE(read, written);
    EXPECT_LE(read, written + 2 * 2048.0 / 44100);
  }
}

// A sound that starts at 0.5 s is heard at 0.5 s on the reader's clock,
// whatever look-ahead the encoder and decoder have.
TEST(WriterReadbackAudio, SoundKeepsItsTime) {
  struct {
    int rate, channels;
  } cases[] = {{44100, 2}, {22050, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    auto writer = NewWriter();
    ASSERT_EQ(writer->SetProfile(MakeFakeProfile({FakeAudioStream(c.rate, c.channels, 64000)}).Get()), S_OK);
    const std::string path = kolvat::test::TempDir("writer-onset") + "/out.wma";
    ASSERT_EQ(writer->SetOutputFilename(U16(path).c_str()), S_OK);
    ASSERT_EQ(writer->BeginWriting(), S_OK);
    // Counted in sample frames: at 44100 Hz there are 88200 in all, and the sound begins at 22050.
    const int total = 2 * c.rate, onset = c.rate / 2;
    std::vector<std::int16_t> pcm(std::size_t(total) * c.channels, 0);
    // A square wave that changes sign every 20 sample frames is at full strength from its first
    // value, which makes the onset sharp enough to locate.
    for (int i = onset; i < total; ++i)
      for (int ch = 0; ch < c.channels; ++ch) pcm[std::size_t(i) * c.channels + ch] = (i / 20) % 2 ? 10000 : -10000;
    ASSERT_EQ(WriteBytes(writer.Get(), 0, 0, pcm.data(), pcm.size() * 2), S_OK);
    ASSERT_EQ(writer->EndWriting(), S_OK);

    ComPtr<IWMSyncReader> reader;
    ASSERT_EQ(OpenReader(path, &reader), S_OK);
    const auto samples = TakeAll(reader.Get(), 0);
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(samples.front().time, 0u);
    double heard = -1;
    std::size_t frames = 0;
    const std::size_t frameBytes = 2 * std::size_t(c.channels);
    for (const auto& s : samples) {
      const auto* p = reinterpret_cast<const std::int16_t*>(s.bytes.data());
      // Stops at the first loud value of the first channel and adds its place in the sample to the
      // sample's time: 4410 sample frames into one stamped 4000000 is 0.4 + 0.1 = 0.5 s at 44100
      // Hz. If nothing is loud, heard stays -1 and the check below fails.
      for (std::size_t i = 0; heard < 0 && i < s.bytes.size() / frameBytes; ++i)
        if (std::abs(p[i * c.channels]) > 3000) heard = s.time / 1e7 + double(i) / c.rate;
      frames += s.bytes.size() / frameBytes;
    }
    // Two milliseconds are about 88 sample frames at 44100 Hz, so a shift by one 2048-frame block,
    // some 46 ms, would be noticed.
    EXPECT_NEAR(heard, 0.5, 0.002);
    EXPECT_GE(frames, std::size_t(total));
    EXPECT_LT(frames, std::size_t(total) + 2 * 2048);
  }
}

// Between them the cases cover three video subtypes and three frame rates; only the first carries
// sound.
INSTANTIATE_TEST_SUITE_P(Files, WriterReadback,
                         ::testing::Values(Case{"wmv2_wma_25", WMMEDIASUBTYPE_WMV2, 320, 240, 25, true},
                                           Case{"wmv1_15", WMMEDIASUBTYPE_WMV1, 176, 144, 15, false},
                                           Case{"wmv3_30", WMMEDIASUBTYPE_WMV3, 320, 240, 30, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kolvat::test
