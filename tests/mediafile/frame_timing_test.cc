// Frame timing: rates a hair off a whole one, streams that declare no frame
// duration, pictures at uneven times, the frame count, and the first frame
// after a seek when the arrays come faster than the file.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <sstream>

#include "mediafile/ffmpeg_tools.h"
#include "mediafile/frame_timing.h"
#include "mediafile/time_math.h"
#include "mediafile/video_array.h"
#include "mediafile/wmv_test_util.h"
#include "support/paths.h"

namespace kolvat::test {
namespace {

constexpr double kMinPsnr = 45.0;

TEST(FrameTimeArithmetic, AHairBelowAWholeValueCountsAsIt) {
  struct Case {
    double value;
    LONG expected;
  } cases[] = {
      {6 * 1000 / (1e7 / 333333), 200},   // file frame 5 of a 30.00003 fps file ends at 200 ms
      {5000 * (1e7 / 666667) / 1000, 75},  // 5 s on a 14.9999925 fps file is frame 75
      {15 * 1000 / (1e7 / 666666), 1000},  // 15 frames at 15.000015 fps end at 1 s
      {199.9996, 199},                     // two millionths below: a real difference
      {66.66, 66},
      {0.9999995, 1},
      {0.0, 0},
      {-0.5, 0},
      {7.0, 7},
  };
  for (const Case& c : cases) EXPECT_EQ(TruncFrameTime(c.value), c.expected) << c.value;
  // A minute at 15.000015 fps against an array at 15: every array frame
  // ends with its file frame.
  const double fr = 1e7 / 666666;
  for (int n = 1; n <= 900; ++n)
    ASSERT_EQ(TruncFrameTime(n * 1000 / fr), TruncFrameTime(n * 1000 / 15.0)) << n;
}

struct RealFile {
  ScriptedRuntime runtime;  // nothing scripted: the FFmpeg readers
  ComPtr<WMVFile> object;
  LONG width = 0, height = 0;

  explicit RealFile(const std::string& path) {
    object = MakeWMVFile(runtime);
    EXPECT_EQ(object->OpenFile(Bstr(path).Get()), S_OK) << path << ": " << TakeErrorText();
    width = GetLong(object.Get(), &WMVFile::get_videoWidth);
    height = GetLong(object.Get(), &WMVFile::get_videoHeight);
  }
  double Rate() {
    double r = 0;
    object->get_videoFrameRate(&r);
    return r;
  }
  // Arrays read with ReadVideoFast until none comes (kept when `keep`).
  std::vector<std::vector<BYTE>> ReadAll(bool keep, int* count) {
    std::vector<std::vector<BYTE>> frames;
    SAFEARRAY* array = CreateVideoArray(width, height);
    VARIANT_BOOL ok = VARIANT_TRUE;
    *count = 0;
    for (; *count < 100000; ++*count) {
      EXPECT_EQ(object->ReadVideoFast(reinterpret_cast<BYTE*>(array), &ok), S_OK);
      if (!ok) break;
      if (keep) frames.push_back(ArrayBytes(array));
    }
    SafeArrayDestroy(array);
    return frames;
  }
};

int BestMatch(const std::vector<BYTE>& frame, const std::vector<std::vector<BYTE>>& reference, double* psnr) {
  int best = -1;
  *psnr = 0;
  for (size_t k = 0; k < reference.size(); ++k)
    if (double p = ColourPsnr(frame, reference[k]); p > *psnr) *psnr = p, best = static_cast<int>(k);
  return best;
}

// The picture of the reference each array shows.
std::vector<int> Shown(const std::vector<std::vector<BYTE>>& arrays, const std::vector<std::vector<BYTE>>& reference) {
  std::vector<int> shown;
  for (const auto& a : arrays) {
    double psnr = 0;
    shown.push_back(BestMatch(a, reference, &psnr));
    EXPECT_GE(psnr, kMinPsnr) << "array " << shown.size() - 1;
  }
  return shown;
}

LONG FfprobeFrameCount(const std::string& path) {
  return std::stol("0" + RunCommand("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                    "stream=nb_read_frames -of csv=p=0 " +
                                    Quoted(path)));
}

// Presentation times (ms) of the pictures ffmpeg decodes.
std::vector<LONG> FfprobePictureTimes(const std::string& path) {
  std::istringstream in(RunCommand("ffprobe -v error -select_streams v:0 -show_entries frame=best_effort_timestamp "
                                   "-of csv=p=0 " +
                                   Quoted(path)));
  std::vector<LONG> times;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) times.push_back(std::stol(line));
  return times;
}

TEST(FrameCount, ReadingAtTheFilesRateHandsOutEveryFrameAndTheCountSaysSo) {
  KOLVAT_REQUIRE_TESTDATA();
  const std::string files[] = {TestDataPath("media/dsnet_p.wmv"),
                               TestDataPath("media/moon_timecode-short-wmv7.wmv"),
                               TestDataPath("media/moon_timecode-short-wmv9.wmv"),
                               TestDataPath("media/moon_timecode-short-vc1-adv.wmv"),
                               TestDataPath("media/splicer_1sec.wmv"),
                               FixturePath("frames-ntsc.wmv"),
                               FixturePath("frames-wmv1.wmv"),
                               FixturePath("mf-v-320x240-15.wmv"),
                               FixturePath("mf-av-320x240-25.wmv")};
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    RealFile f(path);
    const LONG declared = GetLong(f.object.Get(), &WMVFile::get_videoFramesCount);
    int read = 0;
    f.ReadAll(false, &read);
    EXPECT_EQ(read, declared);
    EXPECT_EQ(read, FfprobeFrameCount(path));
  }
}

