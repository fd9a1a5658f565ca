// The codec catalogue: what it offers, its formats, its enumeration settings.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/profile_test_util.h"
#include "platform/wmf/media_type_builders.h"

namespace kolvat {
namespace {

// Checks the video and audio codecs that a profile manager lists, through the IWMCodecInfo3
// interface queried from that manager. SetUp makes a new manager for each test, and a failed
// assertion there keeps the test body from running on a null pointer. The helpers turn the COM
// calls into plain values: Names collects a whole list of codec names, GetFormat copies a format
// out of its stream configuration, and SetBool and SetDword pass a typed value as bytes. The tests
// then compare these values with fixed expectations, and call the interface directly where an
// error code or a buffer length matters.
class CodecCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager = test::NewProfileManager();
    ASSERT_TRUE(manager);
    ASSERT_EQ(manager.As(&codecs), S_OK);
  }
  // Asks for each name twice, first with a null buffer to learn the length, then with a buffer of
  // that size. Failures are EXPECT, not ASSERT, because ASSERT can only be used in functions
  // returning void.
  std::vector<std::u16string> Names(const GUID& major) {
    DWORD count = 0;
    EXPECT_EQ(codecs->GetCodecInfoCount(major, &count), S_OK);
    std::vector<std::u16string> names;
    for (DWORD i = 0; i < count; ++i) {
      DWORD length = 0;
      EXPECT_EQ(codecs->GetCodecName(major, i, nullptr, &length), S_OK);
      std::u16string name(length, u'\0');
      EXPECT_EQ(codecs->GetCodecName(major, i, name.data(), &length), S_OK);
      // The length counts the terminating null, which must go or the comparison with a literal
      // would fail.
      name.resize(length - 1);
      names.push_back(name);
    }
    return names;
  }
  // The format as a stream configuration: its bit rate and media type.
  struct Format {
    DWORD bitrate = 0;
    MediaTypeBuffer type;
  };
  Format GetFormat(const GUID& major, DWORD codec, DWORD index) {
    Format f;
    ComPtr<IWMStreamConfig> config;
    EXPECT_EQ(codecs->GetCodecFormat(major, codec, index, config.Put()), S_OK);
    // Without a configuration the format goes back with a bit rate of 0 and an empty media type,
    // so callers check the type before reading it.
    if (!config) return f;
    config->GetBitrate(&f.bitrate);
    EXPECT_EQ(CopyMediaType(config.As<IWMMediaProps>().Get(), &f.type), S_OK);
    return f;
  }
  // The size passed is 4 because BOOL is a 32-bit integer, not a one-byte C++ bool.
  HRESULT SetBool(const GUID& major, DWORD codec, const WCHAR* name, BOOL value) {
    return codecs->SetCodecEnumerationSetting(major, codec, name, WMT_TYPE_BOOL, reinterpret_cast<BYTE*>(&value), 4);
  }
  HRESULT SetDword(const GUID& major, DWORD codec, const WCHAR* name, DWORD value) {
    return codecs->SetCodecEnumerationSetting(major, codec, name, WMT_TYPE_DWORD, reinterpret_cast<BYTE*>(&value), 4);
  }
  ComPtr<IWMProfileManager> manager;
  ComPtr<IWMCodecInfo3> codecs;
};

TEST_F(CodecCatalogueTest, OffersWhatFfmpegEncodes) {
  EXPECT_EQ(Names(WMMEDIATYPE_Video),
            (std::vector<std::u16string>{u"Windows Media Video V7", u"Windows Media Video V8",
                                         u"Windows Media Video 9"}));
  EXPECT_EQ(Names(WMMEDIATYPE_Audio), (std::vector<std::u16string>{u"Windows Media Audio V7",
                                                                   u"Windows Media Audio V8",
                                                                   u"Windows Media Audio 9"}));
  DWORD count = 0;
  EXPECT_EQ(codecs->GetCodecInfoCount(WMMEDIATYPE_Script, &count), E_INVALIDARG);
  // Indexes start at 0, so 3 is the first one past the three video codecs.
  EXPECT_EQ(codecs->GetCodecFormatCount(WMMEDIATYPE_Video, 3, &count), E_INVALIDARG);
  DWORD length = 3;
  WCHAR small[3];
  EXPECT_EQ(codecs->GetCodecName(WMMEDIATYPE_Audio, 0, small, &length), ASF_E_BUFFERTOOSMALL);
  // The name "Windows Media Audio V7" has 22 characters, 23 with its null. The refused call
  // replaces the 3 passed in with the length needed.
  EXPECT_EQ(length, 23u);
}

