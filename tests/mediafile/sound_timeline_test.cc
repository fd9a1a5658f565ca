// The sound's timeline over real files: every stream reads as ffmpeg decodes
// it, with silence only before sound that starts after the first picture and
// where the stamps jump; the count is what a read from the start gives,
// whenever it is asked.
#include <algorithm>
#include <filesystem>

#include "mediafile/audio_helpers.h"
#include "mediafile/ffmpeg_tools.h"
#include "support/file_clock.h"

namespace kolvat::test {
namespace {

std::vector<std::int16_t> FfmpegS16(const std::string& path) {
  const std::string raw = RunCommand("ffmpeg -nostdin -loglevel error -i " + Quoted(path) +
                                     " -map 0:a:0 -f s16le -acodec pcm_s16le -");
  std::vector<std::int16_t> out(raw.size() / 2);
  if (!out.empty()) std::memcpy(out.data(), raw.data(), out.size() * 2);
  return out;
}

std::vector<std::int16_t> ReadAll(WMVFile* f) {
  std::vector<std::int16_t> all;
  for (std::vector<std::int16_t> block = Read(f, 65536); !block.empty(); block = Read(f, 65536))
    all.insert(all.end(), block.begin(), block.end());
  return all;
}

// The files with sound: the fixtures and the real files made by other tools.
std::vector<std::string> SoundFiles() {
  std::vector<std::string> out;
  std::vector<std::filesystem::path> dirs = {FixturePath("")};
  if (HaveTestData()) dirs.push_back(TestDataPath("media"));
  for (const auto& dir : dirs)
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      const std::string ext = e.path().extension().string();
      if ((ext == ".wmv" || ext == ".wma") && e.path().filename().string().rfind("timeline-gap", 0) != 0 &&
          !Probe(e.path().string(), "a").empty())
        out.push_back(e.path().string());
    }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(SoundTimeline, EveryFileReadsAsFfmpegDecodesItAndCountsWhatItReads) {
  int read = 0;
  for (const std::string& path : SoundFiles()) {
    SCOPED_TRACE(path);
    ComPtr<WMVFile> f = NewWMVFile(DefaultRuntime());
    if (OpenPath(f.Get(), path) != S_OK) continue;  // damaged and protected files fail cleanly elsewhere
    VARIANT_BOOL hasAudio = VARIANT_FALSE;
    ASSERT_EQ(f->get_hasAudio(&hasAudio), S_OK);
    if (!hasAudio) continue;
    const LONG rate = Prop(f.Get(), &WMVFile::get_audioFrequency);
    const LONG channels = Prop(f.Get(), &WMVFile::get_audioChannels);
    // The count is learnt when first asked: asked midway, it leaves the sound where it was.
    std::vector<std::int16_t> all = Read(f.Get(), 4096);
    const LONG count = Prop(f.Get(), &WMVFile::get_audioSamplesCount);
    const std::vector<std::int16_t> rest = ReadAll(f.Get());
    all.insert(all.end(), rest.begin(), rest.end());
    const std::vector<std::int16_t> ref = OnFileClock(FfmpegS16(path), path, rate, channels);
    ASSERT_EQ(all.size(), ref.size());
    EXPECT_TRUE(all == ref);
    EXPECT_EQ(static_cast<std::size_t>(count) * channels, all.size());
    ++read;
  }
  EXPECT_GT(read, 10);
}

TEST(SoundTimeline, AJumpInTheStampsIsFilledWithSilence) {
  const std::string path = FixturePath("timeline-gap.wma");  // 3 s of tone, stamps 2 s ahead from 1.5 s
  ComPtr<WMVFile> f = NewWMVFile(DefaultRuntime());
  ASSERT_EQ(OpenPath(f.Get(), path), S_OK);
  const std::vector<std::int16_t> all = ReadAll(f.Get());
  const std::vector<std::int16_t> ref = FfmpegS16(path);  // ffmpeg runs the sound together
  // The longest run of zeros is the gap; the tone has none longer than a few samples.
  std::size_t at = 0, length = 0;
  for (std::size_t i = 0; i < all.size();) {
    std::size_t j = i;
    while (j < all.size() && all[j] == 0) ++j;
    if (j - i > length) {
      at = i;
      length = j - i;
    }
    i = j + 1;
  }
  EXPECT_NEAR(static_cast<double>(at), 1.5 * 22050, 2048);
  EXPECT_NEAR(static_cast<double>(length), 2.0 * 22050, 2048);
  ASSERT_EQ(all.size(), ref.size() + length);
  EXPECT_TRUE(std::equal(ref.begin(), ref.begin() + at, all.begin()));
  EXPECT_TRUE(std::equal(ref.begin() + at, ref.end(), all.begin() + at + length));
  EXPECT_EQ(static_cast<std::size_t>(Prop(f.Get(), &WMVFile::get_audioSamplesCount)), all.size());
}

}  // namespace
}  // namespace kolvat::test
