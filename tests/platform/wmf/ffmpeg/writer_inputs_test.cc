// Input formats the writer converts: frame layouts and sizes, PCM rates and
// channel counts, and the default formats it announces.
#include "platform/writer_helpers.h"

namespace kolvat::test {
namespace {

// A row of 176 * 3 = 528 bytes is a multiple of 4, so packed and padded frames are the same at
// this size.
constexpr int kW = 176, kH = 144;

TEST(WriterInputs, DefaultFormatsFollowTheProfile) {
  auto writer = NewWriter();
  ASSERT_EQ(writer->SetProfile(MakeFakeProfile({FakeVideoStream(WMMEDIASUBTYPE_WMV3, kW, kH, 15, 200000),
                                                FakeAudioStream(32000, 1, 32000)})
                                   .Get()),
            S_OK);
  DWORD count = 0;
  ASSERT_EQ(writer->GetInputCount(&count), S_OK);
  ASSERT_EQ(count, 2u);
  // Indexed by input number, so the order has to match the streams in the profile above.
  const char16_t* names[] = {u"Video", u"Audio"};
  for (DWORD i = 0; i < count; ++i) {
    ComPtr<IWMInputMediaProps> props;
    ASSERT_EQ(writer->GetInputProps(i, props.Put()), S_OK);
    // A null buffer asks for the needed length, and the second call fills a buffer of that length.
    WORD len = 0;
    ASSERT_EQ(props->GetConnectionName(nullptr, &len), S_OK);
    std::u16string name(len, u'\0');
    ASSERT_EQ(props->GetConnectionName(name.data(), &len), S_OK);
    // Going through c_str() cuts the name at its first null, so a terminator counted in the length
    // does not spoil the comparison.
    EXPECT_EQ(name.c_str(), std::u16string(names[i]));
    DWORD size = 0;
    ASSERT_EQ(props->GetMediaType(nullptr, &size), S_OK);
    // One byte too few must be refused. The short size has its own variable, so the correct one is
    // still intact for the call that follows.
    DWORD small = size - 1;
    // 64-bit elements give the buffer the alignment that the pointers inside WM_MEDIA_TYPE need;
    // the size is rounded up to whole elements, so 90 bytes would take 12 of them.
    std::vector<std::uint64_t> block((size + 7) / 8);
    auto* mt = reinterpret_cast<WM_MEDIA_TYPE*>(block.data());
    EXPECT_EQ(props->GetMediaType(mt, &small), ASF_E_BUFFERTOOSMALL);
    ASSERT_EQ(props->GetMediaType(mt, &size), S_OK);
    // The format block must lie right behind the structure in the caller's own buffer, so it lives
    // exactly as long as that buffer.
    ASSERT_EQ(mt->pbFormat, reinterpret_cast<BYTE*>(mt + 1));
    if (i == 0) {
      EXPECT_EQ(mt->subtype, WMMEDIASUBTYPE_RGB24);
      auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
      EXPECT_EQ(vih->bmiHeader.biWidth, kW);
      EXPECT_EQ(vih->bmiHeader.biHeight, kH);  // bottom-up
      EXPECT_EQ(vih->bmiHeader.biBitCount, 24);
      EXPECT_EQ(vih->bmiHeader.biSizeImage, DWORD(kW * 3 * kH));
      // 10000000 / 15 is 666666.67, rounded to the nearest unit and not cut off.
      EXPECT_EQ(vih->AvgTimePerFrame, 666667);
    } else {
      EXPECT_EQ(mt->subtype, WMMEDIASUBTYPE_PCM);
      auto* wfx = reinterpret_cast<WAVEFORMATEX*>(mt->pbFormat);
      EXPECT_EQ(wfx->wFormatTag, WAVE_FORMAT_PCM);
      EXPECT_EQ(wfx->nSamplesPerSec, 32000u);
      EXPECT_EQ(wfx->nChannels, 1);
      EXPECT_EQ(wfx->wBitsPerSample, 16);
      // One channel of 16 bits makes 2 bytes per sample frame.
      EXPECT_EQ(wfx->nBlockAlign, 2);
    }
  }
  DWORD formats = 0;
  EXPECT_EQ(writer->GetInputFormatCount(0, &formats), S_OK);
  EXPECT_EQ(formats, 2u);
  ComPtr<IWMInputMediaProps> rgb32;
  // An enumerated format is handed straight back to SetInputProps, which must accept it unchanged.
  ASSERT_EQ(writer->GetInputFormat(0, 1, rgb32.Put()), S_OK);
  EXPECT_EQ(writer->SetInputProps(0, rgb32.Get()), S_OK);
  // With two inputs, index 2 is the first one out of range.
  EXPECT_EQ(writer->GetInputProps(2, rgb32.Put()), E_INVALIDARG);
}

// Screen profiles leave the frame size open: the file takes the input's
// (the width made even for the encoder).
TEST(WriterInputs, ProfileWithoutFrameSizeTakesTheInputs) {
  auto writer = NewWriter();
  ASSERT_EQ(writer->SetProfile(MakeFakeProfile({FakeVideoStream(WMMEDIASUBTYPE_WMV2, 0, 0, 10, 300000)}).Get()), S_OK);
  // The input's size has to be set before BeginWriting, because a profile of 0x0 gives the writer
  // no size of its own to use.
  ASSERT_EQ(SetVideoInput(writer.Get(), 0, 201, 99, true), S_OK);
  std::string path = kolvat::test::TempDir("writer-open-size") + "/out.wmv";
  ASSERT_EQ(writer->SetOutputFilename(U16(path).c_str()), S_OK);
  ASSERT_EQ(writer->BeginWriting(), S_OK);
  for (int n = 0; n < 3; ++n) {
    // Packed rows of 201 pixels are 603 bytes, so the frame also shows that the input's stride is
    // not rounded up to 604.
    auto image = PatternImage(201, 99, n, 201 * 3);
    ASSERT_EQ(WriteBytes(writer.Get(), 0, QWORD(n) * 1000000, image.data(), image.size()), S_OK);
  }
  ASSERT_EQ(writer->EndWriting(), S_OK);
  auto v = Probe(path, "v:0");
  // The width goes from 201 to 202, while the odd height of 99 is kept.
  EXPECT_EQ(v["width"], "202");
  EXPECT_EQ(v["height"], "99");
  EXPECT_EQ(v["nb_read_frames"], "3");
}

// A frame layout and the lowest PSNR, in dB, that the decoded picture may have against the
// pattern.
struct Layout {
  const char* name;
  int width, height;
  bool packed;
  int bytesPerPixel;
  bool topDown;
  double minPsnr;
};

void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

class WriterFrameLayouts : public ::testing::TestWithParam<Layout> {};

// Frames in each layout come out as the picture that was meant, at the
// profile's size.
TEST_P(WriterFrameLayouts, ComeOutAsThePicture) {
  const Layout& l = GetParam();
  const int frames = 10;
  auto writer = NewWriter();
  // 2000000 bits/s at 25 fps leaves 80000 bits for a 176x144 frame, so compression takes little
  // from the PSNR and a low value points to the conversion.
  ASSERT_EQ(writer->SetProfile(MakeFakeProfile({FakeVideoStream(WMMEDIASUBTYPE_WMV2, kW, kH, 25, 2000000)}).Get()),
            S_OK);
  const GUID& subtype = l.bytesPerPixel == 4 ? WMMEDIASUBTYPE_RGB32 : WMMEDIASUBTYPE_RGB24;
  ASSERT_EQ(SetVideoInput(writer.Get(), 0, l.width, l.height, l.packed, subtype, 8 * l.bytesPerPixel, l.topDown),
            S_OK);
  std::string path = kolvat::test::TempDir(std::string("writer-layout-") + l.name) + "/out.wmv";
  ASSERT_EQ(writer->SetOutputFilename(U16(path).c_str()), S_OK);
  ASSERT_EQ(writer->BeginWriting(), S_OK);
  const std::size_t row = std::size_t(l.width) * l.bytesPerPixel;
  // Rounds up to a multiple of 4: 175 pixels of 3 bytes are 525 bytes, padded to 528. Rows of
  // 4-byte pixels are multiples of 4 already.
  const std::size_t stride = l.packed ? row : (row + 3) & ~std::size_t{3};
  for (int n = 0; n < frames; ++n) {
    auto image = PatternImage(l.width, l.height, n, stride, l.bytesPerPixel, l.topDown);
    // The last row's padding is not needed: only what is read must be there.
    ASSERT_EQ(WriteBytes(writer.Get(), 0, QWORD(n) * 400000, image.data(), stride * (l.height - 1) + row), S_OK);
  }
  ASSERT_EQ(writer->EndWriting(), S_OK);
  auto v = Probe(path, "v:0");
  EXPECT_EQ(v["width"], std::to_string(kW));
  EXPECT_EQ(v["height"], std::to_string(kH));
  EXPECT_EQ(v["nb_read_frames"], std::to_string(frames));
  // The decoded frames are compared with the pattern at the profile's size, whatever size went in.
  // A picture that is flipped, sheared by a wrong stride or has swapped colours loses far more
  // than the floor allows.
  EXPECT_GE(PatternPsnr(DecodeWithFfmpeg(path), kW, kH, frames), l.minPsnr);
}

// The rows that have to be scaled to 176x144 get a floor of 28 dB instead of 30, since resampling
// changes the picture itself. 175x143 is among them: its odd size differs from the profile's by
// one pixel each way.
INSTANTIATE_TEST_SUITE_P(
    Layouts, WriterFrameLayouts,
    ::testing::Values(Layout{"same_size", kW, kH, false, 3, false, 30}, Layout{"top_down", kW, kH, false, 3, true, 30},
                      Layout{"rgb32", kW, kH, false, 4, false, 30},
                      Layout{"odd_width_packed", 175, 143, true, 3, false, 28},
                      Layout{"odd_width_padded", 175, 143, false, 3, false, 28},
                      Layout{"downscaled", 352, 288, false, 3, false, 28},
                      Layout{"upscaled", 88, 72, false, 3, false, 28}),
    [](const auto& info) { return std::string(info.param.name); });

// A PCM input format; samples are 16 bits wide in each case.
struct Pcm {
  const char* name;
  int rate, channels;
};

void PrintTo(const Pcm& p, std::ostream* os) { *os << p.name; }

class WriterPcmInputs : public ::testing::TestWithParam<Pcm> {};

// Audio of any rate and channel count keeps its duration in the profile's format.
TEST_P(WriterPcmInputs, KeepTheirDuration) {
  const Pcm& p = GetParam();
  auto writer = NewWriter();
  ASSERT_EQ(writer->SetProfile(MakeFakeProfile({FakeAudioStream(44100, 2, 128000)}).Get()), S_OK);
  ASSERT_EQ(SetAudioInput(writer.Get(), 0, p.rate, p.channels), S_OK);
  std::string path = kolvat::test::TempDir(std::string("writer-pcm-") + p.name) + "/out.wma";
  ASSERT_EQ(writer->SetOutputFilename(U16(path).c_str()), S_OK);
  ASSERT_EQ(writer->BeginWriting(), S_OK);
  // 2 s in blocks of 1/10 s plus an odd tail element that is no whole frame.
  for (int b = 0; b < 20; ++b) {
    // The four rates divide by 10 without remainder, so 20 blocks are exactly 2 s; 22050 Hz gives
    // 2205 samples per block.
    auto pcm = Tone(p.rate, p.channels, p.rate / 10);
    // With 6 channels a block becomes 4800 * 6 + 1 elements. If the stray one were carried into
    // the next block, the channels would shift there. Mono is left out because a single element
    // would be a whole frame.
    if (p.channels > 1) pcm.push_back(0);
    ASSERT_EQ(WriteBytes(writer.Get(), 0, QWORD(b) * 1000000, pcm.data(), pcm.size() * 2), S_OK);
  }
  ASSERT_EQ(writer->EndWriting(), S_OK);
  auto a = Probe(path, "a:0");
  EXPECT_EQ(a["codec_name"], "wmav2") << a["error"];
  EXPECT_EQ(a["sample_rate"], "44100");
  EXPECT_EQ(a["channels"], "2");
  // A wrong resampling ratio shows up here: 8000 Hz sound taken as 44100 Hz would last about 0.36
  // s.
  EXPECT_NEAR(std::stod(Probe(path, "")["duration"]), 2.0, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Formats, WriterPcmInputs,
                         ::testing::Values(Pcm{"same", 44100, 2}, Pcm{"mono_22k", 22050, 1},
                                           Pcm{"surround_48k", 48000, 6}, Pcm{"eight_8k", 8000, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kolvat::test