TEST_F(CodecCatalogueTest, VideoTemplateFormats) {
  const GUID subtypes[] = {WMMEDIASUBTYPE_WMV1, WMMEDIASUBTYPE_WMV2};
  for (DWORD codec = 0; codec < 2; ++codec) {
    SCOPED_TRACE(codec);
    DWORD count = 0;
    ASSERT_EQ(codecs->GetCodecFormatCount(WMMEDIATYPE_Video, codec, &count), S_OK);
    ASSERT_GE(count, 1u);
    Format f = GetFormat(WMMEDIATYPE_Video, codec, 0);
    ASSERT_FALSE(f.type.Empty());
    EXPECT_EQ(f.type.Get()->subtype, subtypes[codec]);
    EXPECT_EQ(f.type.Get()->formattype, WMFORMAT_VideoInfo);
    const VIDEOINFOHEADER* vih = f.type.FormatAs<VIDEOINFOHEADER>();
    ASSERT_NE(vih, nullptr);
    // These subtype GUIDs carry the codec's FOURCC in Data1, the same code the bitmap header holds
    // in biCompression.
    EXPECT_EQ(vih->bmiHeader.biCompression, subtypes[codec].Data1);
    EXPECT_EQ(vih->bmiHeader.biSize, sizeof(BITMAPINFOHEADER));
    EXPECT_GT(vih->AvgTimePerFrame, 0);
    EXPECT_EQ(f.bitrate, vih->dwBitRate);
  }
  ComPtr<IWMStreamConfig> none;
  EXPECT_EQ(codecs->GetCodecFormat(WMMEDIATYPE_Video, 0, 1000, none.Put()), E_INVALIDARG);
}

TEST_F(CodecCatalogueTest, AudioFormatsAreCompleteWaveFormats) {
  for (DWORD codec = 0; codec < 3; ++codec) {
    DWORD count = 0;
    ASSERT_EQ(codecs->GetCodecFormatCount(WMMEDIATYPE_Audio, codec, &count), S_OK);
    ASSERT_GE(count, 20u);
    for (DWORD i = 0; i < count; ++i) {
      SCOPED_TRACE(testing::Message() << "codec " << codec << " format " << i);
      Format f = GetFormat(WMMEDIATYPE_Audio, codec, i);
      const WM_MEDIA_TYPE* mt = f.type.Get();
      ASSERT_NE(mt, nullptr);
      // All three audio codecs offer the same subtype and format tag, so they can't be told apart
      // by these.
      EXPECT_EQ(mt->subtype, WMMEDIASUBTYPE_WMAudioV2);
      EXPECT_EQ(mt->formattype, WMFORMAT_WaveFormatEx);
      const WAVEFORMATEX* wfx = f.type.FormatAs<WAVEFORMATEX>();
      ASSERT_NE(wfx, nullptr);
      EXPECT_EQ(wfx->wFormatTag, 0x0161);
      // The format block is the fixed structure plus the cbSize extra bytes that follow it.
      EXPECT_EQ(mt->cbFormat, sizeof(WAVEFORMATEX) + wfx->cbSize);
      EXPECT_EQ(wfx->cbSize, 10);
      EXPECT_TRUE(wfx->nChannels == 1 || wfx->nChannels == 2);
      EXPECT_GE(wfx->nSamplesPerSec, 8000u);
      EXPECT_LE(wfx->nSamplesPerSec, 48000u);
      EXPECT_EQ(f.bitrate, wfx->nAvgBytesPerSec * 8);
      EXPECT_EQ(mt->lSampleSize, wfx->nBlockAlign);
      EXPECT_GE(f.bitrate, 24000u);
    }
  }
}