// The count is the first frame whose start is not more than the slack before
// the end (1 ms, none for frames shorter than 2 ms); ends past the 32-bit
// milliseconds (a damaged file's time stamps) show every frame a LONG can
// number.
TEST(FrameCount, IsTheFirstFrameNotShownForAnyEnd) {
  auto firstNotShown = [](double fr, LONG slack, std::uint64_t endMs) {
    LONG c = 0;
    while (static_cast<std::uint64_t>(TruncFrameTime(c * 1000.0 / fr)) + slack < endMs) ++c;
    return c;
  };
  const struct {
    double fr;
    LONG slack;
  } rates[] = {{1e7 / 666666, 1}, {1e7 / 333333, 1}, {15.0, 1}, {29.97, 1}, {0.1, 1},
               {500.0, 1},        {1000.0, 0},      {750.0, 0}, {1e7 / 666667, 1}};
  for (const auto& r : rates)
    for (std::uint64_t endMs : {0, 1, 2, 3, 66, 67, 68, 1000, 1001, 2000, 4321, 60001})
      EXPECT_EQ(FramesBeforeEnd(r.fr, endMs), firstNotShown(r.fr, r.slack, endMs)) << r.fr << " fps, " << endMs;
  // The last 1 ms frame of a 2 s file at 1000 fps.
  EXPECT_EQ(FramesBeforeEnd(1000.0, 2000), 2000);
  // Found in a few dozen steps, not by walking up from an estimate: that took
  // seconds per call (minutes under the sanitizers) for such ends.
  const auto start = std::chrono::steady_clock::now();
  for (std::uint64_t endMs : {std::uint64_t{kLongMax} + 2, std::uint64_t{4294914758}, ~std::uint64_t{0}})
    EXPECT_EQ(FramesBeforeEnd(1e7 / 666667, endMs), kLongMax) << endMs;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(FramesBeforeEnd(0, 5000), 0);
  EXPECT_EQ(FramesBeforeEnd(std::nan(""), 5000), 0);
}

