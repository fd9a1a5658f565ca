// Reading with video decoded ahead on several threads gives what one thread
// gives, byte for byte, with the same counters and the same sound, from the
// start and after seeks, at several array rates and sizes; on every real
// file and every fixture with video.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "mediafile/video_array.h"
#include "mediafile/wmv_test_util.h"
#include "platform/com/safearray.h"
#include "support/media_files.h"

namespace kolvat::test {
namespace {

constexpr LONG kThreads = 4;

struct Reader {
  ComPtr<WMVFile> object;
  SAFEARRAY* array = nullptr;
  bool open = false;

  Reader(const std::string& path, LONG threads) {
    WMVFile* raw = nullptr;
    EXPECT_EQ(WMVFile::Create(&raw), S_OK);
    object = ComPtr<WMVFile>::Adopt(raw);
    object->SetDecodingThreads(threads);
    open = object->OpenFile(Bstr(path).Get()) == S_OK;
    (void)TakeErrorText();
  }
  ~Reader() {
    if (array) SafeArrayDestroy(array);
  }
  bool HasVideo() {
    VARIANT_BOOL v = VARIANT_FALSE;
    object->get_hasVideo(&v);
    return open && v;
  }
  void Shape(LONG w, LONG h, double rate) {
    ASSERT_EQ(object->SetVideoArrayFormat(w, h, rate), S_OK);
    if (array) SafeArrayDestroy(array);
    array = CreateVideoArray(w, h);
  }
  // One array frame and the counters after it.
  struct Step {
    VARIANT_BOOL written = VARIANT_FALSE;
    std::vector<BYTE> bytes;
    LONG frame = 0, time = 0;
    std::vector<BYTE> sound;
    HRESULT soundResult = S_OK;
  };
  Step Next(LONG soundFrames) {
    Step s;
    EXPECT_EQ(object->ReadVideoFast(reinterpret_cast<BYTE*>(array), &s.written), S_OK);
    if (s.written) s.bytes = ArrayBytes(array);
    s.frame = GetLong(object.Get(), &WMVFile::get_videoCurrentFrame);
    s.time = GetLong(object.Get(), &WMVFile::get_videoCurrentTime);
    if (soundFrames > 0) {
      SAFEARRAY* audio = nullptr;
      s.soundResult = object->ReadAudio(soundFrames, &audio);
      if (audio) {
        s.sound = ArrayBytes(audio);
        SafeArrayDestroy(audio);
      }
      (void)TakeErrorText();
    }
    return s;
  }
};

// Reads `count` array frames (all when negative) from both in step; false
// after the first difference, which it reports.
bool SameFrames(Reader& one, Reader& many, int count, LONG soundFrames, const std::string& where) {
  for (int n = 0; count < 0 || n < count; ++n) {
    const Reader::Step a = one.Next(soundFrames), b = many.Next(soundFrames);
    const bool same = a.written == b.written && a.frame == b.frame && a.time == b.time && a.bytes == b.bytes &&
                      a.sound == b.sound && a.soundResult == b.soundResult;
    if (!same) {
      ADD_FAILURE() << where << ": array frame " << n << " differs (written " << a.written << "/" << b.written
                    << ", frame " << a.frame << "/" << b.frame << ", time " << a.time << "/" << b.time
                    << ", pictures " << (a.bytes == b.bytes ? "same" : "differ") << ", sound "
                    << (a.sound == b.sound ? "same" : "differs") << ")";
      return false;
    }
    if (!a.written) return true;
  }
  return true;
}

// One file at one of six shapes (its own size or a smaller odd one; its own
// rate, a slower or a faster one), from the start and after 20 seeks.
class ReadAheadFile : public ::testing::TestWithParam<std::tuple<std::string, int>> {};

TEST_P(ReadAheadFile, EqualsOneThreadFromTheStartAndAfterSeeks) {
  const std::string& path = std::get<0>(GetParam());
  const int shapeIndex = std::get<1>(GetParam()) / 3, rateIndex = std::get<1>(GetParam()) % 3;
  Reader probe(path, 1);
  if (!probe.HasVideo()) GTEST_SKIP() << path << " has no video to read";
  const LONG w = GetLong(probe.object.Get(), &WMVFile::get_videoWidth);
  const LONG h = GetLong(probe.object.Get(), &WMVFile::get_videoHeight);
  const LONG frames = GetLong(probe.object.Get(), &WMVFile::get_videoFramesCount);
  double fr = 0;
  probe.object->get_videoFrameRate(&fr);
  VARIANT_BOOL audio = VARIANT_FALSE;
  probe.object->get_hasAudio(&audio);
  const LONG rate = audio ? GetLong(probe.object.Get(), &WMVFile::get_audioFrequency) : 0;
  struct Shape {
    LONG w, h;
  };
  // The file's own size, and a smaller one of odd sides (resized).
  const Shape shapes[] = {{w, h}, {std::max<LONG>(w / 2 + 1, 1), std::max<LONG>(h / 3 + 1, 1)}};
  // The file's own rate, slower (frames dropped) and faster (frames repeated).
  const double rates[] = {fr, fr * 0.4, fr * 2.5};
  std::mt19937 random(static_cast<unsigned>(std::hash<std::string>()(path)) + std::get<1>(GetParam()));
  const Shape shape = shapes[shapeIndex];
  const double ar = rates[rateIndex];
  const std::string where =
      path + " at " + std::to_string(shape.w) + "x" + std::to_string(shape.h) + ", " + std::to_string(ar) + " fps";
  Reader one(path, 1), many(path, kThreads);
  ASSERT_TRUE(one.open && many.open);
  one.Shape(shape.w, shape.h, ar);
  many.Shape(shape.w, shape.h, ar);
  const LONG sound = rate > 0 ? static_cast<LONG>(rate / ar) : 0;
  if (!SameFrames(one, many, -1, sound, where + ", from the start")) return;
  for (int s = 0; s < 20; ++s) {
    const LONG target = static_cast<LONG>(random() % static_cast<unsigned>(std::max<LONG>(frames, 1)));
    const int count = 1 + static_cast<int>(random() % 60);
    ASSERT_EQ(one.object->SeekToFrame(target), many.object->SeekToFrame(target));
    if (!SameFrames(one, many, count, sound, where + ", after a seek to " + std::to_string(target))) return;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFile, ReadAheadFile,
                         ::testing::Combine(::testing::ValuesIn(EveryWmvFile()), ::testing::Range(0, 6)),
                         [](const auto& info) {
                           return FileTestName(std::get<0>(info.param)) + "_" + std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace kolvat::test
