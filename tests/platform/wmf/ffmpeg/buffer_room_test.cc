// Pictures whose rows end where FFmpeg's vector converters do not, and sound
// at odd rates and in mono: every frame decodes whole, byte for byte as the
// ffmpeg command's bgr24 output, with no write past any buffer (run under
// valgrind by `make test-memcheck`, and against guard pages in the sanitizer
// build). The same for files of such sizes written by the library.
#include <algorithm>

#include "platform/memory/codec_memory.h"
#include "platform/reader_test_util.h"
#include "platform/writer_helpers.h"

namespace kolvat::test {
namespace {

// The ffmpeg command's pictures, turned bottom-up with rows padded to 4
// bytes, as the reader hands them out. Flipped here rather than with
// ffmpeg's vflip filter, which flips 4:2:0 chroma out of step on odd heights.
std::vector<std::vector<BYTE>> FfmpegPictures(const std::string& path, int width, int height) {
  const std::vector<BYTE> raw = FfmpegDecode(
      path, "-map 0:v:0 -fps_mode passthrough -sws_flags bicubic -pix_fmt bgr24 -f rawvideo", TempDir("room-ref"),
      "video.bgr");
  const std::size_t row = std::size_t(width) * 3, stride = PaddedStride(width), frame = row * height;
  std::vector<std::vector<BYTE>> pictures;
  for (std::size_t at = 0; frame && at + frame <= raw.size(); at += frame) {
    std::vector<BYTE> p(stride * height, 0);
    for (int y = 0; y < height; ++y)
      std::copy_n(raw.begin() + at + row * y, row, p.begin() + stride * (height - 1 - y));
    pictures.push_back(std::move(p));
  }
  return pictures;
}

// Reads every sample of every stream; checks the pictures against ffmpeg's
// and the sound for whole sample frames of the declared format.
void ExpectReadsLikeFfmpeg(const std::string& path, int width, int height, int channels) {
  ComPtr<IWMSyncReader> r;
  ASSERT_EQ(OpenReader(path, &r), S_OK);
  std::vector<TakenSample> video;
  std::size_t soundBytes = 0;
  TakenSample s;
  while (Take(r.Get(), 0, &s)) {
    MediaTypeBuffer type = OutputType(r.Get(), s.output);
    if (type.Get()->majortype == WMMEDIATYPE_Video) {
      video.push_back(s);
    } else {
      EXPECT_EQ(s.bytes.size() % (2 * std::size_t(channels)), 0u);
      soundBytes += s.bytes.size();
    }
  }
  EXPECT_EQ(soundBytes > 0, channels > 0);
  if (width == 0) return;
  const auto reference = FfmpegPictures(path, width, height);
  ASSERT_FALSE(reference.empty());
  ASSERT_EQ(video.size(), reference.size());
  for (std::size_t k = 0; k < video.size(); ++k) {
    ASSERT_EQ(video[k].bytes.size(), reference[k].size()) << "frame " << k;
    const auto diff = std::mismatch(video[k].bytes.begin(), video[k].bytes.end(), reference[k].begin());
    ASSERT_TRUE(diff.first == video[k].bytes.end())
        << "frame " << k << " differs first at byte " << (diff.first - video[k].bytes.begin());
  }
}

struct FileCase {
  const char* file;
  int width, height, channels;  // width 0: no video; channels 0: no sound
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.file; }

class RowRoomFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(RowRoomFiles, EveryFrameDecodesWhole) {
  const FileCase& c = GetParam();
  ExpectReadsLikeFfmpeg(FixturePath(c.file), c.width, c.height, c.channels);
}

INSTANTIATE_TEST_SUITE_P(Widths, RowRoomFiles,
                         ::testing::Values(FileCase{"widths-wmv2-104x80.wmv", 104, 80, 0},
                                           FileCase{"widths-wmv2-120x80.wmv", 120, 80, 1},
                                           FileCase{"widths-wmv2-136x62.wmv", 136, 62, 1},
                                           FileCase{"widths-wmv2-200x46.wmv", 200, 46, 0},
                                           FileCase{"widths-wmv1-120x90.wmv", 120, 90, 2},
                                           FileCase{"widths-wmv1-98x74.wmv", 98, 74, 1},
                                           FileCase{"widths-wmv2-130x58.wmv", 130, 58, 0},
                                           FileCase{"widths-mono-11025.wma", 0, 0, 1}));

// Written by the library at such sizes and rates, from samples the writer
// allocated (they end at a guard page in the sanitizer build, so the
// converter reading past them stops the run), then read back.
struct WriteCase {
  const char* name;
  GUID subtype;
  int width, height, rate, channels;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class RowRoomWriting : public ::testing::TestWithParam<WriteCase> {};

TEST_P(RowRoomWriting, WrittenFileReadsBackWhole) {
  const WriteCase& c = GetParam();
  constexpr int kFps = 15, kFrames = 12;
  std::vector<FakeStream> streams{FakeVideoStream(c.subtype, c.width, c.height, kFps, 300000)};
  streams.push_back(FakeAudioStream(c.rate, c.channels, 32000));
  streams.back().number = 2;
  auto writer = NewWriter();
  ASSERT_EQ(writer->SetProfile(MakeFakeProfile(streams).Get()), S_OK);
  const std::string path = TempDir(std::string("room-write-") + c.name) + "/out.wmv";
  ASSERT_EQ(writer->SetOutputFilename(U16(path).c_str()), S_OK);
  const InputMap inputs = FindInputs(writer.Get());
  ASSERT_GE(inputs.video, 0);
  ASSERT_GE(inputs.audio, 0);
  ASSERT_EQ(SetVideoInput(writer.Get(), inputs.video, c.width, c.height), S_OK);
  ASSERT_EQ(SetAudioInput(writer.Get(), inputs.audio, c.rate, c.channels), S_OK);
  ASSERT_EQ(writer->BeginWriting(), S_OK);
  for (int n = 0; n < kFrames; ++n) {
    const QWORD t = QWORD(n) * 10000000 / kFps;
    auto image = PatternFrame(c.width, c.height, n, PaddedStride(c.width));
    ASSERT_EQ(WriteBytes(writer.Get(), inputs.video, t, image.data(), image.size()), S_OK);
    auto pcm = Tone(c.rate, c.channels, c.rate / kFps);
    ASSERT_EQ(WriteBytes(writer.Get(), inputs.audio, t, pcm.data(), pcm.size() * 2), S_OK);
  }
  ASSERT_EQ(writer->EndWriting(), S_OK);
  ExpectReadsLikeFfmpeg(path, c.width, c.height, c.channels);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RowRoomWriting,
                         ::testing::Values(WriteCase{"wmv2_104x80", WMMEDIASUBTYPE_WMV2, 104, 80, 11025, 1},
                                           WriteCase{"wmv2_120x80", WMMEDIASUBTYPE_WMV2, 120, 80, 22050, 2},
                                           WriteCase{"wmv1_200x46", WMMEDIASUBTYPE_WMV1, 200, 46, 8000, 1},
                                           WriteCase{"wmv2_130x58", WMMEDIASUBTYPE_WMV2, 130, 58, 16000, 1}));

// The allocator the buffers above come from: its room is usable to the last
// byte, reused without moving when it fits, and in the checked builds the
// byte after the room and the page before it cannot be touched.
TEST(CodecMemory, RoomEndsAtTheGuard) {
  CodecBuffer b;
  for (std::size_t room : {std::size_t{1}, std::size_t{100}, std::size_t{4096}, std::size_t{28800}}) {
    SCOPED_TRACE(room);
    unsigned char* p = b.Room(room);
    ASSERT_NE(p, nullptr);
    std::fill_n(p, room, 0xAB);
    EXPECT_EQ(p[room - 1], 0xAB);
    EXPECT_EQ(b.Size(), room);
    if (!CodecMemoryGuarded()) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u);
    }
  }
  unsigned char* big = b.Room(28800);
  unsigned char* small = b.Room(1000);
  if (CodecMemoryGuarded()) {
    EXPECT_EQ(small + 1000, big + 28800);  // same block, its end still at the guard
  } else {
    EXPECT_EQ(small, big);
  }
  if (!CodecMemoryGuarded()) GTEST_SKIP() << "no guard pages in this build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  volatile unsigned char* end = b.Room(120 * 3 * 80) + 120 * 3 * 80;
  EXPECT_DEATH(end[0] = 1, "");
  EXPECT_DEATH(end[7] = 1, "");
  CodecBuffer fresh;
  volatile unsigned char* start = fresh.Room(8192);
  EXPECT_DEATH(start[-1] = 1, "");
}

}  // namespace
}  // namespace kolvat::test