// Frames of 1 to 8 ms: the millisecond slack of longer frames would take a
// 1 ms frame's own sample for its neighbour's. Every frame is read, once and
// in order, the count is ffprobe's, and a seek lands on its frame.
TEST(FrameCount, ShortFramesReadEveryFrameOnce) {
  for (const char* name : {"fast-1000.wmv", "fast-500.wmv", "fast-400.wmv", "fast-250.wmv", "fast-120.wmv"}) {
    SCOPED_TRACE(name);
    const std::string path = FixturePath(name);
    RealFile f(path);
    const auto reference = DecodeWithFfmpeg(path, f.width, f.height);
    ASSERT_EQ(static_cast<LONG>(reference.size()), FfprobeFrameCount(path));
    EXPECT_EQ(GetLong(f.object.Get(), &WMVFile::get_videoFramesCount), FfprobeFrameCount(path));
    int read = 0;
    const auto arrays = f.ReadAll(true, &read);
    ASSERT_EQ(arrays.size(), reference.size());
    int wrong = 0;
    for (size_t c = 0; c < arrays.size(); ++c) wrong += ColourPsnr(arrays[c], reference[c]) < kMinPsnr;
    EXPECT_EQ(wrong, 0);
    const auto n = static_cast<LONG>(reference.size());
    for (LONG target : {1, n / 2 - 1, n - 2, n - 1}) {
      ASSERT_EQ(f.object->SeekToFrame(target), S_OK);
      SAFEARRAY* array = nullptr;
      ASSERT_EQ(f.object->ReadVideo(&array), S_OK);
      EXPECT_GE(ColourPsnr(ArrayBytes(array), reference[target]), kMinPsnr) << "seek to " << target;
      SafeArrayDestroy(array);
    }
  }
}

TEST(MeasuredFrameDuration, StreamsWithoutADeclaredRateReadEveryPicture) {
  struct Case {
    const char* name;
    int firstShownFor;  // arrays that show the first picture, 0 for any number
  } cases[] = {
      {"frames-pause15.wmv", 13},  // 0 .. 800 ms, before the second picture at 833 ms
      {"frames-late15.wmv", 0},    // how long depends on where the file's clock starts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = FixturePath(c.name);
    RealFile f(path);
    VARIANT_BOOL indexed = VARIANT_TRUE;
    f.object->IsWMVFileIndexed(&indexed);
    EXPECT_EQ(indexed, VARIANT_FALSE);
    EXPECT_NEAR(f.Rate(), 15.0, 15e-4);
    const auto reference = DecodeWithFfmpeg(path, f.width, f.height);
    ASSERT_FALSE(reference.empty());
    int read = 0;
    const auto shown = Shown(f.ReadAll(true, &read), reference);
    EXPECT_EQ(read, GetLong(f.object.Get(), &WMVFile::get_videoFramesCount));
    // Every picture, in order, none left out.
    std::vector<int> distinct;
    for (int k : shown)
      if (distinct.empty() || distinct.back() != k) distinct.push_back(k);
    std::vector<int> all(reference.size());
    for (size_t k = 0; k < all.size(); ++k) all[k] = static_cast<int>(k);
    EXPECT_EQ(distinct, all);
    if (c.firstShownFor) {
      EXPECT_EQ(std::count(shown.begin(), shown.end(), 0), c.firstShownFor);
    }
  }
}

TEST(UnevenPictureTimes, EachArrayShowsThePictureOnScreenAtItsTime) {
  const std::string path = FixturePath("frames-vfr30.wmv");
  RealFile f(path);
  const double fr = f.Rate();
  EXPECT_NEAR(fr, 30.0, 30e-4);
  const auto reference = DecodeWithFfmpeg(path, f.width, f.height);
  const auto times = FfprobePictureTimes(path);
  ASSERT_EQ(times.size(), reference.size());
  ASSERT_GE(times.size(), 14u);
  int read = 0;
  const auto shown = Shown(f.ReadAll(true, &read), reference);
  EXPECT_EQ(read, GetLong(f.object.Get(), &WMVFile::get_videoFramesCount));
  ASSERT_GE(shown.size(), 20u);
  for (size_t c = 0; c < shown.size(); ++c) {
    // The last picture that has started by the array frame's start (times
    // are whole milliseconds: one that starts within 1 ms counts).
    const LONG start = static_cast<LONG>(std::floor(c * 1000 / fr + 1e-3));
    int onScreen = 0;
    while (onScreen + 1 < static_cast<int>(times.size()) && times[onScreen + 1] <= start + 1) ++onScreen;
    EXPECT_EQ(shown[c], onScreen) << "array frame " << c << " at " << start << " ms";
  }
  // The pause from 433 to 633 ms holds the picture of 433 ms.
  EXPECT_EQ(times[12], 433);
  EXPECT_EQ(shown[14], 12);
}

