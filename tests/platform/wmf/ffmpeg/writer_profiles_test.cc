// Profiles made by Windows Media tools, loaded by our profile manager, drive
// the writer: whatever codec they ask for, the file comes out at their frame
// size, rate and audio format, with every frame written.
#include <filesystem>

#include "platform/profile_test_util.h"
#include "platform/writer_helpers.h"

namespace kolvat::test {
namespace {

// Holds what the profile asks for, as the writer's own inputs report it. The test uses these
// numbers twice: to shape the frames and sound it writes, and as the values expected in the
// finished file. Fields of an input the profile lacks stay 0.
struct InputInfo {
  int width = 0, height = 0;
  LONGLONG frameDuration = 0;
  int rate = 0, channels = 0;
};

InputInfo ReadInputs(IWMWriter* w, const InputMap& in) {
  InputInfo info;
  for (int i : {in.video, in.audio}) {
    // A negative index marks an input the profile does not have, so an audio-only profile leaves
    // the video fields alone.
    if (i < 0) continue;
    ComPtr<IWMInputMediaProps> props;
    EXPECT_EQ(w->GetInputProps(i, props.Put()), S_OK);
    DWORD size = 0;
    EXPECT_EQ(props->GetMediaType(nullptr, &size), S_OK);
    // The first GetMediaType call, with a null buffer, only yields the size; the second fills the
    // block. 64-bit words keep WM_MEDIA_TYPE, which holds a pointer, aligned, and the division
    // rounds up: 90 bytes take 12 words.
    std::vector<std::uint64_t> block((size + 7) / 8);
    auto* mt = reinterpret_cast<WM_MEDIA_TYPE*>(block.data());
    EXPECT_EQ(props->GetMediaType(mt, &size), S_OK);
    if (i == in.video) {
      auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
      info.width = vih->bmiHeader.biWidth;
      info.height = vih->bmiHeader.biHeight;
      info.frameDuration = vih->AvgTimePerFrame;
    } else {
      auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
      info.rate = static_cast<int>(wfx->nSamplesPerSec);
      info.channels = wfx->nChannels;
    }
  }
  return info;
}

TEST(WriterProfiles, RealProfileFilesWriteTwoSeconds) {
  KOLVAT_REQUIRE_TESTDATA();
  auto manager = NewProfileManager();
  ASSERT_TRUE(manager);
  const std::string dir = kolvat::test::TempDir("writer-profiles");
  int tried = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TestDataPath("prx"))) {
    const std::string name = entry.path().stem().string();
    SCOPED_TRACE(name);
    ComPtr<IWMProfile> profile;
    const std::u16string text = ReadUtf16File(entry.path().string());
    ASSERT_EQ(manager->LoadProfileByData(text.c_str(), profile.Put()), S_OK);
    // Video is written in the version the profile asks for (WMV8 for others).
    const std::string wanted = text.find(u"{33564D57-") != std::u16string::npos   ? "wmv3"
                               : text.find(u"{31564D57-") != std::u16string::npos ? "wmv1"
                                                                                  : "wmv2";
    auto writer = NewWriter();
    ASSERT_EQ(writer->SetProfile(profile.Get()), S_OK);
    // The inputs come from the profile, so they can be looked up only after SetProfile.
    InputMap in = FindInputs(writer.Get());
    InputInfo info = ReadInputs(writer.Get(), in);
    const std::string path = dir + "/" + name + ".wmv";
    ASSERT_EQ(writer->SetOutputFilename(U16(path).c_str()), S_OK);
    ASSERT_EQ(writer->BeginWriting(), S_OK);
    int frames = 0;
    if (in.video >= 0) {
      // The loop below steps by this duration, so a zero would never let it end.
      ASSERT_GT(info.frameDuration, 0);
      const std::size_t stride = PaddedStride(info.width);
      // Times are in 100-ns units, so 20000000 is two seconds. A duration of 666667 gives 30
      // frames, the last at 19333343, and that count is what the probe must find.
      for (QWORD t = 0; t < 20000000; t += info.frameDuration, ++frames) {
        auto image = PatternFrame(info.width, info.height, frames, stride);
        ASSERT_EQ(WriteBytes(writer.Get(), in.video, t, image.data(), image.size()), S_OK);
      }
    }
    if (in.audio >= 0) {
      auto pcm = Tone(info.rate, info.channels, 2 * info.rate);
      // The size is in bytes, two for each 16-bit value.
      ASSERT_EQ(WriteBytes(writer.Get(), in.audio, 0, pcm.data(), pcm.size() * 2), S_OK);
    }
    ASSERT_EQ(writer->EndWriting(), S_OK);
    ++tried;

    if (in.video >= 0) {
      auto v = Probe(path, "v:0");
      EXPECT_EQ(v["codec_name"], wanted) << v["error"];
      EXPECT_EQ(v["width"], std::to_string(info.width));
      EXPECT_EQ(v["height"], std::to_string(info.height));
      EXPECT_EQ(v["nb_read_frames"], std::to_string(frames));
    }
    if (in.audio >= 0) {
      auto a = Probe(path, "a:0");
      EXPECT_EQ(a["codec_name"], "wmav2") << a["error"];
      EXPECT_EQ(a["sample_rate"], std::to_string(info.rate));
      EXPECT_EQ(a["channels"], std::to_string(info.channels));
    }
    EXPECT_NEAR(std::stod(Probe(path, in.video >= 0 ? "v:0" : "a:0")["duration"]), 2.0, 0.15);
  }
  // Guards against an empty profile folder, with which the loop would check nothing and still
  // pass.
  EXPECT_GE(tried, 5);
}

}  // namespace
}  // namespace kolvat::test
