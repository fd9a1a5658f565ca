// The real files made by other tools: each reads with the properties ffprobe
// reports and decodes as the ffmpeg command does, or fails with a clean
// HRESULT at open.
#include <gtest/gtest.h>

#include "platform/reader_test_util.h"
#include "support/file_clock.h"

namespace kolvat::test {
namespace {

// One row of expectations. When `open` is a failure code the test never looks at the remaining
// fields, so those rows leave them zero.
struct RealFile {
  const char* name;
  HRESULT open;
  int width, height;     // 0: no video
  // In units of 100 ns: 333333 is 30 frames a second, 666667 is 15.
  LONGLONG frame;        // AvgTimePerFrame
  int rate, channels;    // 0: no audio
  QWORD durationMs;
};

const RealFile kFiles[] = {
    {"media/dsnet_p.wmv", S_OK, 320, 240, 666667, 32000, 2, 12466},
    {"media/splicer_1sec.wmv", S_OK, 320, 240, 333333, 22050, 2, 1000},
    {"media/moon_timecode-short-wmv7.wmv", S_OK, 720, 480, 333333, 0, 0, 2033},
    {"media/moon_timecode-short-wmv9.wmv", S_OK, 720, 480, 333333, 0, 0, 2033},
    {"media/moon_timecode-short-vc1-adv.wmv", S_OK, 1280, 720, 333333, 0, 0, 2000},
    {"media/taglib_lossless.wma", S_OK, 0, 0, 0, 44100, 2, 3549},
    {"media/tika_testWMA.wma", S_OK, 0, 0, 0, 44100, 1, 3299},
    // Protected content cut short: nothing here can decrypt it.
    {"media/fate_wmv_drm.wmv", NS_E_PROTECTED_CONTENT, 0, 0, 0, 0, 0, 0},
    // A header without data, and a damaged header.
    {"media/exiftool_ASF.wmv", NS_E_INVALID_DATA, 0, 0, 0, 0, 0, 0},
    {"media/mm_CWE-835.wma", NS_E_INVALID_DATA, 0, 0, 0, 0, 0, 0},
};

// Gives the file's length in units of 100 ns. Failure comes back as 0, which no row that opens
// expects, so a missing attribute fails the comparison in the test.
QWORD DurationAttribute(IWMSyncReader* r) {
  ComPtr<IWMHeaderInfo> info = ComPtr<IWMSyncReader>(r).As<IWMHeaderInfo>();
  // Stream 0 asks for the attribute of the whole file; `length` goes in as the size of `value` in
  // bytes.
  WORD stream = 0, length = 8;
  WMT_ATTR_DATATYPE type;
  QWORD value = 0;
  if (!info || FAILED(info->GetAttributeByName(&stream, u"Duration", &type, reinterpret_cast<BYTE*>(&value), &length)))
    return 0;
  return value;
}

TEST(ReaderRealFiles, ReadAsFfmpegDoesOrFailCleanly) {
  KOLVAT_REQUIRE_TESTDATA();
  const std::string dir = TempDir("reader-real");
  for (const RealFile& f : kFiles) {
    SCOPED_TRACE(f.name);
    const std::string path = TestDataPath(f.name);
    ComPtr<IWMSyncReader> r;
    // An ASSERT that fails here ends the whole test, so the rows after it are not tried.
    ASSERT_EQ(OpenReader(path, &r), f.open);
    if (FAILED(f.open)) {
      TakenSample s;
      // Starts as success, so the check below passes only if Take itself reports the error.
      HRESULT hr = S_OK;
      EXPECT_FALSE(Take(r.Get(), 0, &s, &hr));
      EXPECT_EQ(hr, NS_E_INVALID_REQUEST);
      continue;
    }
    // The division drops the part below a millisecond: 12466 accepts 124660000 to 124669999.
    EXPECT_EQ(DurationAttribute(r.Get()) / 10000, f.durationMs);
    DWORD outputs = 0;
    ASSERT_EQ(r->GetOutputCount(&outputs), S_OK);
    EXPECT_EQ(outputs, (f.width ? 1u : 0u) + (f.rate ? 1u : 0u));
    for (DWORD o = 0; o < outputs; ++o) {
      WORD stream = 0;
      ASSERT_EQ(r->GetStreamNumberForOutput(o, &stream), S_OK);
      MediaTypeBuffer type = OutputType(r.Get(), o);
      // A fresh reader for each output starts at the beginning with just this stream selected,
      // while `r` keeps serving the types.
      ComPtr<IWMSyncReader> one;
      ASSERT_EQ(OpenReader(path, &one), S_OK);
      SelectOnly(one.Get(), stream);
      const std::vector<TakenSample> samples = TakeAll(one.Get(), stream);
      ASSERT_FALSE(samples.empty());
      EXPECT_EQ(samples.front().time, 0u);
      // Equal times are allowed; going backwards is not.
      for (std::size_t k = 1; k < samples.size(); ++k) ASSERT_GE(samples[k].time, samples[k - 1].time) << k;
      if (const auto* vih = type.FormatAs<VIDEOINFOHEADER>()) {
        EXPECT_EQ(vih->bmiHeader.biWidth, f.width);
        EXPECT_EQ(vih->bmiHeader.biHeight, f.height);
        EXPECT_EQ(vih->AvgTimePerFrame, f.frame);
        const std::vector<BYTE> ref = FfmpegVideo(path, dir);
        // The reference holds rows without padding: 320 x 240 takes 320 * 3 * 240 = 230400 bytes a
        // frame. The count must match before the loop, because that keeps `ref.begin() + k *
        // frameBytes` inside the reference.
        const std::size_t frameBytes = static_cast<std::size_t>(f.width) * 3 * f.height;
        ASSERT_EQ(samples.size(), ref.size() / frameBytes);
        for (std::size_t k = 0; k < samples.size(); ++k) {
          const std::vector<BYTE> rows = Unpad(samples[k].bytes, f.width, f.height);
          ASSERT_TRUE(std::equal(rows.begin(), rows.end(), ref.begin() + k * frameBytes)) << "frame " << k;
        }
      } else if (const auto* wf = type.FormatAs<WAVEFORMATEX>()) {
        EXPECT_EQ(static_cast<int>(wf->nSamplesPerSec), f.rate);
        EXPECT_EQ(wf->nChannels, f.channels);
        // Joined into one run, so where the reader splits its samples does not matter, but the
        // total length and each byte do.
        std::vector<BYTE> pcm;
        for (const TakenSample& s : samples) pcm.insert(pcm.end(), s.bytes.begin(), s.bytes.end());
        EXPECT_TRUE(pcm == OnFileClock(FfmpegAudio(path, dir), path, f.rate, f.channels, 2));
      } else {
        ADD_FAILURE() << "output " << o << " has no known format";
      }
    }
  }
}

}  // namespace
}  // namespace kolvat::test