TEST(SeekWithFasterArrays, TheFirstArrayAfterASeekShowsTheTarget) {
  struct Case {
    double arrayRate;
    bool byTime;
    LONG position;
    int frame;
  } cases[] = {
      {50.0, false, 10, 10},
      {60.0, true, 3000, 75},
      {50.0, false, 0, 0},
      {50.0, true, 1000, 25},
  };
  const std::string path = FixturePath("mf-av-320x240-25.wmv");
  RealFile plain(path);
  const auto reference = DecodeWithFfmpeg(path, plain.width, plain.height);
  ASSERT_GE(reference.size(), 76u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    RealFile f(path);
    ASSERT_EQ(f.object->SetVideoArrayFormat(f.width, f.height, c.arrayRate), S_OK);
    // Some reading first, so that a stale array is at hand to be repeated.
    SAFEARRAY* a = nullptr;
    for (int k = 0; k < 3; ++k) {
      ASSERT_EQ(f.object->ReadVideo(&a), S_OK);
      SafeArrayDestroy(a);
    }
    ASSERT_EQ(c.byTime ? f.object->Seek(c.position) : f.object->SeekToFrame(c.position), S_OK);
    std::vector<std::vector<BYTE>> arrays;
    for (int k = 0; k < 3; ++k) {
      ASSERT_EQ(f.object->ReadVideo(&a), S_OK);
      arrays.push_back(ArrayBytes(a));
      SafeArrayDestroy(a);
    }
    const auto shown = Shown(arrays, reference);
    EXPECT_EQ(shown[0], c.frame);
    // Then on from there: the target again or the frame after it.
    EXPECT_GE(shown[1], c.frame);
    EXPECT_LE(shown[2], c.frame + 1);
  }
}

constexpr LONG kW = 8, kH = 4;

TEST(RatesAHairOff, ReadAtTheWholeRateTheyLoseNoFrame) {
  // 666,666 units: 15.000015 frames per second, read at 15.
  ScriptedSetup s(ScriptedVideoFile(kW, kH, 60, 666666, 666666));
  ASSERT_EQ(s.Open(), S_OK);
  ASSERT_EQ(s.object->SetVideoArrayFormat(kW, kH, 15.0), S_OK);
  for (int n = 0; n < 60; ++n) {
    SCOPED_TRACE(n);
    SAFEARRAY* a = nullptr;
    ASSERT_EQ(s.object->ReadVideo(&a), S_OK);
    EXPECT_TRUE(SameColours(ArrayBytes(a), Expected32(PatternFrame(kW, kH, n), kW, kH)));
    SafeArrayDestroy(a);
    EXPECT_EQ(GetLong(s.object.Get(), &WMVFile::get_videoCurrentFrame), n + 1);
  }
}

TEST(RatesAHairOff, SeekByTimeLandsOnTheFrameOfThatTime) {
  // 666,667 units: 14.9999925 frames per second; 5 s is frame 75.
  ScriptedSetup s(ScriptedVideoFile(kW, kH, 90, 666667, 666667));
  ASSERT_EQ(s.Open(), S_OK);
  ASSERT_EQ(s.object->Seek(5000), S_OK);
  EXPECT_EQ(GetLong(s.object.Get(), &WMVFile::get_videoCurrentFrame), 75);
  EXPECT_EQ(GetLong(s.object.Get(), &WMVFile::get_videoCurrentTime), 5000);
  SAFEARRAY* a = nullptr;
  ASSERT_EQ(s.object->ReadVideo(&a), S_OK);
  EXPECT_TRUE(SameColours(ArrayBytes(a), Expected32(PatternFrame(kW, kH, 75), kW, kH)));
  SafeArrayDestroy(a);
  // The getter keeps the file's own rate.
  double rate = 0;
  s.object->get_videoFrameRate(&rate);
  EXPECT_DOUBLE_EQ(rate, 1e7 / 666667);
}

}  // namespace
}  // namespace kolvat::test
