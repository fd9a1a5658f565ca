// Reading real files by either array rule: each array frame is, byte for
// byte, the file frame the array clock names (as a read at the file's own
// rate gives it), labelled with the time it shows, from the start and after
// seeks; at rates below, equal to and above the file's and on uneven
// picture times.
#include <gtest/gtest.h>

#include <cmath>

#include "mediafile/array_clock.h"
#include "mediafile/video_array.h"
#include "mediafile/wmv_test_util.h"
#include "support/paths.h"

namespace kolvat::test {
namespace {

using Rule = ArrayClock::Rule;
using Frame = std::vector<BYTE>;

struct Reader {
  ScriptedRuntime runtime;  // nothing scripted: the FFmpeg readers
  ComPtr<WMVFile> object;
  LONG width = 0, height = 0, count = 0;
  double rate = 0;

  explicit Reader(const std::string& path) {
    object = MakeWMVFile(runtime);
    EXPECT_EQ(object->OpenFile(Bstr(path).Get()), S_OK) << path << ": " << TakeErrorText();
    width = GetLong(object.Get(), &WMVFile::get_videoWidth);
    height = GetLong(object.Get(), &WMVFile::get_videoHeight);
    count = GetLong(object.Get(), &WMVFile::get_videoFramesCount);
    object->get_videoFrameRate(&rate);
  }
  // Frames until none comes, each with the time it shows.
  std::vector<Frame> ReadAll(std::vector<double>* times = nullptr, int limit = 100000) {
    std::vector<Frame> frames;
    SAFEARRAY* array = CreateVideoArray(width, height);
    VARIANT_BOOL ok = VARIANT_TRUE;
    while (static_cast<int>(frames.size()) < limit) {
      EXPECT_EQ(object->ReadVideoFast(reinterpret_cast<BYTE*>(array), &ok), S_OK);
      if (!ok) break;
      frames.push_back(ArrayBytes(array));
      if (times) times->push_back(object->ShownTime());
    }
    SafeArrayDestroy(array);
    return frames;
  }
};

const char* const kFiles[] = {"mf-v-320x240-15.wmv", "mf-v-320x240-30.wmv", "mf-av-320x240-25.wmv",
                              "frames-vfr30.wmv"};

TEST(ArrayRulesOnFiles, EachArrayFrameIsTheFileFrameTheClockNames) {
  for (const char* name : kFiles) {
    SCOPED_TRACE(name);
    Reader plain(FixturePath(name));
    const std::vector<Frame> file = plain.ReadAll();
    ASSERT_EQ(static_cast<LONG>(file.size()), plain.count);
    for (double arrayRate : {2.5, 10.0, plain.rate, 24.0, 60.0}) {
      for (Rule rule : {Rule::Object, Rule::OnScreen}) {
        SCOPED_TRACE(testing::Message() << arrayRate << " fps, " << (rule == Rule::Object ? "object" : "on screen"));
        Reader f(FixturePath(name));
        ASSERT_EQ(f.object->SetVideoArrayClock(arrayRate, rule), S_OK);
        std::vector<double> times;
        const std::vector<Frame> got = f.ReadAll(&times);
        const ArrayClock clock(plain.rate, arrayRate, rule);
        const std::vector<std::int64_t> plan = clock.Plan(f.count, f.count, 0, f.count * 100);
        ASSERT_EQ(got.size(), plan.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
          ASSERT_TRUE(got[k] == file[static_cast<std::size_t>(plan[k])]) << "array frame " << k << ", file frame "
                                                                         << plan[k];
          const double shows = rule == Rule::OnScreen ? clock.ArrayFrameTime(static_cast<std::int64_t>(k))
                                                      : clock.FileFrameTime(plan[k]);
          ASSERT_DOUBLE_EQ(times[k], shows) << "array frame " << k;
        }
        // A faster array shows the last file frame for all its ticks.
        if (rule == Rule::OnScreen && arrayRate >= plain.rate) {
          EXPECT_EQ(plan.back(), f.count - 1);
        }
      }
    }
  }
}

TEST(ArrayRulesOnFiles, OnScreenAfterASeekGoesOnFromTheTick) {
  for (const char* name : {"mf-av-320x240-25.wmv", "frames-vfr30.wmv"}) {
    SCOPED_TRACE(name);
    Reader plain(FixturePath(name));
    const std::vector<Frame> file = plain.ReadAll();
    for (double arrayRate : {10.0, 60.0}) {
      SCOPED_TRACE(arrayRate);
      Reader f(FixturePath(name));
      ASSERT_EQ(f.object->SetVideoArrayClock(arrayRate, Rule::OnScreen), S_OK);
      const ArrayClock clock(plain.rate, arrayRate, Rule::OnScreen);
      for (LONG target : {LONG{17}, LONG{3}, f.count / 2, LONG{0}, f.count - 1}) {
        SCOPED_TRACE(target);
        ASSERT_EQ(f.object->SeekToFrame(target), S_OK);
        const std::vector<Frame> got = f.ReadAll(nullptr, 3);
        const std::int64_t first = clock.ArrayFrameAt(target);
        // No tick of a slower array may fall on the last file frame.
        EXPECT_EQ(got.empty(), clock.OnScreen(first) >= f.count);
        for (std::size_t k = 0; k < got.size(); ++k) {
          const std::int64_t shown = clock.OnScreen(first + static_cast<std::int64_t>(k));
          ASSERT_LT(shown, f.count);
          EXPECT_TRUE(got[k] == file[static_cast<std::size_t>(shown)]) << "array frame " << first + k;
        }
      }
      // Changing the rate or the rule midway goes on from the frame reached.
      ASSERT_EQ(f.object->SeekToFrame(10), S_OK);
      ASSERT_EQ(f.object->SetVideoArrayClock(plain.rate, Rule::Object), S_OK);
      const std::vector<Frame> on = f.ReadAll(nullptr, 2);
      ASSERT_EQ(on.size(), 2u);
      EXPECT_TRUE(on[0] == file[10] && on[1] == file[11]);
    }
  }
  // Rates that are no rates are refused.
  Reader f(FixturePath("mf-av-320x240-25.wmv"));
  EXPECT_TRUE(FAILED(f.object->SetVideoArrayClock(0.0, Rule::OnScreen)));
  EXPECT_TRUE(FAILED(f.object->SetVideoArrayClock(std::nan(""), Rule::Object)));
}

}  // namespace
}  // namespace kolvat::test
