// Every audio format of the catalogue is one FFmpeg's WMA encoder really
// makes: a second of tone encoded at the format's bit rate comes out with its
// sample rate, channel count, bit rate and packet size (nBlockAlign).
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "profile_test_util.h"
#include "support/paths.h"

namespace kolvat {
namespace {

// One test parameter: the format's position in the codec's list, its wave format and its bit rate
// in bits per second.
struct AudioFormat {
  int index = 0;
  WAVEFORMATEX wfx;
  DWORD bitrate = 0;
};

// Reads the formats through the profile manager's codec interface. It supplies test parameters and
// so can't assert: without the interface it returns an empty list, and a format that can't be read
// is left out.
std::vector<AudioFormat> CatalogueAudioFormats() {
  std::vector<AudioFormat> out;
  auto manager = test::NewProfileManager();
  ComPtr<IWMCodecInfo3> codecs = manager.As<IWMCodecInfo3>();
  if (!codecs) return out;
  DWORD count = 0;
  // The three WMA codecs share one table; the last is checked.
  codecs->GetCodecFormatCount(WMMEDIATYPE_Audio, 2, &count);
  for (DWORD i = 0; i < count; ++i) {
    ComPtr<IWMStreamConfig> config;
    if (FAILED(codecs->GetCodecFormat(WMMEDIATYPE_Audio, 2, i, config.Put()))) continue;
    AudioFormat f;
    f.index = static_cast<int>(i);
    config->GetBitrate(&f.bitrate);
    auto props = config.As<IWMMediaProps>();
    DWORD size = 0;
    // The first call, with no buffer, asks for the size; the second fills a buffer of that size.
    props->GetMediaType(nullptr, &size);
    // The element type gives the block an alignment fit for the structure. The added unit rounds
    // up: with 16-byte units, 90 bytes need 90 / 16 + 1 = 6 units, or 96 bytes.
    std::vector<std::max_align_t> block(size / sizeof(std::max_align_t) + 1);
    auto* mt = reinterpret_cast<WM_MEDIA_TYPE*>(block.data());
    if (FAILED(props->GetMediaType(mt, &size)) || mt->cbFormat < sizeof(WAVEFORMATEX)) continue;
    // The format has to be copied because block is freed at the end of this pass. The size check
    // above keeps the copy within the format data.
    std::memcpy(&f.wfx, mt->pbFormat, sizeof f.wfx);
    out.push_back(f);
  }
  return out;
}

// Returns what the command prints on standard output. The exit status is dropped, so callers judge
// success by the text or by the file produced.
std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// "key=value|key=value" lines of ffprobe's compact output, folded into one map.
std::map<std::string, std::string> Fields(const std::string& compact) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(compact);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream parts(line);
    std::string part;
    std::getline(parts, part, '|');  // section name
    while (std::getline(parts, part, '|')) {
      auto eq = part.find('=');
      // The first value of a key wins. From "stream|channels=2" the section name is skipped and
      // channels maps to "2"; a later line with channels would not replace it.
      if (eq != std::string::npos && !fields.count(part.substr(0, eq))) fields[part.substr(0, eq)] = part.substr(eq + 1);
    }
  }
  return fields;
}

class CodecAudioEncodeTest : public ::testing::TestWithParam<AudioFormat> {};

TEST_P(CodecAudioEncodeTest, EncodesASecondOfAudio) {
  const AudioFormat& f = GetParam();
  // The index in the name gives each format its own directory.
  std::string dir = test::TempDir("codec_audio_" + std::to_string(f.index));
  std::string file = dir + "/tone.wma";
  std::ostringstream encode;
  encode << "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=" << f.wfx.nSamplesPerSec
         << ":duration=1 -ac " << f.wfx.nChannels << " -c:a wmav2 -b:a " << f.bitrate << " '" << file << "' 2>&1";
  std::string errors = RunCommand(encode.str());
  ASSERT_TRUE(std::filesystem::exists(file)) << errors;
  // The interval %+#1 limits reading to one packet, whose size is then compared with nBlockAlign.
  auto fields = Fields(RunCommand("ffprobe -v error -show_entries stream=sample_rate,channels,bit_rate -show_entries "
                           "packet=size -read_intervals %+#1 -of compact '" + file + "'"));
  // A field missing from the output reads as an empty string here, so the comparison fails instead
  // of the lookup.
  EXPECT_EQ(fields["sample_rate"], std::to_string(f.wfx.nSamplesPerSec));
  EXPECT_EQ(fields["channels"], std::to_string(f.wfx.nChannels));
  EXPECT_EQ(fields["bit_rate"], std::to_string(f.bitrate));
  EXPECT_EQ(fields["size"], std::to_string(f.wfx.nBlockAlign));
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, CodecAudioEncodeTest, ::testing::ValuesIn(CatalogueAudioFormats()),
                         [](const ::testing::TestParamInfo<AudioFormat>& info) {
                           // Test names may hold just letters, digits and underscores and must be
                           // unique, so the three values together have to tell the formats apart.
                           // 44100 Hz, 2 channels and 64000 bit/s give 44100Hz_2ch_64000bps.
                           const AudioFormat& f = info.param;
                           return std::to_string(f.wfx.nSamplesPerSec) + "Hz_" + std::to_string(f.wfx.nChannels) +
                                  "ch_" + std::to_string(f.bitrate) + "bps";
                         });

}  // namespace
}  // namespace kolvat
