// Reading video from real files (made by the ffmpeg command at build time),
// compared with ffmpeg's own decode of the same frames.
#include <gtest/gtest.h>

#include "mediafile/ffmpeg_tools.h"
#include "mediafile/video_array.h"
#include "mediafile/wmv_test_util.h"
#include "support/paths.h"

namespace kolvat::test {
namespace {

// Our frames and ffmpeg's agree exactly, or as closely as two YUV-to-RGB
// conversions with different rounding can (both use FFmpeg's decoder, so
// any structural error shows as a PSNR far below this).
constexpr double kMinPsnr = 45.0;

struct OpenedFile {
  ScriptedRuntime runtime;  // nothing scripted: the FFmpeg readers
  ComPtr<WMVFile> object;
  LONG width = 0, height = 0;

  explicit OpenedFile(const std::string& path) {
    object = MakeWMVFile(runtime);
    EXPECT_EQ(object->OpenFile(Bstr(path).Get()), S_OK) << path << ": " << TakeErrorText();
    width = GetLong(object.Get(), &WMVFile::get_videoWidth);
    height = GetLong(object.Get(), &WMVFile::get_videoHeight);
  }
  // Frames read with ReadVideoFast into one array until none comes.
  std::vector<std::vector<BYTE>> ReadAll(LONG w, LONG h, int limit = 100000) {
    std::vector<std::vector<BYTE>> frames;
    SAFEARRAY* array = CreateVideoArray(w, h);
    VARIANT_BOOL ok = VARIANT_TRUE;
    while (static_cast<int>(frames.size()) < limit) {
      EXPECT_EQ(object->ReadVideoFast(reinterpret_cast<BYTE*>(array), &ok), S_OK);
      if (!ok) break;
      frames.push_back(ArrayBytes(array));
    }
    SafeArrayDestroy(array);
    return frames;
  }
};

// Index of the reference frame our frame matches best (PSNR), and that PSNR.
std::pair<int, double> BestMatch(const std::vector<BYTE>& frame, const std::vector<std::vector<BYTE>>& reference) {
  int best = -1;
  double psnr = 0;
  for (size_t k = 0; k < reference.size(); ++k)
    if (double p = ColourPsnr(frame, reference[k]); p > psnr) psnr = p, best = static_cast<int>(k);
  return {best, psnr};
}

TEST(ReadVideoFiles, EveryFrameEqualsFfmpegsDecode) {
  for (const char* name : {"mf-av-320x240-25.wmv", "mf-v-322x240-25.wmv", "mf-v-320x240-30.wmv", "mf-v-320x240-15.wmv"}) {
    SCOPED_TRACE(name);
    const std::string path = FixturePath(name);
    OpenedFile f(path);
    auto reference = DecodeWithFfmpeg(path, f.width, f.height);
    ASSERT_FALSE(reference.empty());
    auto frames = f.ReadAll(f.width, f.height);
    EXPECT_EQ(frames.size(), std::min<size_t>(reference.size(), GetLong(f.object.Get(), &WMVFile::get_videoFramesCount)));
    int exact = 0;
    for (size_t k = 0; k < frames.size() && k < reference.size(); ++k) {
      ASSERT_EQ(frames[k].size(), 4u * f.width * f.height);  // gapless, also for 322 columns
      const double psnr = ColourPsnr(frames[k], reference[k]);
      exact += std::isinf(psnr);
      ASSERT_GE(psnr, kMinPsnr) << "frame " << k;
    }
    RecordProperty(std::string(name) + "_exact_frames", exact);
  }
}

TEST(ReadVideoFiles, ArrayFasterThanFileRepeatsFileFrames) {
  const std::string path = FixturePath("mf-v-320x240-15.wmv");
  OpenedFile f(path);
  auto reference = DecodeWithFfmpeg(path, f.width, f.height);
  ASSERT_EQ(f.object->SetVideoArrayFormat(f.width, f.height, 30.0), S_OK);
  auto frames = f.ReadAll(f.width, f.height, 9);
  std::vector<int> which;
  for (const auto& frame : frames) which.push_back(BestMatch(frame, reference).first);
  EXPECT_EQ(which, (std::vector<int>{0, 0, 0, 1, 1, 2, 2, 3, 3}));
  EXPECT_EQ(GetLong(f.object.Get(), &WMVFile::get_videoCurrentFrame), 4);
}

TEST(ReadVideoFiles, FileFasterThanArrayDropsFileFrames) {
  const std::string path = FixturePath("mf-v-320x240-30.wmv");
  OpenedFile f(path);
  auto reference = DecodeWithFfmpeg(path, f.width, f.height);
  ASSERT_EQ(f.object->SetVideoArrayFormat(f.width, f.height, 10.0), S_OK);
  std::vector<int> which;
  std::vector<LONG> current;
  SAFEARRAY* array = CreateVideoArray(f.width, f.height);
  for (int call = 0; call < 3; ++call) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(f.object->ReadVideoFast(reinterpret_cast<BYTE*>(array), &ok), S_OK);
    ASSERT_TRUE(ok);
    auto [k, psnr] = BestMatch(ArrayBytes(array), reference);
    EXPECT_GE(psnr, kMinPsnr);
    which.push_back(k);
    current.push_back(GetLong(f.object.Get(), &WMVFile::get_videoCurrentFrame));
  }
  SafeArrayDestroy(array);
  // The file's frame time is 333,333 units, so its rate is 30.00003 and file
  // frame 5 ends at 199.9998 ms: a millionth short of the array frame's
  // 200 ms counts as reaching it, so the second call hands out frame 5 and
  // the third frame 8, as at exactly 30 frames per second.
  EXPECT_EQ(which, (std::vector<int>{0, 5, 8}));
  EXPECT_EQ(current, (std::vector<LONG>{1, 6, 9}));
  EXPECT_EQ(GetLong(f.object.Get(), &WMVFile::get_videoCurrentTime), 300);
}

TEST(ReadVideoFiles, ResizedArraysUseTheStretchResizingModeSelects) {
  const std::string path = FixturePath("mf-av-320x240-25.wmv");
  const LONG w = 320, h = 240, aw = 200, ah = 130;
  auto reference = DecodeWithFfmpeg(path, w, h);
  ASSERT_GE(reference.size(), 5u);
  for (LONG mode : {0, 1}) {
    SCOPED_TRACE(mode);
    OpenedFile f(path);
    f.object->put_ResizingMode(mode);
    ASSERT_EQ(f.object->SetVideoArrayFormat(aw, ah, 25.0), S_OK);
    auto frames = f.ReadAll(aw, ah, 5);
    ASSERT_EQ(frames.size(), 5u);
    for (size_t k = 0; k < frames.size(); ++k) {
      DibImage src, dst;
      src.Attach(reference[k].data(), w, h, 32);
      std::vector<BYTE> scaled(4u * aw * ah);
      dst.Attach(scaled.data(), aw, ah, 32);  // 4 x 200 bytes: no row padding
      if (mode == 1)
        dst.StretchBilinear(0, 0, aw, ah, src, 0, 0, w, h);
      else
        dst.StretchNearest(0, 0, aw, ah, src, 0, 0, w, h);
      EXPECT_GE(ColourPsnr(frames[k], scaled), kMinPsnr) << k;
    }
  }
}

}  // namespace
}  // namespace kolvat::test
