// Every audio format of the catalogue is one the runtime really writes: a
// second of tone through our own writer comes out, as ffprobe reads it, with
// the format's sample rate, channel count and packet size (nBlockAlign).
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/profile_test_util.h"
#include "platform/wmf/media_type_builders.h"
#include "platform/writer_helpers.h"

namespace kolvat {
namespace {

// Each format the codec catalogue lists becomes one parameterised test that encodes a tone and
// checks the resulting file from outside with ffprobe. CatalogueAudioFormats collects the cases,
// AudioProfile turns one into a single-stream profile, and the test body feeds that profile to a
// writer. The numbers expected of ffprobe come from the same AudioFormat that configured the
// writer, so a catalogue entry the encoder cannot honour shows up as a mismatch.
struct AudioFormat {
  int index = 0;
  WAVEFORMATEX wfx;
  DWORD bitrate = 0;
  // The whole media type, handed back to SetMediaType; wfx is a copy of its fixed part only,
  // without any codec bytes that follow.
  MediaTypeBuffer type;
};

// Printed by its numbers; gtest's byte dump would read the struct's padding.
void PrintTo(const AudioFormat& f, std::ostream* os) {
  *os << f.wfx.nSamplesPerSec << " Hz, " << f.wfx.nChannels << " ch, " << f.bitrate << " bit/s";
}

std::vector<AudioFormat> CatalogueAudioFormats() {
  std::vector<AudioFormat> out;
  auto manager = test::NewProfileManager();
  ComPtr<IWMCodecInfo3> codecs = manager.As<IWMCodecInfo3>();
  // Without the codec interface the list is empty, and so no cases are generated.
  if (!codecs) return out;
  DWORD count = 0;
  // The three WMA codecs share one table; the last is checked.
  codecs->GetCodecFormatCount(WMMEDIATYPE_Audio, 2, &count);
  for (DWORD i = 0; i < count; ++i) {
    ComPtr<IWMStreamConfig> config;
    if (FAILED(codecs->GetCodecFormat(WMMEDIATYPE_Audio, 2, i, config.Put()))) continue;
    AudioFormat f;
    // The catalogue index, not the position in the list: skipped entries leave gaps. It also keeps
    // each case's temporary folder name distinct.
    f.index = static_cast<int>(i);
    config->GetBitrate(&f.bitrate);
    if (FAILED(CopyMediaType(config.As<IWMMediaProps>().Get(), &f.type))) continue;
    const auto* wfx = f.type.FormatAs<WAVEFORMATEX>();
    if (!wfx) continue;
    f.wfx = *wfx;
    out.push_back(f);
  }
  return out;
}

// A one-stream audio profile in the format, built as the profile builder does.
ComPtr<IWMProfile> AudioProfile(IWMProfileManager* manager, const AudioFormat& f) {
  ComPtr<IWMProfile> profile;
  ComPtr<IWMStreamConfig> s;
  // The chain stops at the first failure. The stream gets its bit rate, type, name and number
  // before AddStream puts it into the profile.
  if (FAILED(manager->CreateEmptyProfile(WMT_VER_9_0, profile.Put())) ||
      FAILED(profile->CreateNewStream(WMMEDIATYPE_Audio, s.Put())) || FAILED(s->SetBitrate(f.bitrate)) ||
      FAILED(s.As<IWMMediaProps>()->SetMediaType(f.type.Get())) || FAILED(s->SetConnectionName(u"Audio")) ||
      FAILED(s->SetStreamNumber(1)) || FAILED(profile->AddStream(s.Get())))
    return nullptr;
  return profile;
}

class CodecAudioEncodeTest : public ::testing::TestWithParam<AudioFormat> {};

TEST_P(CodecAudioEncodeTest, WritesASecondOfAudio) {
  const AudioFormat& f = GetParam();
  auto manager = test::NewProfileManager();
  ComPtr<IWMProfile> profile = AudioProfile(manager.Get(), f);
  ASSERT_TRUE(profile);

  std::string dir = test::TempDir("codec_audio_" + std::to_string(f.index));
  std::string file = dir + "/tone.wma";
  auto writer = test::NewWriter();
  ASSERT_EQ(writer->SetProfile(profile.Get()), S_OK);
  // The profile has a single stream, so its input is number 0. The PCM fed in has the target's
  // rate and channel count.
  ASSERT_EQ(test::SetAudioInput(writer.Get(), 0, f.wfx.nSamplesPerSec, f.wfx.nChannels), S_OK);
  ASSERT_EQ(writer->SetOutputFilename(test::U16(file).c_str()), S_OK);
  ASSERT_EQ(writer->BeginWriting(), S_OK);
  // Ten chunks of a tenth of a second, stamped 1000000 units of 100 ns apart. At 44100 Hz a chunk
  // is 4410 sample frames; at 11025 Hz the division gives 1102, so the total is 5 frames short of
  // a second.
  const int rate = static_cast<int>(f.wfx.nSamplesPerSec), chunk = rate / 10;
  for (int c = 0; c < 10; ++c) {
    std::vector<std::int16_t> pcm = test::Tone(rate, f.wfx.nChannels, chunk);
    // pcm.size() counts 16-bit values, hence the doubling to bytes.
    ASSERT_EQ(test::WriteBytes(writer.Get(), 0, QWORD(c) * 1000000, pcm.data(), pcm.size() * 2), S_OK);
  }
  ASSERT_EQ(writer->EndWriting(), S_OK);

  auto stream = test::Probe(file, "a:0");
  EXPECT_EQ(stream["codec_name"], "wmav2") << stream["error"];
  EXPECT_EQ(stream["sample_rate"], std::to_string(f.wfx.nSamplesPerSec));
  EXPECT_EQ(stream["channels"], std::to_string(f.wfx.nChannels));
  // The interval %+#1 stops ffprobe after one packet, and the output options leave just the bare
  // number and a newline.
  std::string packet = test::RunCommand("ffprobe -v error -select_streams a:0 -show_entries packet=size "
                                        "-read_intervals %+#1 -of default=nw=1:nk=1 '" + file + "'");
  EXPECT_EQ(packet, std::to_string(f.wfx.nBlockAlign) + "\n");
  // A failed ASSERT returns before this line and leaves the folder behind for inspection; a failed
  // EXPECT does not.
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, CodecAudioEncodeTest, ::testing::ValuesIn(CatalogueAudioFormats()),
                         [](const ::testing::TestParamInfo<AudioFormat>& info) {
                           // Test names must be unique and free of punctuation, so the three
                           // numbers are joined with underscores: 44100 Hz stereo at 64000 bit/s
                           // would give 44100Hz_2ch_64000bps.
                           const AudioFormat& f = info.param;
                           return std::to_string(f.wfx.nSamplesPerSec) + "Hz_" + std::to_string(f.wfx.nChannels) +
                                  "ch_" + std::to_string(f.bitrate) + "bps";
                         });

}  // namespace
}  // namespace kolvat
