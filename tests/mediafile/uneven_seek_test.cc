// Seeking in files whose pictures come at uneven times (pauses, late first
// pictures) and declare no frame duration: a seek lands where a read from
// the start would be, so the arrays after it are those of that read, byte
// for byte, at the file's rate and at others, and the sound is in step.
#include <algorithm>
#include <cmath>
#include <set>

#include "mediafile/audio_helpers.h"
#include "mediafile/time_math.h"

namespace kolvat::test {
namespace {

ComPtr<WMVFile> OpenFixture(const std::string& name) {
  ComPtr<WMVFile> f = NewWMVFile(DefaultRuntime());
  if (f) {
    EXPECT_EQ(OpenPath(f.Get(), FixturePath(name)), S_OK) << name;
  }
  return f;
}

std::vector<std::int16_t> AllAudio(WMVFile* f) {
  std::vector<std::int16_t> all;
  for (;;) {
    const std::vector<std::int16_t> block = Read(f, 22050);
    if (block.empty()) return all;
    all.insert(all.end(), block.begin(), block.end());
  }
}

struct UnevenFile {
  const char* name;
  bool sound;
};
// Every tenth picture late; pictures left out; a pause after the first
// picture; pictures from 1.7 s on; runs left out, with sound.
constexpr UnevenFile kFiles[] = {{"reader-vfr.wmv", false},   {"frames-vfr30.wmv", false},
                                 {"frames-pause15.wmv", false}, {"frames-late15.wmv", true},
                                 {"vfrseek-av25.wmv", true}};

enum class By { Frame, Time, Sample };

TEST(UnevenTimeSeeks, TheArraysAfterASeekAreThoseOfASequentialRead) {
  for (const UnevenFile& file : kFiles) {
    SCOPED_TRACE(file.name);
    ComPtr<WMVFile> plain = OpenFixture(file.name);
    ASSERT_TRUE(plain);
    VARIANT_BOOL indexed = VARIANT_TRUE;
    ASSERT_EQ(plain->IsWMVFileIndexed(&indexed), S_OK);
    ASSERT_EQ(indexed, VARIANT_FALSE);
    double fr = 0;
    plain->get_videoFrameRate(&fr);
    const LONG n = Prop(plain.Get(), &WMVFile::get_videoFramesCount);
    const LONG w = Prop(plain.Get(), &WMVFile::get_videoWidth), h = Prop(plain.Get(), &WMVFile::get_videoHeight);
    // The sequential read at the file's rate: array k shows file frame k.
    std::vector<std::vector<BYTE>> sequential;
    for (std::vector<BYTE> a; !(a = ReadFrame(plain.Get())).empty();) sequential.push_back(std::move(a));
    ASSERT_EQ(static_cast<LONG>(sequential.size()), n);
    LONG rate = 0, channels = 0;
    std::vector<std::int16_t> sound;
    if (file.sound) {
      ComPtr<WMVFile> listen = OpenFixture(file.name);
      listen->get_audioFrequency(&rate);
      listen->get_audioChannels(&channels);
      sound = AllAudio(listen.Get());
      ASSERT_FALSE(sound.empty());
    }

    // Targets in and around the pauses of the files, near the start (fewer
    // frames than the decoded lead-in) and at the end; forwards and back.
    std::vector<LONG> targets;
    std::set<LONG> seen;
    for (LONG i : std::initializer_list<LONG>{30, 0, 12, 1, 15, 16, 9, 10, 11, 14, 17, 20, 25, 31, 37, n / 2, n - 2, n - 1, 5})
      if (i >= 0 && i < n && seen.insert(i).second) targets.push_back(i);

    for (double ar : {fr, 2 * fr, 10.0}) {
      SCOPED_TRACE(ar);
      ComPtr<WMVFile> f = OpenFixture(file.name);
      ASSERT_EQ(f->SetVideoArrayFormat(w, h, ar), S_OK);
      for (std::size_t k = 0; k < targets.size(); ++k) {
        const LONG i = targets[k];
        const By by = k % 3 == 0 ? By::Frame : k % 3 == 1 ? By::Time : file.sound ? By::Sample : By::Frame;
        // A time and a sample inside file frame i; the frame they give by
        // the conversions of a seek.
        const LONG ms = static_cast<LONG>(std::ceil(i * 1000 / fr));
        const LONG sample = file.sound ? MulDiv(ms, rate, 1000) + 1 : 0;
        LONG target = i;
        HRESULT hr = S_OK;
        if (by == By::Frame) {
          hr = f->SeekToFrame(i);
        } else if (by == By::Time) {
          target = TruncFrameTime(ms * fr / 1000);
          hr = f->Seek(ms);
        } else {
          target = TruncFrameTime(TruncFrameTime(sample * 1000.0 / rate) * fr / 1000);
          hr = f->SeekToSample(sample);
        }
        target = std::min(target, n - 1);
        SCOPED_TRACE(::testing::Message() << "seek " << k << " (by " << static_cast<int>(by) << ") to frame "
                                          << target);
        ASSERT_EQ(hr, S_OK);
        EXPECT_EQ(Prop(f.Get(), &WMVFile::get_videoCurrentFrame), target);
        EXPECT_EQ(Prop(f.Get(), &WMVFile::get_videoCurrentTime), TruncFrameTime(target * 1000 / fr));
        if (file.sound) {
          const LONG at = Prop(f.Get(), &WMVFile::get_audioCurrentSample);
          // The sound is put at the frame's time, as the video reader is.
          const LONG t = Prop(f.Get(), &WMVFile::get_videoCurrentTime);
          EXPECT_EQ(Prop(f.Get(), &WMVFile::get_audioCurrentTime), t);
          EXPECT_EQ(at, MulDiv(t, rate, 1000));
          EXPECT_EQ(Read(f.Get(), 1000), Slice(sound, static_cast<std::size_t>(at) * channels, 1000u * channels))
              << "sound at sample " << at;
        }
        const LONG outputs = TruncFrameTime(ar / fr * target);
        for (int r = 0; r < 3 && Prop(f.Get(), &WMVFile::get_videoCurrentFrame) < n; ++r) {
          const std::vector<BYTE> got = ReadFrame(f.Get());
          const LONG c = Prop(f.Get(), &WMVFile::get_videoCurrentFrame);
          if (r == 0) {
            // The first array shows the target itself, unless frames after
            // it are read to make up a slower array frame.
            EXPECT_EQ(Prop(f.Get(), &WMVFile::get_videoCurrentTime), TruncFrameTime((outputs + 1) * 1000 / ar));
            if (ar >= fr) {
              EXPECT_EQ(c, target + 1);
            }
          }
          // Reading at a slower array rate skips frames; by the end which one
          // it read last is no longer told by the count.
          if (c > n || (c == n && ar < fr)) break;
          ASSERT_FALSE(got.empty()) << "read " << r;
          EXPECT_TRUE(got == sequential[c - 1]) << "read " << r << " shows file frame " << c - 1;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kolvat::test
