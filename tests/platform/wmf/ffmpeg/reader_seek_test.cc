// SetRange lands on the picture that shows at the start time and on the
// exact first audio sample, in files with and without an index.
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "platform/reader_test_util.h"

namespace kolvat::test {
namespace {

// The last sample that starts at or before t.
std::size_t Covering(const std::vector<TakenSample>& frames, QWORD t) {
  std::size_t k = 0;
  while (k + 1 < frames.size() && frames[k + 1].time <= t) ++k;
  return k;
}

// A copy of a fixture that ends with its Data Object: no index follows.
std::string WithoutIndex(const std::string& name) {
  std::vector<BYTE> bytes = ReadFileBytes(FixturePath(name));
  auto le64 = [&](std::size_t at) {
    QWORD v = 0;
    for (int i = 0; i < 8; ++i) v |= QWORD{bytes[at + i]} << (8 * i);
    return v;
  };
  const QWORD header = le64(16);
  const QWORD data = le64(header + 16);
  EXPECT_LT(header + data, bytes.size());  // there is an index to cut away
  bytes.resize(header + data);
  const std::string path = TempDir("reader-noindex") + "/" + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path;
}

// Seeks to `count` random times (and the first and last picture) and checks
// each against the pictures read from the start.
void CheckVideoSeeks(const std::string& path, WORD stream, int count) {
  ComPtr<IWMSyncReader> r;
  ASSERT_EQ(OpenReader(path, &r), S_OK);
  SelectOnly(r.Get(), stream);
  const std::vector<TakenSample> frames = TakeAll(r.Get(), stream);
  ASSERT_GT(frames.size(), 20u);
  const QWORD end = frames.back().time + frames.back().duration;
  std::mt19937 random(42);
  std::uniform_int_distribution<QWORD> at(0, end - 1);
  for (int i = 0; i < count; ++i) {
    const QWORD t = i == 0 ? 0 : i == 1 ? frames.back().time : at(random);
    SCOPED_TRACE(t);
    ASSERT_EQ(r->SetRange(t, 0), S_OK);
    const std::size_t k = Covering(frames, t);
    TakenSample s;
    ASSERT_TRUE(Take(r.Get(), stream, &s));
    EXPECT_EQ(s.time, frames[k].time);
    EXPECT_TRUE(s.bytes == frames[k].bytes) << "frame " << k;
    if (k + 1 < frames.size()) {
      ASSERT_TRUE(Take(r.Get(), stream, &s));
      EXPECT_EQ(s.time, frames[k + 1].time);
      EXPECT_TRUE(s.bytes == frames[k + 1].bytes);
    }
  }
}

TEST(ReaderSeek, VideoLandsOnThePictureShowingAtTheStart) {
  for (const char* file : {"reader-vga25.wmv", "reader-odd30.wmv"}) {
    SCOPED_TRACE(file);
    CheckVideoSeeks(FixturePath(file), 1, 40);
  }
}

TEST(ReaderSeek, FilesWithoutAnIndex) {
  SCOPED_TRACE("reader-vga25.wmv without index");
  CheckVideoSeeks(WithoutIndex("reader-vga25.wmv"), 1, 40);
}

TEST(ReaderSeek, RealFiles) {
  KOLVAT_REQUIRE_TESTDATA();
  // WMV7, WMV9 and VC-1 with B-frames (decode times only), WMV2; the moon
  // files have no index.
  struct Case {
    const char* name;
    WORD stream;
  };
  for (const Case& c : {Case{"media/moon_timecode-short-wmv7.wmv", 1}, Case{"media/moon_timecode-short-wmv9.wmv", 1},
                        Case{"media/moon_timecode-short-vc1-adv.wmv", 2}, Case{"media/splicer_1sec.wmv", 2}}) {
    SCOPED_TRACE(c.name);
    CheckVideoSeeks(TestDataPath(c.name), c.stream, 12);
  }
  // Pictures after this file's second key frame depend on those before it
  // as FFmpeg's WMV2 decoder gives them: a seek still gives the pictures
  // read from the start.
  CheckVideoSeeks(TestDataPath("media/dsnet_p.wmv"), 2, 12);
}

TEST(ReaderSeek, AudioStartsAtTheExactSample) {
  struct Case {
    const char* file;
    WORD stream;
    int rate, channels;
  };
  for (const Case& c : {Case{"reader-av25.wmv", 2, 44100, 2}, Case{"reader-audio.wma", 1, 44100, 2},
                        Case{"reader-wmv1-15.wmv", 2, 22050, 1}}) {
    SCOPED_TRACE(c.file);
    ComPtr<IWMSyncReader> r;
    ASSERT_EQ(OpenReader(FixturePath(c.file), &r), S_OK);
    SelectOnly(r.Get(), c.stream);
    std::vector<BYTE> pcm;
    for (const TakenSample& s : TakeAll(r.Get(), c.stream)) pcm.insert(pcm.end(), s.bytes.begin(), s.bytes.end());
    const std::size_t frameBytes = 2 * c.channels;
    const QWORD total = pcm.size() / frameBytes;
    std::mt19937 random(7);
    std::uniform_int_distribution<QWORD> at(0, total * 10000000 / c.rate - 1);
    for (int i = 0; i < 40; ++i) {
      const QWORD t = i == 0 ? 0 : at(random);
      SCOPED_TRACE(t);
      ASSERT_EQ(r->SetRange(t, 0), S_OK);
      const QWORD first = (t * c.rate + 5000000) / 10000000;  // nearest sample
      std::vector<BYTE> got;
      TakenSample s;
      ASSERT_TRUE(Take(r.Get(), c.stream, &s));
      EXPECT_NEAR(static_cast<double>(s.time), first * 1e7 / c.rate, 1.0);
      got = s.bytes;
      while (got.size() < 4096 && Take(r.Get(), c.stream, &s)) got.insert(got.end(), s.bytes.begin(), s.bytes.end());
      const std::size_t from = first * frameBytes;
      ASSERT_LE(from + got.size(), pcm.size());
      EXPECT_TRUE(std::equal(got.begin(), got.end(), pcm.begin() + from)) << "sample " << first;
    }
  }
}

TEST(ReaderSeek, BothStreamsFromOneReader) {
  ComPtr<IWMSyncReader> r;
  ASSERT_EQ(OpenReader(FixturePath("reader-av25.wmv"), &r), S_OK);
  std::vector<TakenSample> video, audio;
  for (const TakenSample& s : TakeAll(r.Get(), 0)) (s.stream == 1 ? video : audio).push_back(s);
  ASSERT_EQ(video.size(), 75u);
  ASSERT_FALSE(audio.empty());
  const QWORD t = 15000000;
  ASSERT_EQ(r->SetRange(t, 0), S_OK);
  bool sawVideo = false, sawAudio = false;
  TakenSample s;
  while ((!sawVideo || !sawAudio) && Take(r.Get(), 0, &s)) {
    if (s.stream == 1 && !sawVideo) {
      sawVideo = true;
      EXPECT_EQ(s.time, video[Covering(video, t)].time);
      EXPECT_TRUE(s.bytes == video[Covering(video, t)].bytes);
    }
    if (s.stream == 2 && !sawAudio) {
      sawAudio = true;
      EXPECT_EQ(s.time, t);  // 1.5 s is a whole number of samples at 44.1 kHz
    }
  }
  EXPECT_TRUE(sawVideo && sawAudio);
  // A range with an end stops there; SetRange(0, 0) starts over.
  ASSERT_EQ(r->SetRange(10000000, 5000000), S_OK);
  QWORD last = 0;
  int n = 0;
  while (Take(r.Get(), 0, &s)) {
    last = std::max(last, s.time);
    ++n;
  }
  EXPECT_GT(n, 10);
  EXPECT_LT(last, 15000000u);
  ASSERT_EQ(r->SetRange(0, 0), S_OK);
  ASSERT_TRUE(Take(r.Get(), 1, &s));
  EXPECT_EQ(s.time, 0u);
  EXPECT_TRUE(s.bytes == video[0].bytes);
}

}  // namespace
}  // namespace kolvat::test

