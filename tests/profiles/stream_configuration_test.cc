/*
 * Checks how audio and video streams are built from a codec catalogue: which enumeration settings
 * are made, which format serves as the template, and which bitrate, VBR properties and language
 * end up on the stream. The work runs on a scripted runtime whose script switches failures on and
 * records the settings it receives. The fixture creates the manager, its codec catalogue and an
 * empty profile; the tests then call the builders and read the result back through the stream's
 * own interfaces.
 */
#include "profiles/stream_configuration.h"

#include <gtest/gtest.h>

#include "support/scripted_profile_runtime.h"

namespace kolvat::test {
namespace {

class StreamConfiguration : public ::testing::Test {
 protected:
  // The catalogue is another interface of the manager, so the manager comes first. A failed ASSERT
  // here keeps the test body from running with null pointers.
  void SetUp() override {
    ASSERT_EQ(runtime.WMCreateProfileManager(manager.Put()), S_OK);
    ASSERT_EQ(manager.As(&codecs), S_OK);
    ASSERT_EQ(manager->CreateEmptyProfile(WMT_VER_9_0, profile.Put()), S_OK);
  }

  // The scripted stream's state, read back through the object model.
  static MediaTypeBuffer MediaTypeOf(IWMStreamConfig* stream) {
    ComPtr<IWMMediaProps> props;
    EXPECT_EQ(ComPtr<IWMStreamConfig>(stream).As(&props), S_OK);
    // Asks for the size first, because the format block makes the media type longer than its
    // structure.
    DWORD size = 0;
    EXPECT_EQ(props->GetMediaType(nullptr, &size), S_OK);
    std::vector<BYTE> bytes(size);
    EXPECT_EQ(props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(bytes.data()), &size), S_OK);
    return MediaTypeBuffer(*reinterpret_cast<WM_MEDIA_TYPE*>(bytes.data()));
  }
  // Gives 0xDEAD when the property cannot be read, so a test can compare a property that was not
  // set just like a number.
  static DWORD Property(IWMStreamConfig* stream, const WCHAR* name) {
    ComPtr<IWMPropertyVault> vault = ComPtr<IWMStreamConfig>(stream).As<IWMPropertyVault>();
    DWORD value = 0xDEAD, size = 4;
    WMT_ATTR_DATATYPE type;
    if (FAILED(vault->GetPropertyByName(name, &type, reinterpret_cast<BYTE*>(&value), &size))) return 0xDEAD;
    return value;
  }
  // Fills in a complete 320x240 stream and leaves open what the tests vary: the key interval, the
  // frame rate, the VBR mode and the peak buffer.
  HRESULT Video(DWORD secondsPerKey, double rate, IWMStreamConfig** out, DWORD vbrMode = kVideoVbrMode,
                DWORD peakBuffer = 0) {
    VideoStreamSettings video;
    video.codec = 2;
    video.bitrate = 300000;
    video.bufferWindowMs = kStreamBufferWindowMs;
    video.width = 320;
    video.height = 240;
    video.frameRate = rate;
    video.quality = kVideoQuality;
    video.secondsPerKey = secondsPerKey;
    video.vbrMode = vbrMode;
    video.peakBitrate = kVideoPeakBitrate;
    video.peakBufferWindow = peakBuffer;
    video.language = kStreamLanguage;
    return BuildVideoStream(profile.Get(), codecs.Get(), video, out);
  }

