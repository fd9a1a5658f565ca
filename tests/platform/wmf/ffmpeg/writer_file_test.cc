// Whole files written through the writer, read back by ffprobe.
#include "platform/writer_helpers.h"

namespace kolvat::test {
namespace {

// One row of the parameter table. The name does double duty as the test's suffix and the output
// file's name, so it must be unique and made of letters, digits and underscores. The codec is the
// name ffprobe reports for the subtype.
struct Case {
  const char* name;
  GUID videoSubtype;
  const char* codec;
  bool audio;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages;
// without it the struct would be dumped as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class WriterFile : public ::testing::TestWithParam<Case> {};

TEST_P(WriterFile, FiveSecondsReadBack) {
  const Case& c = GetParam();
  const int w = 320, h = 240, fps = 25, seconds = 5;
  std::vector<FakeStream> streams;
  // With sound, the audio goes in first, so the video becomes the second input of the writer.
  if (c.audio) streams.push_back(FakeAudioStream(44100, 2, 64000));
  streams.push_back(FakeVideoStream(c.videoSubtype, w, h, fps, 500000));
  // The video was pushed last, so back() is the video stream. It takes number 2 behind the audio
  // and 1 when alone, since two streams of a profile must not share a number.
  streams.back().number = c.audio ? 2 : 1;
  auto writer = NewWriter();
  ASSERT_EQ(writer->SetProfile(MakeFakeProfile(streams).Get()), S_OK);
  // The video's index depends on whether audio precedes it, so both indices are looked up. A
  // negative index means there is no such input.
  InputMap in = FindInputs(writer.Get());
  ASSERT_GE(in.video, 0);
  std::string path = kolvat::test::TempDir("writer-file") + "/" + c.name + ".wmv";
  ASSERT_EQ(writer->SetOutputFilename(U16(path).c_str()), S_OK);
  ASSERT_EQ(writer->BeginWriting(), S_OK);
  const int audioBlock = 4410;  // 100 ms
  int audioWritten = 0;
  for (int n = 0; n < fps * seconds; ++n) {
    // Times are in units of 100 ns: at 25 fps frame 1 is at 400000 and frame 124 at 49600000,
    // which is 4.96 s.
    QWORD t = QWORD(n) * 10000000 / fps;
    auto frame = PatternFrame(w, h, n, PaddedStride(w));
    ASSERT_EQ(WriteBytes(writer.Get(), in.video, t, frame.data(), frame.size()), S_OK) << n;
    // Interleaves the sound: blocks are written until the next one would start after this frame.
    // Frame 0 takes block 0, frame 3 (0.12 s) takes the block at 0.1 s, and by frame 124 there are
    // 50 blocks, exactly 5 s. The QWORD cast is needed because 4410 * 10000000 already overflows
    // an int.
    while (c.audio && QWORD(audioWritten) * 10000000 / 44100 <= t) {
      auto pcm = Tone(44100, 2, audioBlock);
      // The block's time is computed from the running sample count, so rounding does not add up
      // from block to block. The size is in bytes, two for each 16-bit element.
      ASSERT_EQ(WriteBytes(writer.Get(), in.audio, QWORD(audioWritten) * 10000000 / 44100, pcm.data(),
                           pcm.size() * 2),
                S_OK);
      audioWritten += audioBlock;
    }
  }
  // The file is probed after EndWriting, once the writer has finished it.
  ASSERT_EQ(writer->EndWriting(), S_OK);

  auto v = Probe(path, "v:0");
  EXPECT_EQ(v["codec_name"], c.codec) << v["error"];
  EXPECT_EQ(v["width"], "320");
  EXPECT_EQ(v["height"], "240");
  // 25 fps for 5 s gives 125 frames, so neither a dropped nor a repeated frame passes.
  EXPECT_EQ(v["nb_read_frames"], "125");
  EXPECT_EQ(v["avg_frame_rate"], "25/1");
  auto f = Probe(path, "");
  // The tolerance leaves room for padding of the last audio encoder frame: 2048 samples at 44100
  // Hz are about 0.046 s.
  EXPECT_NEAR(std::stod(f["duration"]), 5.0, 0.1);
  if (c.audio) {
    auto a = Probe(path, "a:0");
    EXPECT_EQ(a["codec_name"], "wmav2");
    EXPECT_EQ(a["sample_rate"], "44100");
    EXPECT_EQ(a["channels"], "2");
  }
}

// The lambda turns the row's name into the test's suffix, so a case can be picked by a filter such
// as *wmv2_wma.
INSTANTIATE_TEST_SUITE_P(Codecs, WriterFile,
                         ::testing::Values(Case{"wmv2_wma", WMMEDIASUBTYPE_WMV2, "wmv2", true},
                                           Case{"wmv1", WMMEDIASUBTYPE_WMV1, "wmv1", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kolvat::test

namespace kolvat::test {
namespace {

// Neither stream waits for the other: all the video, then all the sound,
// still makes a file with both whole.
TEST(WriterFileOrder, OneStreamAfterTheOther) {
  auto writer = NewWriter();
  std::vector<FakeStream> streams{FakeVideoStream(WMMEDIASUBTYPE_WMV2, 160, 120, 25, 300000),
                                  FakeAudioStream(22050, 1, 32000)};
  // The video keeps the helper's default number, so setting 2 here keeps the two streams apart.
  streams[1].number = 2;
  ASSERT_EQ(writer->SetProfile(MakeFakeProfile(streams).Get()), S_OK);
  std::string path = kolvat::test::TempDir("writer-order") + "/out.wmv";
  ASSERT_EQ(writer->SetOutputFilename(U16(path).c_str()), S_OK);
  ASSERT_EQ(writer->BeginWriting(), S_OK);
  // 300 frames spaced 400000 units (1/25 s) apart cover 12 s before the first sound is written.
  for (int n = 0; n < 25 * 12; ++n) {
    auto frame = PatternFrame(160, 120, n, PaddedStride(160));
    ASSERT_EQ(WriteBytes(writer.Get(), 0, QWORD(n) * 400000, frame.data(), frame.size()), S_OK);
  }
  // 120 blocks of 2205 samples, 0.1 s each at 22050 Hz, make 12 s as well. Their times start again
  // at 0 when the video has already reached 11.96 s, so a writer that relied on interleaved input
  // would fail here.
  for (int b = 0; b < 120; ++b) {
    auto pcm = Tone(22050, 1, 2205);
    ASSERT_EQ(WriteBytes(writer.Get(), 1, QWORD(b) * 1000000, pcm.data(), pcm.size() * 2), S_OK);
  }
  ASSERT_EQ(writer->EndWriting(), S_OK);
  EXPECT_EQ(Probe(path, "v:0")["nb_read_frames"], "300");
  auto a = Probe(path, "a:0");
  EXPECT_NEAR(std::stod(a["duration"]), 12.0, 0.1) << a["error"];
}

// Frames come at the client's rate, the file runs at the profile's: faster
// frames are thinned out, slower ones last longer, and the time line holds.
TEST(WriterFileOrder, FramesAtAnotherRateKeepTheirTimes) {
  // Each row covers 2 s of client time. 60 frames at 30 fps are halved to 30 at 15 fps; 20 frames
  // at 10 fps stay 20 in a 30 fps file, so no repeats are added to fill the gaps.
  struct {
    int profileFps, clientFps, written, expected;
  } cases[] = {{15, 30, 60, 30}, {30, 10, 20, 20}, {25, 25, 50, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.clientFps) + " into " + std::to_string(c.profileFps));
    auto writer = NewWriter();
    ASSERT_EQ(writer->SetProfile(MakeFakeProfile({FakeVideoStream(WMMEDIASUBTYPE_WMV2, 160, 120, c.profileFps, 300000)})
                                     .Get()),
              S_OK);
    std::string path = kolvat::test::TempDir("writer-rates") + "/out.wmv";
    ASSERT_EQ(writer->SetOutputFilename(U16(path).c_str()), S_OK);
    ASSERT_EQ(writer->BeginWriting(), S_OK);
    for (int n = 0; n < c.written; ++n) {
      auto frame = PatternFrame(160, 120, n, PaddedStride(160));
      // The division comes before the last multiplication, which cuts the time down to a
      // millisecond: frame 1 at 30 fps is stamped 330000, not 333333. The writer has to pick
      // frames correctly despite stamps up to 1 ms early.
      const QWORD t = QWORD(n) * 1000 / c.clientFps * 10000;  // whole milliseconds, as WMVFile stamps
      ASSERT_EQ(WriteBytes(writer.Get(), 0, t, frame.data(), frame.size()), S_OK);
    }
    ASSERT_EQ(writer->EndWriting(), S_OK);
    auto v = Probe(path, "v:0");
    EXPECT_EQ(v["nb_read_frames"], std::to_string(c.expected));
    // This catches frames that are merely renumbered at the profile's rate: 20 frames played at 30
    // fps would last 0.67 s instead of 2 s.
    EXPECT_NEAR(std::stod(Probe(path, "")["duration"]), 2.0, 0.1);
  }
}

// The file numbers its streams as the profile does, whatever order the
// profile lists them in.
TEST(WriterFileOrder, StreamsTakeTheProfilesNumbers) {
  auto writer = NewWriter();
  std::vector<FakeStream> streams{FakeAudioStream(22050, 1, 32000),
                                  FakeVideoStream(WMMEDIASUBTYPE_WMV2, 160, 120, 25, 300000)};
  // The numbers run against the list order, so a writer that numbered streams by position would be
  // found out below.
  streams[0].number = 2;
  streams[1].number = 1;
  ASSERT_EQ(writer->SetProfile(MakeFakeProfile(streams).Get()), S_OK);
  InputMap in = FindInputs(writer.Get());
  EXPECT_EQ(in.audio, 0);  // inputs keep the profile's order
  EXPECT_EQ(in.video, 1);
  std::string path = kolvat::test::TempDir("writer-numbers") + "/out.wmv";
  ASSERT_EQ(writer->SetOutputFilename(U16(path).c_str()), S_OK);
  ASSERT_EQ(writer->BeginWriting(), S_OK);
  auto frame = PatternFrame(160, 120, 0, PaddedStride(160));
  ASSERT_EQ(WriteBytes(writer.Get(), in.video, 0, frame.data(), frame.size()), S_OK);
  auto pcm = Tone(22050, 1, 2205);
  ASSERT_EQ(WriteBytes(writer.Get(), in.audio, 0, pcm.data(), pcm.size() * 2), S_OK);
  ASSERT_EQ(writer->EndWriting(), S_OK);
  // Stream 1, the video, is expected first although it was listed second; numbering by position
  // would swap the two lines.
  EXPECT_EQ(RunCommand("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + path + "'"),
            "wmv2\nwmav2\n");
}

}  // namespace
}  // namespace kolvat::test
