// Seeking sound in every codec the reader decodes in ASF: after a seek to
// any sample (or, beside pictures, to the frame the seek lands on), the next
// samples are those a read from the start gives there.
#include <algorithm>
#include <random>

#include "mediafile/audio_helpers.h"

namespace kolvat::test {
namespace {

std::vector<std::int16_t> ReadAll(WMVFile* f) {
  std::vector<std::int16_t> all;
  for (std::vector<std::int16_t> block = Read(f, 65536); !block.empty(); block = Read(f, 65536))
    all.insert(all.end(), block.begin(), block.end());
  return all;
}

// A copy of `path` whose simple index is hidden under another object id, so
// that only the older Index Object (if any) is left to position by.
std::string WithoutSimpleIndex(const std::string& path, const std::string& dir) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  static const char kSimpleIndex[] = "\x90\x08\x00\x33\xB1\xE5\xCF\x11\x89\xF4\x00\xA0\xC9\x03\x49\xCB";
  const auto at = std::search(bytes.begin(), bytes.end(), kSimpleIndex, kSimpleIndex + 16);
  EXPECT_NE(at, bytes.end()) << path;
  if (at != bytes.end()) *at ^= 0x55;
  const std::string out = dir + "/old-index-only.wma";
  std::ofstream(out, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out;
}

void ExpectSeeksGiveTheSequentialSound(const std::string& path) {
  SCOPED_TRACE(path);
  ComPtr<WMVFile> f = NewWMVFile(DefaultRuntime());
  ASSERT_EQ(OpenPath(f.Get(), path), S_OK);
  const LONG channels = Prop(f.Get(), &WMVFile::get_audioChannels);
  VARIANT_BOOL video = VARIANT_FALSE;
  ASSERT_EQ(f->get_hasVideo(&video), S_OK);
  const std::vector<std::int16_t> all = ReadAll(f.Get());
  const LONG total = static_cast<LONG>(all.size() / channels);
  ASSERT_GT(total, 8192);
  std::mt19937 random(25);
  for (int k = 0; k < 30; ++k) {
    const LONG target = static_cast<LONG>(random() % static_cast<unsigned>(total - 4096));
    SCOPED_TRACE(target);
    ASSERT_EQ(f->SeekToSample(target), S_OK);
    // Beside pictures the sound follows the frame the seek lands on.
    const LONG at = Prop(f.Get(), &WMVFile::get_audioCurrentSample);
    if (!video) {
      ASSERT_EQ(at, target);
    }
    const std::vector<std::int16_t> got = Read(f.Get(), 4096);
    ASSERT_EQ(got, Slice(all, static_cast<std::size_t>(at) * channels, 4096u * channels));
  }
}

TEST(SoundSeek, EverySoundCodecIsPositionedToTheSample) {
  for (const char* name : {"timeline-mp2.wma", "timeline-mp3.wma", "timeline-pcm.wma", "timeline-adpcm.wma",
                           "timeline-adpcm-ima.wma", "timeline-av-mp2.wmv", "tone-audio-only.wma",
                           "tone-av-25fps.wmv"})
    ExpectSeeksGiveTheSequentialSound(FixturePath(name));
}

TEST(SoundSeek, RealFilesOfEachWindowsMediaSoundCodec) {
  KOLVAT_REQUIRE_TESTDATA();
  const std::string wmaPro = TestDataPath("media/moon_BigBuckBunny-9-16-WMAPRO9-VBR-128kbps-96khz-2-24bit.wma");
  for (const std::string& path :
       {TestDataPath("media/tika_testWMA.wma"), TestDataPath("media/taglib_lossless.wma"),
        TestDataPath("media/fate_wmavoice_streaming_CBR-7K.wma"), wmaPro, TestDataPath("media/dsnet_p.wmv"),
        WithoutSimpleIndex(wmaPro, TempDir("sound-seek"))})
    ExpectSeeksGiveTheSequentialSound(path);
}

}  // namespace
}  // namespace kolvat::test
