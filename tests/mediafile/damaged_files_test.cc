// Damaged but readable files (cut short, no duration in the header, a header
// that overstates its size, several video streams, a sound stream its
// decoder refuses): they open, hand out every picture ffmpeg decodes from
// their first video stream, and report the sound they cannot decode as absent.
#include <gtest/gtest.h>

#include "mediafile/ffmpeg_tools.h"
#include "mediafile/video_array.h"
#include "mediafile/wmv_test_util.h"
#include "support/paths.h"

namespace kolvat::test {
namespace {

// Same decoder, different YUV-to-RGB rounding (see the video file tests).
constexpr double kMinPsnr = 45.0;

struct DamagedCase {
  const char* name;
  bool indexed;  // the picture format carries a frame duration
};

TEST(DamagedFiles, OpenWithThePicturesThatDecodeAndNoSound) {
  const DamagedCase cases[] = {
      {"dmg-cut-three.wmv", true},
      {"dmg-one-picture.wmv", false},  // too few packets for the demuxer to measure a rate
      {"dmg-bad-audio.wmv", true},
      {"dmg-cut-header.wmv", true},  // its header's duration is the whole file's
      {"dmg-header-size.wmv", true},
      {"dmg-cut-15fps.wmv", true},
  };
  for (const DamagedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = FixturePath(c.name);
    ScriptedRuntime runtime;
    ComPtr<WMVFile> f = MakeWMVFile(runtime);
    ASSERT_EQ(f->OpenFile(Bstr(path).Get()), S_OK) << TakeErrorText();
    VARIANT_BOOL hasVideo = 0, hasAudio = VARIANT_TRUE, indexed = 0;
    f->get_hasVideo(&hasVideo);
    f->get_hasAudio(&hasAudio);
    f->IsWMVFileIndexed(&indexed);
    EXPECT_EQ(hasVideo, VARIANT_TRUE);
    EXPECT_EQ(hasAudio, VARIANT_FALSE);
    EXPECT_EQ(indexed != 0, c.indexed);
    EXPECT_EQ(GetLong(f.Get(), &WMVFile::get_audioSamplesCount), 0);

    const LONG w = GetLong(f.Get(), &WMVFile::get_videoWidth), h = GetLong(f.Get(), &WMVFile::get_videoHeight);
    const auto reference = DecodeWithFfmpeg(path, w, h);
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(GetLong(f.Get(), &WMVFile::get_videoFramesCount), static_cast<LONG>(reference.size()));
    double rate = 0;
    f->get_videoFrameRate(&rate);
    EXPECT_GT(rate, 0.0);

    SAFEARRAY* array = CreateVideoArray(w, h);
    VARIANT_BOOL ok = VARIANT_TRUE;
    size_t read = 0;
    for (; read <= reference.size(); ++read) {
      ASSERT_EQ(f->ReadVideoFast(reinterpret_cast<BYTE*>(array), &ok), S_OK);
      if (!ok) break;
      ASSERT_LT(read, reference.size());
      EXPECT_GE(ColourPsnr(ArrayBytes(array), reference[read]), kMinPsnr) << "frame " << read;
    }
    SafeArrayDestroy(array);
    EXPECT_EQ(read, reference.size());

    // The sound that does not decode is no sound, not a failure.
    SAFEARRAY* audio = nullptr;
    ASSERT_EQ(f->ReadAudio(4096, &audio), S_OK);
    EXPECT_EQ(SafeArrayElementCount(audio), 0u);
    SafeArrayDestroy(audio);
    EXPECT_EQ(f->CloseFile(), S_OK);
  }
}

}  // namespace
}  // namespace kolvat::test
