// Whole files written through the writer, read back by ffprobe.
#include "platform/writer_helpers.h"

namespace kolvat::test {
namespace {

struct Case {
  const char* name;
  GUID videoSubtype;
  const char* codec;
  bool audio;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class WriterFile : public ::testing::TestWithParam<Case> {};

TEST_P(WriterFile, FiveSecondsReadBack) {
  const Case& c = GetParam();
  const int w = 320, h = 240, fps = 25, seconds = 5;
  std::vector<FakeStream> streams;
  if (c.audio) streams.push_back(FakeAudioStream(44100, 2, 64000));
  streams.push_back(FakeVideoStream(c.videoSubtype, w, h, fps, 500000));
  // Stream numbers follow the list order: video is 2 behind an audio stream and 1 when alone.
  streams.back().number = c.audio ? 2 : 1;
  auto writer = NewWriter();
  ASSERT_EQ(writer->SetProfile(MakeFakeProfile(streams).Get()), S_OK);
  InputMap in = FindInputs(writer.Get());
  ASSERT_GE(in.video, 0);
  std::string path = kolvat::test::TempDir("writer-file") + "/" + c.name + ".wmv";
  ASSERT_EQ(writer->SetOutputFilename(U16(path).c_str()), S_OK);
  ASSERT_EQ(writer->BeginWriting(), S_OK);
  const int audioBlock = 4410;  // 100 ms
  int audioWritten = 0;
  for (int n = 0; n < fps * seconds; ++n) {
    // Time in 100 ns units, multiplied before dividing so that no fraction is lost early: frame 1
    // is at 10000000 / 25 = 400000.
    QWORD t = QWORD(n) * 10000000 / fps;
    auto frame = PatternFrame(w, h, n, PaddedStride(w));
    ASSERT_EQ(WriteBytes(writer.Get(), in.video, t, frame.data(), frame.size()), S_OK) << n;
    // Audio catches up with the video time before the next frame, so samples arrive interleaved.
    // Blocks start at 0, 1000000, 2000000 and so on; by the last frame, at 49600000, the loop has
    // written 50 of them, 5 seconds in all.
    while (c.audio && QWORD(audioWritten) * 10000000 / 44100 <= t) {
      // The tone starts afresh in each block, but 440 Hz makes 44 whole cycles in 100 ms, so the
      // blocks join without a jump.
      auto pcm = Tone(44100, 2, audioBlock);
      ASSERT_EQ(WriteBytes(writer.Get(), in.audio, QWORD(audioWritten) * 10000000 / 44100, pcm.data(),
                           pcm.size() * 2),
                S_OK);
      audioWritten += audioBlock;
    }
  }
  ASSERT_EQ(writer->EndWriting(), S_OK);

  auto v = Probe(path, "v:0");
  EXPECT_EQ(v["codec_name"], c.codec) << v["error"];
  EXPECT_EQ(v["width"], "320");
  EXPECT_EQ(v["height"], "240");
  // 25 frames a second for 5 seconds; a dropped or doubled frame would change the count.
  EXPECT_EQ(v["nb_read_frames"], "125");
  EXPECT_EQ(v["avg_frame_rate"], "25/1");
  auto f = Probe(path, "");
  EXPECT_NEAR(std::stod(f["duration"]), 5.0, 0.1);
  if (c.audio) {
    auto a = Probe(path, "a:0");
    EXPECT_EQ(a["codec_name"], "wmav2");
    EXPECT_EQ(a["sample_rate"], "44100");
    EXPECT_EQ(a["channels"], "2");
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, WriterFile,
                         ::testing::Values(Case{"wmv2_wma", WMMEDIASUBTYPE_WMV2, "wmv2", true},
                                           Case{"wmv1", WMMEDIASUBTYPE_WMV1, "wmv1", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kolvat::test