// The nearest-format search of the profile builder, by its distance rule.
TEST_F(CodecCatalogueTest, NearestFormatToTheDefaultsIsSixtyFourKbitStereo) {
  DWORD count = 0;
  ASSERT_EQ(codecs->GetCodecFormatCount(WMMEDIATYPE_Audio, 2, &count), S_OK);
  int best = -1, bestDistance = 0;
  for (DWORD i = 0; i < count; ++i) {
    Format f = GetFormat(WMMEDIATYPE_Audio, 2, i);
    const WAVEFORMATEX* wfx = f.type.FormatAs<WAVEFORMATEX>();
    // A channel of difference costs 1000, a hertz 1 and a kilobit 1. Mono at 44100 Hz and 64
    // kbit/s scores 1000; stereo at 48000 Hz and the same rate scores 3900. The casts to int keep
    // the differences from wrapping as unsigned, and 64040 / 1000 truncates to 64, so 64000 bit/s
    // is an exact match.
    int d = 1000 * std::abs(wfx->nChannels - 2) + std::abs(static_cast<int>(wfx->nSamplesPerSec) - 44100) +
            std::abs(static_cast<int>(f.bitrate) / 1000 - 64040 / 1000);
    // The strict comparison keeps the earliest format when distances tie.
    if (best < 0 || d < bestDistance) best = static_cast<int>(i), bestDistance = d;
  }
  EXPECT_EQ(bestDistance, 0);
  Format f = GetFormat(WMMEDIATYPE_Audio, 2, best);
  EXPECT_EQ(f.type.FormatAs<WAVEFORMATEX>()->nSamplesPerSec, 44100u);
  EXPECT_EQ(f.type.FormatAs<WAVEFORMATEX>()->nChannels, 2);
  EXPECT_EQ(f.bitrate / 1000, 64u);
}

TEST_F(CodecCatalogueTest, EnumerationSettings) {
  for (const GUID& major : {WMMEDIATYPE_Audio, WMMEDIATYPE_Video}) {
    SCOPED_TRACE(major == WMMEDIATYPE_Audio ? "audio" : "video");
    EXPECT_EQ(SetBool(major, 0, u"_VBRENABLED", 0), S_OK);
    EXPECT_EQ(SetBool(major, 0, u"_VBRENABLED", 1), NS_E_UNSUPPORTED_PROPERTY);  // no VBR in FFmpeg's encoders
    EXPECT_EQ(SetDword(major, 0, u"_PASSESUSED", 1), S_OK);
    EXPECT_EQ(SetDword(major, 0, u"_PASSESUSED", 2), NS_E_UNSUPPORTED_PROPERTY);
    EXPECT_EQ(SetDword(major, 0, u"_VBRENABLED", 0), E_INVALIDARG);  // wrong type
    EXPECT_EQ(SetDword(major, 0, u"_SOMETHING", 0), NS_E_UNSUPPORTED_PROPERTY);
    EXPECT_EQ(SetBool(major, 99, u"_VBRENABLED", 0), E_INVALIDARG);

    WMT_ATTR_DATATYPE type{};
    // The 7 is neither BOOL value, so reading 0 below shows that the call wrote it.
    DWORD size = 0, value = 7;
    ASSERT_EQ(codecs->GetCodecEnumerationSetting(major, 0, u"_VBRENABLED", &type, nullptr, &size), S_OK);
    EXPECT_EQ(size, 4u);
    ASSERT_EQ(codecs->GetCodecEnumerationSetting(major, 0, u"_VBRENABLED", &type, reinterpret_cast<BYTE*>(&value),
                                                  &size),
              S_OK);
    EXPECT_EQ(type, WMT_TYPE_BOOL);
    // The refused attempt to set 1 came after 0 was accepted, so this also shows that a refusal
    // leaves the setting alone.
    EXPECT_EQ(value, 0u);
  }
  // Formats stay on offer with VBR off.
  DWORD count = 0;
  EXPECT_EQ(codecs->GetCodecFormatCount(WMMEDIATYPE_Audio, 0, &count), S_OK);
  EXPECT_GT(count, 0u);
}

TEST_F(CodecCatalogueTest, FormatDescriptions) {
  DWORD length = 0;
  ASSERT_EQ(codecs->GetCodecFormatDesc(WMMEDIATYPE_Audio, 2, 0, nullptr, nullptr, &length), S_OK);
  // The length includes the null, so more than 1 means the description has text.
  ASSERT_GT(length, 1u);
  std::u16string text(length, u'\0');
  ComPtr<IWMStreamConfig> config;
  ASSERT_EQ(codecs->GetCodecFormatDesc(WMMEDIATYPE_Audio, 2, 0, config.Put(), text.data(), &length), S_OK);
  EXPECT_TRUE(config);
  EXPECT_NE(text.find(u"kbps"), std::u16string::npos);
}

}  // namespace
}  // namespace kolvat