namespace kolvat::test {
namespace {

TEST(ReaderStreams, AStreamLeftUnreadLosesOldPacketsCleanly) {
  // Both streams stay selected, but only audio is asked for at first: the
  // video packets waiting meanwhile are bounded, and when video is asked
  // for at last it resumes at a key frame with whole pictures.
  const std::string path = FixturePath("reader-vga25.wmv");
  ComPtr<IWMSyncReader> plain;
  ASSERT_EQ(OpenReader(path, &plain), S_OK);
  SelectOnly(plain.Get(), 1);
  const std::vector<TakenSample> frames = TakeAll(plain.Get(), 1);

  ComPtr<IWMSyncReader> r;
  ASSERT_EQ(OpenReader(path, &r), S_OK);
  TakenSample s;
  for (int i = 0; i < 80; ++i) ASSERT_TRUE(Take(r.Get(), 2, &s));  // 3.4 s: more than the bound
  ASSERT_TRUE(Take(r.Get(), 1, &s));
  std::size_t k = 0;
  while (k < frames.size() && frames[k].time != s.time) ++k;
  ASSERT_LT(k, frames.size());
  EXPECT_EQ(k, 50u);  // the first key frame after the packets dropped
  EXPECT_TRUE(s.bytes == frames[k].bytes) << "frame " << k;
  EXPECT_TRUE(s.flags & WM_SF_CLEANPOINT);
  for (int i = 1; i < 5 && Take(r.Get(), 1, &s); ++i) EXPECT_TRUE(s.bytes == frames[k + i].bytes) << k + i;
}

}  // namespace
}  // namespace kolvat::test
