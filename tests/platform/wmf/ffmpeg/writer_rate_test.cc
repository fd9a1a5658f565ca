// The profile's rate settings reach the encoder: constant bit rates within
// their buffer, quality-based variable rates, key frame spacing.
#include "platform/profile_test_util.h"
#include "platform/writer_helpers.h"

namespace kolvat::test {
namespace {

// 200 frames in total. A 320-pixel row has 960 bytes, so frames can use a stride of kW * 3 without
// padding.
constexpr int kW = 320, kH = 240, kFps = 25, kSeconds = 8;

// Encoder settings for one run. The key frame spacing is in units of 100 ns, so 10000000 is one
// second.
struct Rate {
  const char* name;
  DWORD bitrate;
  DWORD windowMs;
  int vbrQuality;  // 0: constant rate
  LONGLONG keySpacing;
};

// A one-stream WMV8 profile built with the profile manager.
ComPtr<IWMProfile> VideoProfile(const Rate& r) {
  auto manager = NewProfileManager();
  ComPtr<IWMProfile> profile;
  EXPECT_EQ(manager->CreateEmptyProfile(WMT_VER_9_0, profile.Put()), S_OK);
  ComPtr<IWMStreamConfig> stream;
  EXPECT_EQ(profile->CreateNewStream(WMMEDIATYPE_Video, stream.Put()), S_OK);
  // Built just for its media type; the number, name and rates are set on the real stream config
  // below.
  FakeStream shape = FakeVideoStream(WMMEDIASUBTYPE_WMV2, kW, kH, kFps, r.bitrate);
  ComPtr<IWMVideoMediaProps> props;
  EXPECT_EQ(stream->QueryInterface(IWMVideoMediaProps::iid, props.PutVoid()), S_OK);
  EXPECT_EQ(props->SetMediaType(shape.mediaType.Get()), S_OK);
  EXPECT_EQ(props->SetMaxKeyFrameSpacing(r.keySpacing), S_OK);
  EXPECT_EQ(stream->SetStreamNumber(1), S_OK);
  EXPECT_EQ(stream->SetConnectionName(u"Video"), S_OK);
  EXPECT_EQ(stream->SetBitrate(r.bitrate), S_OK);
  EXPECT_EQ(stream->SetBufferWindow(r.windowMs), S_OK);
  // A quality of 0 leaves the vault untouched, so the stream keeps its constant rate.
  if (r.vbrQuality) {
    ComPtr<IWMPropertyVault> vault;
    EXPECT_EQ(stream->QueryInterface(IWMPropertyVault::iid, vault.PutVoid()), S_OK);
    // WMT_TYPE_BOOL values are 4 bytes wide, as the Win32 BOOL is, so a DWORD holds the flag.
    DWORD on = 1, q = static_cast<DWORD>(r.vbrQuality);
    EXPECT_EQ(vault->SetProperty(u"_VBRENABLED", WMT_TYPE_BOOL, reinterpret_cast<BYTE*>(&on), 4), S_OK);
    EXPECT_EQ(vault->SetProperty(u"_VBRQUALITY", WMT_TYPE_DWORD, reinterpret_cast<BYTE*>(&q), 4), S_OK);
  }
  // The stream is added after its settings are complete.
  EXPECT_EQ(profile->AddStream(stream.Get()), S_OK);
  return profile;
}

struct Written {
  double bitsPerSecond = 0;
  int keyFrames = 0;
};

// Noise-like frames, so the rate control has work to do.
Written WriteWithRate(const Rate& r) {
  auto writer = NewWriter();
  EXPECT_EQ(writer->SetProfile(VideoProfile(r).Get()), S_OK);
  const std::string path = kolvat::test::TempDir(std::string("writer-rate-") + r.name) + "/out.wmv";
  EXPECT_EQ(writer->SetOutputFilename(U16(path).c_str()), S_OK);
  EXPECT_EQ(writer->BeginWriting(), S_OK);
  // The seed starts at the same value in each call, so runs with different settings encode
  // identical pictures and their sizes can be compared.
  std::uint32_t seed = 1;
  std::vector<BYTE> frame(kW * kH * 3);
  for (int n = 0; n < kFps * kSeconds; ++n) {
    frame = PatternFrame(kW, kH, n, kW * 3);
    for (std::size_t i = 0; i < frame.size(); i += 3) {  // grain over the pattern
      // A linear congruential generator that wraps at 32 bits. The top 4 bits, the better mixed
      // ones, add 0 to 15 to the first byte of each pixel; the cast lets 250 + 15 wrap to 9.
      seed = seed * 1664525u + 1013904223u;
      frame[i] = static_cast<BYTE>(frame[i] + (seed >> 28));
    }
    EXPECT_EQ(WriteBytes(writer.Get(), 0, QWORD(n) * 10000000 / kFps, frame.data(), frame.size()), S_OK);
  }
  EXPECT_EQ(writer->EndWriting(), S_OK);
  Written w;
  std::string packets =
      RunCommand("ffprobe -v error -select_streams v:0 -show_entries packet=size,flags -of csv=p=0 '" + path + "'");
  std::size_t bytes = 0, pos = 0;
  while (pos < packets.size()) {
    std::size_t end = packets.find('\n', pos);
    // The last line may lack its newline; without this, end + 1 would wrap to 0 and the loop would
    // start over.
    if (end == std::string::npos) end = packets.size();
    std::string line = packets.substr(pos, end - pos);
    if (!line.empty()) {
      // A line holds the size, a comma and the flags. stoul stops at the comma, and a K right
      // behind it marks a key frame.
      bytes += std::stoul(line);
      if (line.find(",K") != std::string::npos) ++w.keyFrames;
    }
    pos = end + 1;
  }
  // Counts packet payload alone, averaged over the nominal 8 s; container overhead is left out.
  w.bitsPerSecond = bytes * 8.0 / kSeconds;
  return w;
}

TEST(WriterRate, ConstantRatesAndKeyFrames) {
  const Rate rates[] = {
      {"cbr_500k", 500000, 3000, 0, 10000000},
      {"cbr_1000k", 1000000, 3000, 0, 20000000},
  };
  for (const Rate& r : rates) {
    SCOPED_TRACE(r.name);
    Written w = WriteWithRate(r);
    // For 500000 bits/s the average must lie between 375000 and 625000.
    EXPECT_NEAR(w.bitsPerSecond, r.bitrate, r.bitrate * 0.25);
    // 8 s is 80000000 units: a spacing of 10000000 gives 8 key frames and 20000000 gives 4. One
    // extra is tolerated below.
    const int expectedKeys = kSeconds * 10000000 / r.keySpacing;  // one at the start, then one per spacing
    EXPECT_GE(w.keyFrames, expectedKeys);
    EXPECT_LE(w.keyFrames, expectedKeys + 1);
  }
}

TEST(WriterRate, QualityBasedVariableRate) {
  // The two runs differ in quality alone; their nominal bit rate is the same, so an encoder that
  // ignored the quality would give about equal sizes.
  Written fine = WriteWithRate({"vbr_q90", 300000, 3000, 90, 20000000});
  Written coarse = WriteWithRate({"vbr_q10", 300000, 3000, 10, 20000000});
  EXPECT_GT(fine.bitsPerSecond, 2 * coarse.bitsPerSecond);
}

// A sample flagged as a clean point starts a key frame wherever it falls.
TEST(WriterRate, CleanPointFlagForcesAKeyFrame) {
  auto writer = NewWriter();
  // The spacing of 10 s is far longer than the 0.8 s written, so a second key frame cannot come
  // from the spacing.
  ASSERT_EQ(writer->SetProfile(VideoProfile({"clean", 500000, 3000, 0, 100000000}).Get()), S_OK);
  const std::string path = kolvat::test::TempDir("writer-clean") + "/out.wmv";
  ASSERT_EQ(writer->SetOutputFilename(U16(path).c_str()), S_OK);
  ASSERT_EQ(writer->BeginWriting(), S_OK);
  for (int n = 0; n < 20; ++n) {
    auto frame = PatternFrame(kW, kH, n, kW * 3);
    ComPtr<INSSBuffer> sample;
    ASSERT_EQ(writer->AllocateSample(DWORD(frame.size()), sample.Put()), S_OK);
    BYTE* p = nullptr;
    DWORD len = 0;
    ASSERT_EQ(sample->GetBufferAndLength(&p, &len), S_OK);
    // The copy takes the length the buffer reports, which must not exceed the frame's size that
    // was asked for.
    std::memcpy(p, frame.data(), len);
    ASSERT_EQ(writer->WriteSample(0, QWORD(n) * 400000, n == 7 ? WM_SF_CLEANPOINT : 0, sample.Get()), S_OK);
  }
  ASSERT_EQ(writer->EndWriting(), S_OK);
  // grep -n counts packets from 1, so the expected output names frame 0, the start, and frame 7,
  // the flagged one.
  EXPECT_EQ(RunCommand("ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 '" + path +
                       "' | grep -n K | cut -d: -f1 | tr '\\n' ' '"),
            "1 8 ");
}

}  // namespace
}  // namespace kolvat::test
