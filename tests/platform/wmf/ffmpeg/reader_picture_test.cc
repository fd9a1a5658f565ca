// Decoded video samples writing their picture in 32 bits themselves: every
// byte is what the 24-bit buffer gives with a zero byte after each pixel, on
// every fixture and real file with video.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/reader_test_util.h"
#include "platform/wmf/picture_sample.h"

namespace kolvat::test {
namespace {

struct VideoOutput {
  WORD stream = 0;
  int width = 0, height = 0;
};

// The first video output of an open reader, selected alone.
bool FindVideo(IWMSyncReader* r, VideoOutput* out) {
  DWORD outputs = 0;
  r->GetOutputCount(&outputs);
  for (DWORD i = 0; i < outputs; ++i) {
    MediaTypeBuffer type = OutputType(r, i);
    const auto* vih = type.FormatAs<VIDEOINFOHEADER>();
    if (!vih || r->GetStreamNumberForOutput(i, &out->stream) != S_OK) continue;
    out->width = vih->bmiHeader.biWidth;
    out->height = vih->bmiHeader.biHeight;
    SelectOnly(r, out->stream);
    return true;
  }
  return false;
}

// Compares a 32-bit picture (rows `stride` apart, gaps filled with 0xEE) with
// the sample's 24-bit buffer.
void ExpectExpanded(const std::vector<BYTE>& out, LONG stride, const BYTE* bgr, int width, int height) {
  const std::size_t stride24 = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
  for (int y = 0; y < height; ++y) {
    const BYTE* row = out.data() + static_cast<std::size_t>(stride) * y;
    const BYTE* src = bgr + stride24 * y;
    for (int x = 0; x < width; ++x) {
      const BYTE expected[4] = {src[3 * x], src[3 * x + 1], src[3 * x + 2], 0};
      ASSERT_EQ(0, std::memcmp(row + 4 * x, expected, 4)) << "pixel " << x << " of stored row " << y;
    }
    for (LONG i = 4 * width; i < stride; ++i) ASSERT_EQ(row[i], 0xEE) << "gap of stored row " << y;
  }
}

std::vector<std::string> FilesWithVideo() {
  std::vector<std::string> files;
  for (const char* f :
       {"reader-av25.wmv", "reader-wmv1-15.wmv", "reader-odd30.wmv", "reader-vga25.wmv", "reader-vfr.wmv",
        "rb-av-64x48.wmv", "mf-v-322x240-25.wmv", "pictures-18x10.wmv", "pictures-34x18.wmv", "pictures-1280x720.wmv",
        // widths around the converters' pixel groups
        "widths-wmv2-104x80.wmv", "widths-wmv2-120x80.wmv", "widths-wmv2-136x62.wmv", "widths-wmv2-200x46.wmv",
        "widths-wmv1-120x90.wmv", "widths-wmv1-98x74.wmv", "widths-wmv2-130x58.wmv"})
    files.push_back(FixturePath(f));
  // The real files too, when the shared test data is there.
  if (HaveTestData())
    for (const auto& e : std::filesystem::directory_iterator(TestDataPath("media")))
      if (e.path().extension() == ".wmv") files.push_back(e.path().string());
  return files;
}

TEST(ReaderPicture, ThirtyTwoBitPicturesAreTheTwentyFourBitBuffersExpanded) {
  int filesRead = 0;
  for (const std::string& path : FilesWithVideo()) {
    SCOPED_TRACE(path);
    ComPtr<IWMSyncReader> r;
    VideoOutput v;
    // Protected content is refused and a header without data gives nothing.
    if (OpenReader(path, &r) != S_OK || !FindVideo(r.Get(), &v)) continue;
    int pictures = 0;
    for (;;) {
      ComPtr<INSSBuffer> b;
      QWORD t = 0, d = 0;
      DWORD f = 0, o = 0;
      WORD s = 0;
      if (r->GetNextSample(v.stream, b.Put(), &t, &d, &f, &o, &s) != S_OK) break;
      SCOPED_TRACE(testing::Message() << "picture " << pictures);
      ComPtr<IWMPictureSample> picture = b.As<IWMPictureSample>();
      ASSERT_TRUE(picture);
      // Alternately in the array's gapless rows and in padded rows; first
      // before the 24-bit buffer exists (one conversion), then after it.
      const LONG stride = 4 * v.width + (pictures % 2 ? 12 : 0);
      std::vector<BYTE> first(static_cast<std::size_t>(stride) * v.height, 0xEE), again = first;
      ASSERT_EQ(picture->WritePicture32(first.data(), stride, v.width, v.height), S_OK);
      BYTE* bgr = nullptr;
      DWORD length = 0;
      ASSERT_EQ(b->GetBufferAndLength(&bgr, &length), S_OK);
      ASSERT_GE(length, ((static_cast<DWORD>(v.width) * 3 + 3) & ~3u) * v.height);
      ExpectExpanded(first, stride, bgr, v.width, v.height);
      ASSERT_EQ(picture->WritePicture32(again.data(), stride, v.width, v.height), S_OK);
      ASSERT_EQ(first, again);
      ++pictures;
    }
    if (pictures > 0) ++filesRead;
  }
  // The seventeen fixtures and the five real files that hold pictures.
  EXPECT_EQ(filesRead, HaveTestData() ? 22 : 17);  // the real files add five
}

TEST(ReaderPicture, AnotherShapeIsRefusedAndNothingWritten) {
  ComPtr<IWMSyncReader> r;
  ASSERT_EQ(OpenReader(FixturePath("reader-av25.wmv"), &r), S_OK);
  VideoOutput v;
  ASSERT_TRUE(FindVideo(r.Get(), &v));
  ComPtr<INSSBuffer> b;
  QWORD t = 0, d = 0;
  DWORD f = 0, o = 0;
  WORD s = 0;
  ASSERT_EQ(r->GetNextSample(v.stream, b.Put(), &t, &d, &f, &o, &s), S_OK);
  ComPtr<IWMPictureSample> picture = b.As<IWMPictureSample>();
  ASSERT_TRUE(picture);
  std::vector<BYTE> out(4 * 330 * 250, 0xEE);
  const struct {
    LONG stride, width, height;
  } wrong[] = {{4 * 321, 321, 240}, {4 * 320, 320, 239}, {4 * 320 - 1, 320, 240}, {-4 * 320, 320, 240}};
  for (const auto& w : wrong) {
    SCOPED_TRACE(testing::Message() << w.width << "x" << w.height << " stride " << w.stride);
    EXPECT_EQ(picture->WritePicture32(out.data(), w.stride, w.width, w.height), E_INVALIDARG);
  }
  EXPECT_EQ(picture->WritePicture32(nullptr, 4 * 320, 320, 240), E_POINTER);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](BYTE x) { return x == 0xEE; }));
}

}  // namespace
}  // namespace kolvat::test
