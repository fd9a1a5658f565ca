// Every system profile writes: half a second of frames and tone through our
// writer comes out, as ffprobe reads it, in the profile's sizes and formats.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/profile_test_util.h"
#include "platform/wmf/media_type_builders.h"
#include "platform/writer_helpers.h"
#include "platform/xml/xml_document.h"

namespace kolvat {
namespace {

struct SystemProfileText {
  // Counts from 1 in file order; it names both the test instance and its output folder.
  int number = 0;
  std::u16string text;
};

// Printed by its number; gtest's byte dump would read the struct's padding.
void PrintTo(const SystemProfileText& p, std::ostream* os) { *os << "system profile " << p.number; }

// Called for ValuesIn while the tests are being set up, outside a running test, so a file that
// cannot be loaded gives an empty list, and thus no instances, instead of an assertion.
std::vector<SystemProfileText> SystemProfileTexts() {
  std::vector<SystemProfileText> out;
  XmlDocument doc;
  if (!doc.Load(test::SourcePath("data/WMSysPr9.prx"))) return out;
  XmlNodeList profiles = doc.SelectSingleNode(u"PRX").GetElementsByTagName(u"profile");
  for (long i = 0; i < profiles.Length(); ++i) out.push_back({static_cast<int>(i + 1), profiles.Item(i).Xml()});
  return out;
}

class ProfileSystemWritingTest : public ::testing::TestWithParam<SystemProfileText> {};

// Takes sizes and formats from the loaded profile, announces matching inputs, writes the file and
// probes it. The calls keep a fixed order: profile, inputs, output name, BeginWriting, samples,
// EndWriting. ffprobe runs only after EndWriting has completed the file.
TEST_P(ProfileSystemWritingTest, WritesHalfASecond) {
  auto manager = test::NewProfileManager();
  ComPtr<IWMProfile> profile;
  ASSERT_EQ(manager->LoadProfileByData(GetParam().text.c_str(), profile.Put()), S_OK);

  // What the profile asks for, read back through the object model.
  int width = 0, height = 0, rate = 0, channels = 0;
  LONGLONG frameTime = 0;
  DWORD count = 0;
  profile->GetStreamCount(&count);
  for (DWORD i = 0; i < count; ++i) {
    ComPtr<IWMStreamConfig> s;
    ASSERT_EQ(profile->GetStream(i, s.Put()), S_OK);
    MediaTypeBuffer type;
    ASSERT_EQ(CopyMediaType(s.As<IWMMediaProps>().Get(), &type), S_OK);
    // FormatAs gives null when the format is not of the type asked for, which sorts video streams
    // from audio ones.
    if (const auto* vih = type.FormatAs<VIDEOINFOHEADER>()) {
      width = vih->rcTarget.right;
      height = vih->rcTarget.bottom;
      frameTime = vih->AvgTimePerFrame;
    } else if (const auto* wfx = type.FormatAs<WAVEFORMATEX>()) {
      rate = static_cast<int>(wfx->nSamplesPerSec);
      channels = wfx->nChannels;
    }
  }

  std::string dir = test::TempDir("system_profile_" + std::to_string(GetParam().number));
  std::string file = dir + "/out.wmv";
  auto writer = test::NewWriter();
  ASSERT_EQ(writer->SetProfile(profile.Get()), S_OK);
  test::InputMap inputs = test::FindInputs(writer.Get());
  // An input must exist exactly when the profile has a stream of that kind; a rate or width still
  // at 0 means there is none.
  ASSERT_EQ(inputs.audio >= 0, rate > 0);
  ASSERT_EQ(inputs.video >= 0, width > 0);
  if (inputs.video >= 0) {
    ASSERT_EQ(test::SetVideoInput(writer.Get(), inputs.video, width, height), S_OK);
  }
  if (inputs.audio >= 0) {
    ASSERT_EQ(test::SetAudioInput(writer.Get(), inputs.audio, rate, channels), S_OK);
  }
  ASSERT_EQ(writer->SetOutputFilename(test::U16(file).c_str()), S_OK);
  ASSERT_EQ(writer->BeginWriting(), S_OK);
  const QWORD kHalfSecond = 5000000;
  if (inputs.audio >= 0) {
    // rate / 2 frames last half a second: at 44100 Hz and 2 channels that is 22050 frames, 44100
    // samples and 88200 bytes, hence size() * 2.
    std::vector<std::int16_t> pcm = test::Tone(rate, channels, rate / 2);
    ASSERT_EQ(test::WriteBytes(writer.Get(), inputs.audio, 0, pcm.data(), pcm.size() * 2), S_OK);
  }
  if (inputs.video >= 0) {
    // Steps by the profile's own frame time, which must be above 0 for the loop to end. With
    // 400000 the last n is 12, at 4800000, so 13 frames are written.
    for (int n = 0; QWORD(n) * frameTime < kHalfSecond; ++n) {
      std::vector<BYTE> frame = test::PatternFrame(width, height, n, test::PaddedStride(width));
      ASSERT_EQ(test::WriteBytes(writer.Get(), inputs.video, QWORD(n) * frameTime, frame.data(), frame.size()), S_OK);
    }
  }
  ASSERT_EQ(writer->EndWriting(), S_OK);

  if (inputs.video >= 0) {
    auto v = test::Probe(file, "v:0");
    EXPECT_EQ(v["width"], std::to_string(width)) << v["error"];
    EXPECT_EQ(v["height"], std::to_string(height));
  }
  if (inputs.audio >= 0) {
    auto a = test::Probe(file, "a:0");
    EXPECT_EQ(a["sample_rate"], std::to_string(rate)) << a["error"];
    EXPECT_EQ(a["channels"], std::to_string(channels));
  }
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(SystemProfiles, ProfileSystemWritingTest, ::testing::ValuesIn(SystemProfileTexts()),
                         [](const ::testing::TestParamInfo<SystemProfileText>& info) {
                           // gtest allows only letters, digits and underscores in these names and
                           // needs them unique, which the number provides.
                           return "Profile" + std::to_string(info.param.number);
                         });

}  // namespace
}  // namespace kolvat
