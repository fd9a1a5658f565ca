// Sound converted to another rate or channel count is one function of the
// file and the array format: however a client splits its ReadAudio calls
// (single frames, odd sizes, whole decoded buffers, one long read), the
// samples come out the same, byte for byte, and as many; from the start and
// after a seek.
#include <array>
#include <functional>

#include "mediafile/audio_helpers.h"

namespace kolvat::test {
namespace {

struct Conversion {
  const char* file;
  LONG rate, channels;  // the array format asked for
};

// 997 Hz (and 1499 Hz on a second channel) tones, so a shifted filter
// phase shows in every sample.
const Conversion kConversions[] = {
    {"tone-av-25fps.wmv", 11025, 2},       // 44.1 kHz stereo, a quarter of the rate
    {"tone-av-25fps.wmv", 22050, 1},       // half, and mixed down
    {"tone-av-25fps.wmv", 44100, 1},       // the channels alone
    {"split-48000-stereo.wma", 44100, 2},  // rates that do not divide
    {"split-8000-mono.wma", 44100, 2},     // up, and spread to two channels
    {"split-22050-mono.wma", 48000, 2},
    {"split-22050-mono.wma", 22050, 2},
};

// Frames asked of the k-th call; 0 asks for one decoded buffer.
struct Split {
  const char* name;
  std::function<LONG(int)> count;
};

const Split kSplits[] = {
    {"4410", [](int) { return 4410; }},
    {"65536", [](int) { return 65536; }},
    {"7 then 65536", [](int k) { return k == 0 ? 7 : 65536; }},
    // Single frames through the filter's start-up and well past it.
    {"single frames, then 777", [](int k) { return k < 1500 ? 1 : 777; }},
    {"mixed odd sizes", [](int k) { return std::array<LONG, 5>{3, 4093, 1, 10007, 441}[k % 5]; }},
    {"decoded buffers", [](int) { return 0; }},
};

constexpr LONG kEverything = 1 << 24;

ComPtr<WMVFile> OpenConverted(const Conversion& c) {
  ComPtr<WMVFile> f = NewWMVFile(DefaultRuntime());
  EXPECT_EQ(OpenPath(f.Get(), FixturePath(c.file)), S_OK) << c.file;
  EXPECT_EQ(f->SetAudioArrayFormat(c.rate, c.channels), S_OK);
  return f;
}

// Puts the file at an odd place: a frame when it has video, a sample
// otherwise.
void SeekSomewhere(WMVFile* f) {
  VARIANT_BOOL video = 0;
  f->get_hasVideo(&video);
  if (video) {
    ASSERT_EQ(f->SeekToFrame(37), S_OK);
  } else {
    const LONG rate = Prop(f, &WMVFile::get_audioFrequency);
    ASSERT_EQ(f->SeekToSample(rate * 7 / 10 + 13), S_OK);
  }
}

std::vector<std::int16_t> ReadToEnd(WMVFile* f, const std::function<LONG(int)>& count) {
  std::vector<std::int16_t> all;
  for (int k = 0;; ++k) {
    const LONG before = Prop(f, &WMVFile::get_audioCurrentSample);
    const std::vector<std::int16_t> block = Read(f, count(k));
    // A call that takes frames but hands out none is fine (the filter may
    // still hold them); a call that takes none is the end.
    if (Prop(f, &WMVFile::get_audioCurrentSample) == before) break;
    all.insert(all.end(), block.begin(), block.end());
  }
  return all;
}

TEST(ConvertedSoundSplit, EveryWayOfSplittingTheReadsGivesTheSameSound) {
  for (const Conversion& c : kConversions) {
    for (const bool seek : {false, true}) {
      SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) +
                   (seek ? " channels, after a seek" : " channels"));
      ComPtr<WMVFile> once = OpenConverted(c);
      if (seek) SeekSomewhere(once.Get());
      const LONG start = Prop(once.Get(), &WMVFile::get_audioCurrentSample);
      const std::vector<std::int16_t> whole = Read(once.Get(), kEverything);
      const LONG fileRate = Prop(once.Get(), &WMVFile::get_audioFrequency);
      const double frames = static_cast<double>(Prop(once.Get(), &WMVFile::get_audioCurrentSample) - start);
      ASSERT_GT(frames, fileRate);  // over a second of sound read
      ASSERT_NEAR(static_cast<double>(whole.size()) / c.channels, frames * c.rate / fileRate, 2.0);

      for (const Split& s : kSplits) {
        SCOPED_TRACE(s.name);
        ComPtr<WMVFile> f = OpenConverted(c);
        if (seek) SeekSomewhere(f.Get());
        const std::vector<std::int16_t> split = ReadToEnd(f.Get(), s.count);
        EXPECT_EQ(split.size(), whole.size());
        size_t first = 0;
        while (first < split.size() && first < whole.size() && split[first] == whole[first]) ++first;
        EXPECT_EQ(first, std::min(split.size(), whole.size())) << "first difference at sample " << first;
      }
    }
  }
}

}  // namespace
}  // namespace kolvat::test
