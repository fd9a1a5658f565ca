// One clock for sound and picture: the sound of a flash lies in the array
// frame that first shows it, audio-sample n lies at n / rate after any seek
// exactly as in a read from the start, and a seek to a frame gives the
// picture a read from the start gives.
#include <cmath>
#include <random>

#include "mediafile/audio_helpers.h"
#include "mediafile/time_math.h"
#include "mediafile/video_array.h"

namespace kolvat::test {
namespace {

ComPtr<WMVFile> OpenFile(const std::string& path) {
  ComPtr<WMVFile> f = NewWMVFile(DefaultRuntime());
  if (f) {
    EXPECT_EQ(OpenPath(f.Get(), path), S_OK) << path;
  }
  return f;
}

std::vector<std::int16_t> ReadAllAudio(WMVFile* f) {
  std::vector<std::int16_t> all;
  for (;;) {
    const std::vector<std::int16_t> block = Read(f, 44100);
    if (block.empty()) return all;
    all.insert(all.end(), block.begin(), block.end());
  }
}

// A file written by the library: black pictures that turn white at 1 s and
// silence that turns into a 1 kHz beep at the same instant (320x240, 25 fps,
// 44.1 kHz stereo).
bool WriteFlashAndBeep(const std::string& path) {
  ComPtr<WMVFile> f = NewWMVFile(DefaultRuntime());
  LONG count = 0;
  f->GetWMVProfileCount(&count);
  bool found = false;
  for (LONG i = 1; i <= count && !found; ++i) {
    if (FAILED(f->SetWMVProfileNum(i))) continue;
    LONG w = 0, h = 0, hz = 0, ch = 0;
    double fps = 0;
    VARIANT_BOOL a = 0, v = 0;
    f->get_hasAudio(&a);
    f->get_hasVideo(&v);
    f->get_videoWidth(&w);
    f->get_videoHeight(&h);
    f->get_videoFrameRate(&fps);
    f->get_audioFrequency(&hz);
    f->get_audioChannels(&ch);
    found = a && v && w == 320 && h == 240 && fps == 25.0 && hz == 44100 && ch == 2;
  }
  if (!found || FAILED(f->SetVideoArrayFormat(320, 240, 25.0))) return false;
  Bstr name(path);
  if (FAILED(f->CreateFile(name.Get()))) return false;
  SAFEARRAY* frame = CreateVideoArray(320, 240);
  SAFEARRAY* sound = CreateAudioArray(2 * 1764);
  bool ok = frame && sound;
  for (int n = 0; ok && n < 75; ++n) {
    std::memset(frame->pvData, n >= 25 ? 255 : 0, SafeArrayDataBytes(frame));
    auto* s = static_cast<std::int16_t*>(sound->pvData);
    for (int i = 0; i < 1764; ++i) {
      const int k = n * 1764 + i;
      s[2 * i] = s[2 * i + 1] =
          k >= 44100 ? static_cast<std::int16_t>(16000 * std::sin(2 * M_PI * 1000.0 * k / 44100.0)) : 0;
    }
    ok = SUCCEEDED(f->WriteVideo(&frame)) && SUCCEEDED(f->WriteAudio(&sound));
  }
  SafeArrayDestroy(frame);
  SafeArrayDestroy(sound);
  return SUCCEEDED(f->CloseFile()) && ok;
}

TEST(OneClock, TheBeepLiesInTheArrayFrameThatFirstShowsTheFlash) {
  const std::string written = TempDir("clock-written") + "/flash-beep.wmv";
  ASSERT_TRUE(WriteFlashAndBeep(written));
  for (const std::string& path :
       {FixturePath("clock-flash-beep.wmv"), FixturePath("clock-late-sound.wmv"), written}) {
    SCOPED_TRACE(path);
    ComPtr<WMVFile> f = OpenFile(path);
    double fps = 0;
    LONG rate = 0, channels = 0, width = 0, height = 0;
    f->get_videoFrameRate(&fps);
    f->get_audioFrequency(&rate);
    f->get_audioChannels(&channels);
    f->get_videoWidth(&width);
    f->get_videoHeight(&height);
    ASSERT_GT(fps, 0);
    ASSERT_GT(rate, 0);
    LONG flash = -1;
    for (LONG k = 0; flash < 0; ++k) {
      const std::vector<BYTE> frame = ReadFrame(f.Get());
      ASSERT_FALSE(frame.empty()) << "no flash";
      if (frame[4 * (width * (height / 2) + width / 2)] > 128) flash = k;
    }
    const std::vector<std::int16_t> sound = ReadAllAudio(f.Get());
    std::size_t beep = 0;
    while (beep < sound.size() && std::abs(sound[beep]) < 1600) ++beep;
    ASSERT_LT(beep, sound.size()) << "no beep";
    const double beepMs = double(beep / channels) * 1000.0 / rate;
    // The file's time stamps are whole milliseconds: the beep may come that
    // much before the frame's start.
    EXPECT_GE(beepMs, flash * 1000.0 / fps - 1.0) << "array frame " << flash;
    EXPECT_LT(beepMs, (flash + 1) * 1000.0 / fps) << "array frame " << flash;
  }
}

// After every kind of seek, ReadAudio gives the samples of a read from the
// start at audioCurrentSample.
TEST(OneClock, AudioAfterASeekIsTheSequentialAudio) {
  KOLVAT_REQUIRE_TESTDATA();
  const std::string files[] = {TestDataPath("media/dsnet_p.wmv"), TestDataPath("media/splicer_1sec.wmv"),
                               TestDataPath("media/tika_testWMA.wma"), TestDataPath("media/taglib_lossless.wma"),
                               FixturePath("clock-late-sound.wmv")};
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    ComPtr<WMVFile> f = OpenFile(path);
    const std::vector<std::int16_t> whole = ReadAllAudio(f.Get());
    LONG rate = 0, channels = 0, duration = 0, frames = 0;
    f->get_audioFrequency(&rate);
    f->get_audioChannels(&channels);
    f->get_audioDuration(&duration);
    f->get_videoFramesCount(&frames);
    VARIANT_BOOL video = 0;
    f->get_hasVideo(&video);
    ASSERT_GT(whole.size(), 0u);
    std::mt19937 random(15);
    for (int i = 0; i < 10; ++i) {
      const LONG t = std::uniform_int_distribution<LONG>(0, std::max<LONG>(duration - 300, 1))(random);
      const int kind = video ? i % 3 : i % 2;
      HRESULT hr = kind == 0   ? f->Seek(t)
                   : kind == 1 ? f->SeekToSample(MulDiv(t, rate, 1000))
                               : f->SeekToFrame(std::min(t * frames / std::max<LONG>(duration, 1), frames - 1));
      ASSERT_EQ(hr, S_OK) << "seek " << i;
      const LONG at = Prop(f.Get(), &WMVFile::get_audioCurrentSample);
      const std::vector<std::int16_t> got = Read(f.Get(), 2048);
      EXPECT_EQ(got, Slice(whole, static_cast<std::size_t>(at) * channels, 2048u * channels))
          << "seek " << i << " (kind " << kind << ") to " << t << " ms, sample " << at;
    }
  }
}

// SeekToFrame then ReadVideo gives the picture of a read from the start; in
// the WMV2 file the pictures after its second key frame depend on those
// before it.
TEST(OneClock, SeekToFrameGivesTheSequentialPicture) {
  KOLVAT_REQUIRE_TESTDATA();
  for (const std::string& path : {TestDataPath("media/dsnet_p.wmv"), FixturePath("clock-flash-beep.wmv")}) {
    SCOPED_TRACE(path);
    ComPtr<WMVFile> f = OpenFile(path);
    const std::vector<std::vector<BYTE>> pictures = ReadAllFrames(f.Get());
    ASSERT_GT(pictures.size(), 20u);
    const LONG n = static_cast<LONG>(pictures.size());
    std::mt19937 random(7);
    for (LONG i : {n - 1, n / 2, LONG{0}, n - 20, n - 3}) {
      for (LONG j : {i, std::uniform_int_distribution<LONG>(0, n - 1)(random)}) {
        ASSERT_EQ(f->SeekToFrame(j), S_OK);
        EXPECT_TRUE(ReadFrame(f.Get()) == pictures[j]) << "frame " << j;
      }
    }
  }
}

}  // namespace
}  // namespace kolvat::test