  // Declared first and so destroyed last, after the COM objects that came from it.
  ScriptedProfileRuntime runtime;
  ComPtr<IWMProfileManager> manager;
  ComPtr<IWMCodecInfo3> codecs;
  ComPtr<IWMProfile> profile;
};

TEST_F(StreamConfiguration, VbrEnumerationSettings) {
  auto& s = runtime.script();
  EXPECT_EQ(SetCodecVbrEnumeration(codecs.Get(), WMMEDIATYPE_Audio, 1, false, 0), S_OK);
  ASSERT_EQ(s.enumerationSettings.size(), 1u);  // no pass count with VBR off
  EXPECT_EQ(s.enumerationSettings[0].name, u"_VBRENABLED");
  EXPECT_EQ(s.enumerationSettings[0].value, 0u);
  EXPECT_EQ(SetCodecVbrEnumeration(codecs.Get(), WMMEDIATYPE_Audio, 1, true, 2), S_OK);
  // Turning VBR on adds two settings, the switch and the pass count, to the one recorded before.
  ASSERT_EQ(s.enumerationSettings.size(), 3u);
  EXPECT_EQ(s.enumerationSettings[2].name, u"_PASSESUSED");
  EXPECT_EQ(s.enumerationSettings[2].value, 2u);

  // A codec without a VBR setting still lists its formats with VBR off.
  s.audioCodecs[0].hasVbrSetting = false;
  // With VBR off, a codec that does not know the setting is accepted. Asking the same codec for
  // VBR fails, since the request cannot be met.
  EXPECT_EQ(SetCodecVbrEnumeration(codecs.Get(), WMMEDIATYPE_Audio, 0, false, 0), S_OK);
  EXPECT_EQ(SetCodecVbrEnumeration(codecs.Get(), WMMEDIATYPE_Audio, 0, true, 1), NS_E_UNSUPPORTED_PROPERTY);
  MediaTypeBuffer mt;
  EXPECT_EQ(GetCodecFormatMediaType(codecs.Get(), WMMEDIATYPE_Audio, 0, 3, false, 0, &mt), S_OK);
  EXPECT_EQ(mt.FormatAs<WAVEFORMATEX>()->nSamplesPerSec, 44100u);
  EXPECT_EQ(SetCodecVbrEnumeration(nullptr, WMMEDIATYPE_Audio, 0, false, 0), E_INVALIDARG);
  EXPECT_EQ(GetCodecFormatMediaType(codecs.Get(), WMMEDIATYPE_Audio, 0, 3, false, 0, nullptr), E_INVALIDARG);
}

// The builder is given a codec and a format index but no bitrate; 64016 comes from the format in
// the scripted catalogue.
TEST_F(StreamConfiguration, AudioStreamTakesTheFormatsBitrate) {
  ComPtr<IWMStreamConfig> stream;
  ASSERT_EQ(BuildAudioStream(profile.Get(), codecs.Get(), kStreamBufferWindowMs, 2, 3, false, 0, kStreamLanguage,
                             stream.Put()),
            S_OK);
  DWORD bitrate = 0, window = 0;
  stream->GetBitrate(&bitrate);
  stream->GetBufferWindow(&window);
  EXPECT_EQ(bitrate, 64016u);
  EXPECT_EQ(window, 3000u);
  MediaTypeBuffer mt = MediaTypeOf(stream.Get());
  EXPECT_EQ(mt.Get()->majortype, WMMEDIATYPE_Audio);
  EXPECT_EQ(mt.FormatAs<WAVEFORMATEX>()->nChannels, 2);
  EXPECT_EQ(Property(stream.Get(), u"_VBRENABLED"), 0u);
  WCHAR lang[16];
  // On entry this is the room in the buffer, counted in characters.
  WORD len = 16;
  ASSERT_EQ(stream.As<IWMStreamConfig3>()->GetLanguage(lang, &len), S_OK);
  EXPECT_EQ(std::u16string(lang), u"en-us");
  // Not added: the caller names and adds it.
  DWORD count = 9;
  profile->GetStreamCount(&count);
  EXPECT_EQ(count, 0u);
}

// Audio is built even if the VBR property cannot be stored, whether the vault refuses it or the
// stream has no vault. A refusing vault ends a video build.
TEST_F(StreamConfiguration, AudioStreamBuiltWhenVaultRefusesVbr) {
  runtime.script().vaultRefusesVbr = true;
  ComPtr<IWMStreamConfig> stream;
  EXPECT_EQ(BuildAudioStream(profile.Get(), codecs.Get(), 3000, 0, 0, false, 0, kStreamLanguage, stream.Put()), S_OK);
  runtime.script().noPropertyVault = true;
  EXPECT_EQ(BuildAudioStream(profile.Get(), codecs.Get(), 3000, 0, 0, false, 0, kStreamLanguage, stream.Put()), S_OK);
}

TEST_F(StreamConfiguration, AudioStreamFailures) {
  ComPtr<IWMStreamConfig> stream;
  // A null out pointer gives E_POINTER, while a null profile or a format index beyond the list
  // gives E_INVALIDARG.
  EXPECT_EQ(BuildAudioStream(profile.Get(), codecs.Get(), 3000, 0, 0, false, 0, 1033, nullptr), E_POINTER);
  EXPECT_EQ(BuildAudioStream(nullptr, codecs.Get(), 3000, 0, 0, false, 0, 1033, stream.Put()), E_INVALIDARG);
  EXPECT_EQ(BuildAudioStream(profile.Get(), codecs.Get(), 3000, 0, 99, false, 0, 1033, stream.Put()), E_INVALIDARG);
  EXPECT_FALSE(stream);
  // A language the table lacks fails the stream.
  EXPECT_EQ(BuildAudioStream(profile.Get(), codecs.Get(), 3000, 0, 0, false, 0, 1, stream.Put()), E_INVALIDARG);
  EXPECT_FALSE(stream);
}

// The frame time is 10000000 / rate with the fraction cut off: 15 frames per second give
// 666666.67, stored as 666666, and 30 give 333333.
TEST_F(StreamConfiguration, VideoMediaTypeFromTheCodecsTemplate) {
  struct Case {
    double rate;
    LONGLONG perFrame;
  } cases[] = {{25.0, 400000}, {29.97, 333667}, {30.0, 333333}, {15.0, 666666}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    MediaTypeBuffer mt;
    ASSERT_EQ(BuildVideoMediaType(codecs.Get(), 2, c.rate, 320, 240, 300000, false, 0, &mt), S_OK);
    const VIDEOINFOHEADER* vih = mt.FormatAs<VIDEOINFOHEADER>();
    EXPECT_EQ(vih->AvgTimePerFrame, c.perFrame);
    EXPECT_EQ(vih->rcSource.right, 320);
    EXPECT_EQ(vih->rcTarget.bottom, 240);
    // Just the right and bottom edges are replaced. The left and top edges and biSizeImage keep
    // the values of the codec's template, which the script sets to odd numbers to make that
    // visible.
    EXPECT_EQ(vih->rcTarget.left, 1);  // the codec's own
    EXPECT_EQ(vih->rcTarget.top, 2);
    EXPECT_EQ(vih->dwBitRate, 300000u);
    EXPECT_EQ(vih->bmiHeader.biWidth, 320);
    EXPECT_EQ(vih->bmiHeader.biHeight, 240);
    EXPECT_EQ(vih->bmiHeader.biSizeImage, 12345u);
  }
  EXPECT_EQ(BuildVideoMediaType(codecs.Get(), 2, 25.0, 320, 240, 1, false, 0, nullptr), E_POINTER);
}

TEST_F(StreamConfiguration, VideoStream) {
  ComPtr<IWMStreamConfig> stream;
  ASSERT_EQ(Video(6, 25.0, stream.Put()), S_OK);
  ComPtr<IWMVideoMediaProps> props = stream.As<IWMVideoMediaProps>();
  LONGLONG spacing = 0;
  DWORD quality = 0, bitrate = 0;
  props->GetMaxKeyFrameSpacing(&spacing);
  props->GetQuality(&quality);
  stream->GetBitrate(&bitrate);
  EXPECT_EQ(spacing, 60000000);
  EXPECT_EQ(quality, 100u);
  EXPECT_EQ(bitrate, 300000u);
  EXPECT_EQ(Property(stream.Get(), u"_VBRENABLED"), 0u);
  EXPECT_EQ(Property(stream.Get(), u"_VBRQUALITY"), 0u);
  // The default mode writes no peak bitrate, although the settings carry one.
  EXPECT_EQ(Property(stream.Get(), u"_RMAX"), 0xDEADu);
  // The catalogue is asked for constant-bit-rate formats, without a pass count.
  ASSERT_EQ(runtime.script().enumerationSettings.size(), 1u);
  EXPECT_EQ(runtime.script().enumerationSettings[0].majorType, WMMEDIATYPE_Video);

  // 430 seconds are 4300000000 units of 100 ns, just above the 32-bit limit of 4294967295, so a
  // product computed in a DWORD would wrap. 429 seconds would still fit.
  ASSERT_EQ(Video(430, 25.0, stream.Put()), S_OK);
  stream.As<IWMVideoMediaProps>()->GetMaxKeyFrameSpacing(&spacing);
  EXPECT_EQ(spacing, 4300000000LL);
}

// Mode 2 writes the peak bitrate, and the peak buffer when it is not zero. Mode 0 leaves out the
// quality property that the default mode writes as 0. Mode 4 is not a known mode and fails the
// build.
TEST_F(StreamConfiguration, VideoVbrModes) {
  ComPtr<IWMStreamConfig> stream;
  ASSERT_EQ(Video(6, 25.0, stream.Put(), 2, 0), S_OK);
  EXPECT_EQ(Property(stream.Get(), u"_RMAX"), 1200000u);
  EXPECT_EQ(Property(stream.Get(), u"_BMAX"), 0xDEADu);
  ASSERT_EQ(Video(6, 25.0, stream.Put(), 2, 5000), S_OK);
  EXPECT_EQ(Property(stream.Get(), u"_BMAX"), 5000u);
  ASSERT_EQ(Video(6, 25.0, stream.Put(), 0), S_OK);
  EXPECT_EQ(Property(stream.Get(), u"_VBRQUALITY"), 0xDEADu);
  EXPECT_EQ(Video(6, 25.0, stream.Put(), 4), E_FAIL);
}

TEST_F(StreamConfiguration, VideoVaultFailureEndsTheBuildButNoVaultIsFine) {
  ComPtr<IWMStreamConfig> stream;
  runtime.script().vaultRefusesVbr = true;
  EXPECT_EQ(Video(6, 25.0, stream.Put()), NS_E_UNSUPPORTED_PROPERTY);
  EXPECT_FALSE(stream);
  // The refusal is still switched on, but without a vault there is nothing to refuse, so the build
  // succeeds.
  runtime.script().noPropertyVault = true;
  EXPECT_EQ(Video(6, 25.0, stream.Put()), S_OK);
  EXPECT_EQ(Video(6, 25.0, nullptr), E_POINTER);
  // The settings are filled in so that the null profile is what the call is rejected for.
  VideoStreamSettings small;
  small.bitrate = 1;
  small.bufferWindowMs = 1;
  small.width = small.height = 16;
  small.frameRate = 25.0;
  small.quality = 100;
  small.secondsPerKey = 6;
  small.vbrMode = 1;
  small.language = 1033;
  EXPECT_EQ(BuildVideoStream(nullptr, codecs.Get(), small, stream.Put()), E_INVALIDARG);
}

}  // namespace
}  // namespace kolvat::test
