// Sound written through the real encoders is all there on reading, each
// sample at the time it was written: short tone bursts at the very start, a
// few milliseconds in, and at the very end are found where they were put,
// by this library's ReadAudio and by ffmpeg's decode placed by its time
// stamps, beside pictures that start at 0.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mediafile/video_array.h"
#include "mediafile/wmv_file.h"
#include "support/paths.h"
#include "support/run_command.h"

namespace kolvat::test {
namespace {

ComPtr<WMVFile> NewFile() {
  WMVFile* raw = nullptr;
  EXPECT_EQ(WMVFile::Create(&raw), S_OK);
  return ComPtr<WMVFile>::Adopt(raw);
}

struct Format {
  LONG rate = 0, channels = 0;
};

// 5 ms of a loud 1 kHz tone at each start (sample frames); silence elsewhere.
std::vector<std::int16_t> Bursts(Format f, LONG frames, const std::vector<LONG>& starts) {
  std::vector<std::int16_t> pcm(static_cast<std::size_t>(frames * f.channels), 0);
  const LONG length = f.rate / 200;
  for (LONG start : starts)
    for (LONG i = start; i < std::min(frames, start + length); ++i)
      for (LONG c = 0; c < f.channels; ++c)
        pcm[static_cast<std::size_t>(i * f.channels + c)] =
            static_cast<std::int16_t>(16000 * std::sin(2 * M_PI * 1000.0 * (i - start + 0.5) / f.rate));
  return pcm;
}

// Where the burst written at `expected` is found in `pcm` (first channel):
// the place, within 12 ms either way (short of the next burst), where `pcm`
// is most like the burst and as loud; `likeness` is 1 for the burst itself.
struct Found {
  LONG at = -1;
  double likeness = 0;
};
Found FindBurst(const std::vector<std::int16_t>& pcm, Format f, LONG expected) {
  const LONG length = f.rate / 200, reach = f.rate * 12 / 1000;
  const LONG frames = static_cast<LONG>(pcm.size() / f.channels);
  auto x = [&](LONG i) { return double(pcm[static_cast<std::size_t>(i * f.channels)]); };
  Found best;
  for (LONG at = std::max<LONG>(0, expected - reach); at <= std::min(frames - length, expected + reach); ++at) {
    double dot = 0, energy = 0, shape = 0;
    for (LONG i = 0; i < length; ++i) {
      const double t = std::sin(2 * M_PI * 1000.0 * (i + 0.5) / f.rate);
      dot += x(at + i) * t;
      energy += x(at + i) * x(at + i);
      shape += t * t;
    }
    // Normalised correlation, weighed by loudness: the burst is loud, a
    // codec's pre-echo is not.
    const double score = energy > 0 ? dot / std::sqrt(energy * shape) * std::sqrt(energy / length) / 16000 * std::sqrt(2) : 0;
    if (score > best.likeness) best = {at, score};
  }
  return best;
}

std::vector<std::int16_t> ReadAllSound(const std::string& path, Format f) {
  ComPtr<WMVFile> r = NewFile();
  Bstr name(path);
  EXPECT_EQ(r->OpenFile(name.Get()), S_OK);
  EXPECT_EQ(r->SetAudioArrayFormat(f.rate, f.channels), S_OK);
  std::vector<std::int16_t> all;
  for (;;) {
    SAFEARRAY* block = nullptr;
    EXPECT_EQ(r->ReadAudio(f.rate / 4, &block), S_OK);
    const std::size_t n = block ? block->rgsabound[0].cElements : 0;
    if (n) all.insert(all.end(), static_cast<std::int16_t*>(block->pvData), static_cast<std::int16_t*>(block->pvData) + n);
    if (block) SafeArrayDestroy(block);
    if (n == 0) break;
  }
  r->CloseFile();
  return all;
}

// ffmpeg's decode with each block at its time stamp: silence where stamps
// start late, cut where they start early.
std::vector<std::int16_t> FfmpegSound(const std::string& path, Format f) {
  const std::string pcm = RunCommand("ffmpeg -nostdin -v error -copyts -i '" + path +
                                     "' -map 0:a -af aresample=async=1:first_pts=0 -f s16le -ac " +
                                     std::to_string(f.channels) + " -ar " + std::to_string(f.rate) + " -");
  std::vector<std::int16_t> out(pcm.size() / 2);
  if (!out.empty()) std::memcpy(out.data(), pcm.data(), out.size() * 2);
  return out;
}

double FirstFrameTime(const std::string& path, const char* kind) {
  const std::string t = RunCommand(std::string("ffprobe -v error -select_streams ") + kind +
                                   ":0 -show_entries frame=pts_time -of csv=p=0 '" + path + "' | head -n 1");
  return t.empty() ? NAN : std::stod(t);
}

// Writes `sound` (in blocks of `block` sample frames) and, with a picture
// stream, `pictures` frames at the profile's rate. Returns the file's path.
std::string WriteFile(WMVFile* f, const std::string& name, Format format, const std::vector<std::int16_t>& sound,
                      LONG block, int pictures) {
  const std::string path = TempDir("written-sound") + "/" + name;
  LONG width = 0, height = 0;
  double rate = 0;
  f->get_videoWidth(&width);
  f->get_videoHeight(&height);
  f->get_videoFrameRate(&rate);
  if (width > 0) {
    EXPECT_EQ(f->SetVideoArrayFormat(width, height, rate), S_OK);
  }
  Bstr file(path);
  EXPECT_EQ(f->CreateFile(file.Get()), S_OK);
  if (width > 0 && pictures > 0) {
    SafeArrayPtr frame(CreateVideoArray(width, height));
    for (int n = 0; n < pictures; ++n) {
      std::memset(frame->pvData, n * 40, static_cast<std::size_t>(width) * height * 4);
      SAFEARRAY* p = frame.get();
      EXPECT_EQ(f->WriteVideo(&p), S_OK);
    }
  }
  const std::size_t step = static_cast<std::size_t>(block * format.channels);
  for (std::size_t at = 0; at < sound.size(); at += step) {
    const std::size_t n = std::min(step, sound.size() - at);
    SafeArrayPtr array(SafeArrayCreateVector(VT_I2, 0, static_cast<ULONG>(n)));
    std::memcpy(array->pvData, sound.data() + at, n * 2);
    SAFEARRAY* a = array.get();
    EXPECT_EQ(f->WriteAudio(&a), S_OK);
  }
  EXPECT_EQ(f->CloseFile(), S_OK);
  return path;
}

void ExpectBursts(const std::vector<std::int16_t>& got, Format f, const std::vector<LONG>& want, const char* reader) {
  SCOPED_TRACE(reader);
  for (LONG expected : want) {
    const Found found = FindBurst(got, f, expected);
    EXPECT_LE(std::abs(found.at - expected), f.rate / 1000) << "burst written at " << expected << " read at " << found.at;
    EXPECT_GT(found.likeness, 0.3) << "burst written at " << expected << " found only faintly at " << found.at;
  }
}

TEST(WrittenSound, BurstsAtStartAndEndReadBackInPlaceAtEverySystemProfileWithSound) {
  ComPtr<WMVFile> f = NewFile();
  LONG count = 0;
  f->GetWMVProfileCount(&count);
  int tried = 0;
  for (LONG p = 1; p <= count; ++p) {
    ASSERT_EQ(f->SetWMVProfileNum(p), S_OK);
    VARIANT_BOOL audio = 0, video = 0;
    f->get_hasAudio(&audio);
    f->get_hasVideo(&video);
    if (!audio) continue;
    Format format;
    f->get_audioFrequency(&format.rate);
    f->get_audioChannels(&format.channels);
    SCOPED_TRACE("profile " + std::to_string(p) + ", " + std::to_string(format.rate) + " Hz, " +
                 std::to_string(format.channels) + " ch");
    ++tried;
    // Half a second; the last burst ends with the last sample written.
    const LONG frames = format.rate / 2;
    const std::vector<LONG> starts = {0, format.rate * 30 / 1000, format.rate * 60 / 1000, frames - format.rate / 200};
    const std::vector<std::int16_t> sound = Bursts(format, frames, starts);
    double pictureRate = 0;
    f->get_videoFrameRate(&pictureRate);
    const int pictures = video ? static_cast<int>(std::ceil(pictureRate / 2)) : 0;
    // Blocks of an odd length, so that no block lines up with an encoder frame.
    const std::string path = WriteFile(f.Get(), "p" + std::to_string(p) + (video ? ".wmv" : ".wma"), format, sound,
                                       format.rate / 100 + 7, pictures);
    ExpectBursts(ReadAllSound(path, format), format, starts, "this library");
    ExpectBursts(FfmpegSound(path, format), format, starts, "ffmpeg");
    EXPECT_EQ(FirstFrameTime(path, "a"), 0.0);
    if (video) {
      EXPECT_EQ(FirstFrameTime(path, "v"), 0.0);
    }
  }
  EXPECT_GT(tried, 20);
}

// Sound shorter than an encoder frame, beside a single picture, and sound at
// a rate the encoder resamples.
TEST(WrittenSound, ShortAndConvertedSoundIsKept) {
  struct Case {
    const char* name;
    LONG profile;
    Format array;  // {0, 0}: the profile's own
    LONG frames;
    int pictures;
    bool burstAtEnd;
  };
  const Case cases[] = {
      {"50 ms with one picture", 5, {}, 2205, 1, true},
      {"5 ms alone", 20, {}, 221, 0, false},
      {"22.05 kHz mono into 44.1 kHz stereo", 5, {22050, 1}, 11025, 13, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<WMVFile> f = NewFile();
    ASSERT_EQ(f->SetWMVProfileNum(c.profile), S_OK);
    Format format = c.array;
    if (format.rate)
      ASSERT_EQ(f->SetAudioArrayFormat(format.rate, format.channels), S_OK);
    else
      f->get_audioFrequency(&format.rate), f->get_audioChannels(&format.channels);
    std::vector<LONG> starts = {0};
    if (c.burstAtEnd) starts.push_back(c.frames - format.rate / 200);
    const std::string path =
        WriteFile(f.Get(), std::string("short-") + std::to_string(&c - cases) + ".wmv", format,
                  Bursts(format, c.frames, starts), c.frames, c.pictures);
    ExpectBursts(ReadAllSound(path, format), format, starts, "this library");
    ExpectBursts(FfmpegSound(path, format), format, starts, "ffmpeg");
  }
}

}  // namespace
}  // namespace kolvat::test
