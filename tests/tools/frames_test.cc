// kolvat-wmv frames: raw output is byte for byte what ReadVideo hands out;
// pictures are those frames the right way up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "mediafile/wmv_file.h"
#include "platform/image/png_file.h"
#include "run_tool.h"

namespace kolvat::test {
namespace {

// Checks the frames command against the library it is built on: ReadVideoArrays reads the same
// file through WMVFile in this process, and its bytes are the reference for the command's output.
// An ArrayFormat carries the size, rate and clock rule that a case also gives as command options;
// without one the file's own format stands. Raw output is compared with the arrays directly. PNG
// and BMP pictures are first read back to RGB and compared with TopDownRgb's version of the same
// array. Options and reference arguments in a table row must therefore describe the same frames.
struct ArrayFormat {
  LONG width, height;
  double rate;
  ArrayClock::Rule rule = ArrayClock::Rule::OnScreen;  // the command's default with --rate
};

// `count` frames through ReadVideo, one after another.
std::string ReadVideoArrays(const std::string& file, int count, std::optional<ArrayFormat> format = {},
                            LONG resizingMode = 0, LONG startFrame = 0) {
  WMVFile* raw = nullptr;
  // EXPECT and not ASSERT throughout this helper, because ASSERT can only be used in functions
  // that return void.
  EXPECT_EQ(WMVFile::Create(&raw), S_OK);
  ComPtr<WMVFile> media = ComPtr<WMVFile>::Adopt(raw);
  Bstr path(file);
  EXPECT_EQ(media->OpenFile(path.Get()), S_OK);
  media->put_ResizingMode(resizingMode);
  // Size, rate and clock are set before the seek and the first read, so every array returned has
  // the same format.
  if (format) {
    EXPECT_EQ(media->SetVideoArrayFormat(format->width, format->height, format->rate), S_OK);
    EXPECT_EQ(media->SetVideoArrayClock(format->rate, format->rule), S_OK);
  }
  // Zero means no seek at all: a newly opened file is read from its first frame.
  if (startFrame) {
    EXPECT_EQ(media->SeekToFrame(startFrame), S_OK);
  }
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    SAFEARRAY* array = nullptr;
    // Some callers ask for more frames than the file has and work out the real number from the
    // byte count. That relies on reads past the end still giving S_OK and an array with no data.
    EXPECT_EQ(media->ReadVideo(&array), S_OK);
    // Owns the array for this pass of the loop; its bytes are copied into the result before it is
    // released.
    SafeArrayPtr owned(array);
    bytes.append(static_cast<const char*>(array->pvData), SafeArrayDataBytes(array));
  }
  return bytes;
}

// Top-down RGB of one bottom-up BGRx array.
std::string TopDownRgb(const std::string& bgrx, int width, int height) {
  std::string rgb;
  // The array's last row is the picture's top row, so rows are taken from the end backwards.
  for (int y = height - 1; y >= 0; --y)
    for (int x = 0; x < width; ++x) {
      // Four bytes a pixel without row padding: at 320x240 the first pixel taken is at 4 * 239 *
      // 320 = 305920.
      const char* p = bgrx.data() + 4 * (static_cast<std::size_t>(y) * width + x);
      // Blue, green, red in memory become red, green, blue; the fourth byte is dropped.
      rgb += {p[2], p[1], p[0]};
    }
  return rgb;
}

TEST(Frames, RawOutputIsWhatReadVideoHandsOut) {
  const std::string file = FixturePath("mf-av-320x240-25.wmv");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int count;
    std::optional<ArrayFormat> format;
    // Mode 1 goes with --resize bilinear and 0 with the default. A start of 2400 ms at 25 fps is
    // frame 60, so the last two cases expect the same pictures.
    LONG resizingMode, startFrame;
  } cases[] = {
      {"file's own format", {"--count", "3"}, 3, std::nullopt, 0, 0},
      {"smaller, bilinear", {"--count", "4", "--size", "160x120", "--resize", "bilinear"}, 4,
       ArrayFormat{160, 120, 25.0}, 1, 0},
      {"odd size, nearest", {"--count", "2", "--size", "101x77"}, 2, ArrayFormat{101, 77, 25.0}, 0, 0},
      {"doubled rate repeats frames", {"--count", "5", "--rate", "50"}, 5, ArrayFormat{320, 240, 50.0}, 0, 0},
      {"the object's rule", {"--count", "5", "--rate", "50", "--rule", "object"}, 5,
       ArrayFormat{320, 240, 50.0, ArrayClock::Rule::Object}, 0, 0},
      {"a tenth of the rate, object's rule", {"--count", "4", "--rate", "2.5", "--rule", "object"}, 4,
       ArrayFormat{320, 240, 2.5, ArrayClock::Rule::Object}, 0, 0},
      {"from frame 60", {"--count", "2", "--start-frame", "60"}, 2, std::nullopt, 0, 60},
      {"from 2.4 s", {"--count", "2", "--start-ms", "2400"}, 2, std::nullopt, 0, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // "-" sends the frames to standard output, where RunTool collects them as bytes.
    std::vector<std::string> args = {"frames", file, "--format", "raw", "--out", "-"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ToolRun run = RunTool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string expected = ReadVideoArrays(file, c.count, c.format, c.resizingMode, c.startFrame);
    ASSERT_EQ(run.out.size(), expected.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print the frames: three at 320x240
    // are 921600 bytes.
    EXPECT_TRUE(run.out == expected);
  }
}

// --rate shows the picture on screen at each tick, as ffmpeg's fps filter
// does: from a 25 fps file at 2.5 fps, file frames 0, 10, 20, ...; at 60,
// each file frame for two or three ticks.
TEST(Frames, RateShowsThePictureOnScreenAtEachTick) {
  const std::string file = FixturePath("mf-av-320x240-25.wmv");
  // The file's first three seconds at its own rate, enough for the highest frame number in the
  // table, 50.
  const std::string own = ReadVideoArrays(file, 75);
  const std::size_t bytes = 4 * 320 * 240;
  struct Case {
    const char* rate;
    // shown[k] is k * 25 / rate rounded down. At 60, tick 7 gives 2.92 and still shows frame 2,
    // and tick 8 gives 3.33 and shows frame 3.
    std::vector<int> shown;
  } cases[] = {{"2.5", {0, 10, 20, 30, 40, 50}}, {"60", {0, 0, 0, 1, 1, 2, 2, 2, 3, 3, 4, 4, 5}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    ToolRun run = RunTool({"frames", file, "--format", "raw", "--out", "-", "--rate", c.rate, "--count",
                           std::to_string(c.shown.size())});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.out.size(), c.shown.size() * bytes);
    for (std::size_t k = 0; k < c.shown.size(); ++k)
      EXPECT_TRUE(run.out.compare(k * bytes, bytes, own, c.shown[k] * bytes, bytes) == 0)
          << "frame " << k << " should show file frame " << c.shown[k];
  }
  // The rule is only a choice with a rate.
  EXPECT_EQ(RunTool({"frames", file, "--out", "-", "--format", "raw", "--rule", "object"}).status, 2);
  // Here a rate is given, so it is the unknown rule name that is refused.
  EXPECT_EQ(RunTool({"frames", file, "--out", "-", "--format", "raw", "--rate", "5", "--rule", "near"}).status, 2);
}

// Without --count the command runs to the end of the file, and raw output to a folder goes into a
// single frames.raw.
TEST(Frames, RawToAFolderAndAllFramesToTheEnd) {
  const std::string file = FixturePath("mf-v-320x240-15.wmv");
  const std::string dir = TempDir("frames-raw");
  ToolRun run = RunTool({"frames", file, "--format", "raw", "--out", dir});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");  // no progress bar when standard error is not a terminal
  const std::string bytes = ReadFileBytes(dir + "/frames.raw");
  // A remainder would mean that a frame was written only in part.
  ASSERT_EQ(bytes.size() % (4 * 320 * 240), 0u);
  const int frames = static_cast<int>(bytes.size() / (4 * 320 * 240));
  // The reference below is read to the same length as the output, so this floor is what catches a
  // run that stops early.
  EXPECT_GE(frames, 44);
  EXPECT_TRUE(bytes == ReadVideoArrays(file, frames));
}

TEST(Frames, PicturesAreTheFramesTopRowFirst) {
  const std::string file = FixturePath("mf-av-320x240-25.wmv");
  const std::string dir = TempDir("frames-pictures");
  ASSERT_EQ(RunTool({"frames", file, "--out", dir + "/png", "--count", "2"}).status, 0);
  ASSERT_EQ(RunTool({"frames", file, "--out", dir + "/bmp", "--format", "bmp", "--count", "2"}).status, 0);
  const std::string arrays = ReadVideoArrays(file, 2);
  // Leaves out the first array. Picture numbers start at 0, so frame-000001 is the second frame.
  const std::string second = TopDownRgb(arrays.substr(4 * 320 * 240), 320, 240);

  int width = 0, height = 0;
  std::vector<BYTE> rgb;
  ASSERT_EQ(ReadPngFile(dir + "/png/frame-000001.png", &width, &height, &rgb), S_OK);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);
  EXPECT_TRUE(std::string(rgb.begin(), rgb.end()) == second);

  // ffmpeg's own BMP decoder reads ours.
  const std::string decoded = dir + "/bmp.rgb";
  ToolRun ff = RunProgram("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-i", dir + "/bmp/frame-000001.bmp",
                                     "-f", "rawvideo", "-pix_fmt", "rgb24", decoded});
  ASSERT_EQ(ff.status, 0) << ff.err;
  // rgb24 raw video is three bytes a pixel, top row first, the same layout as TopDownRgb's result.
  EXPECT_TRUE(ReadFileBytes(decoded) == second);
}

// Pictures written on several threads are each the frame of their number,
// and --end-ms keeps those shown before it.
TEST(Frames, PicturesOnAPoolAreEveryFrameInOrder) {
  const std::string file = FixturePath("mf-av-320x240-25.wmv");
  const std::string dir = TempDir("frames-pool");
  struct Case {
    std::vector<std::string> args;
    // Frames are 40 ms apart, so 1000 ms is frame 25. The last frame before 1400 ms is frame 34,
    // at 1360 ms, which makes 10.
    int first, count;  // file frames
  } cases[] = {
      {{"--threads", "4"}, 0, 126},
      {{"--threads", "3", "--start-ms", "1000", "--end-ms", "1400"}, 25, 10},
      {{"--threads", "2", "--end-ms", "81"}, 0, 3},  // 0, 40 and 80 ms
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(&c - cases));
    const std::string out = dir + "/" + std::to_string(&c - cases);
    std::vector<std::string> args = {"frames", file, "--out", out, "--size", "64x48"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ToolRun run = RunTool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    // 200 is more than the cases need; the bytes that come back tell how many frames there are
    // from c.first on.
    const std::string arrays = ReadVideoArrays(file, 200, ArrayFormat{64, 48, 25.0}, 0, c.first);
    const int available = static_cast<int>(arrays.size() / (4 * 64 * 48));
    const int expected = std::min(c.count, available);
    EXPECT_EQ(run.out, std::to_string(expected) + " frames of 64x48 written to " + out + "\n");
    // Counting the folder's entries also catches pictures beyond the expected ones, which the loop
    // below would not open.
    EXPECT_EQ(static_cast<int>(std::distance(std::filesystem::directory_iterator(out), {})), expected);
    for (int i = 0; i < expected; ++i) {
      char name[32];
      // Names count from the first picture written, not from the file's start: in the second case
      // frame-000000.png is file frame 25.
      std::snprintf(name, sizeof name, "/frame-%06d.png", i);
      int width = 0, height = 0;
      std::vector<BYTE> rgb;
      ASSERT_EQ(ReadPngFile(out + name, &width, &height, &rgb), S_OK) << name;
      EXPECT_TRUE(std::string(rgb.begin(), rgb.end()) == TopDownRgb(arrays.substr(4 * 64 * 48 * i, 4 * 64 * 48), 64, 48))
          << name;
    }
  }
}

// Many frames decoded ahead and written on many threads: every frame once,
// numbered in order, also on a file cut short whose header promises more
// frames than it holds.
TEST(Frames, SplitReadingGivesEveryFrameOnce) {
  const std::string dir = TempDir("frames-split");
  const std::string whole = FixturePath("tools-300-frames.wmv");
  const std::string cut = dir + "/cut.wmv";
  {
    const std::string bytes = ReadFileBytes(whole);
    // The unnamed stream is destroyed at the end of the statement, so the cut file is complete
    // before the command opens it.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() * 2 / 5);
  }
  for (const std::string& file : {whole, cut}) {
    SCOPED_TRACE(file);
    const std::string out = dir + (file == whole ? "/whole" : "/cut");
    ToolRun run = RunTool({"frames", file, "--out", out, "--threads", "6"});
    ASSERT_EQ(run.status, 0) << run.err;
    // 400 is beyond the 300 frames of the whole file, so both files are read to their end.
    const std::string arrays = ReadVideoArrays(file, 400);
    const int frames = static_cast<int>(arrays.size() / (4 * 160 * 120));
    // Only the whole file has a known length. For the cut one, the count is whatever ReadVideo
    // could still deliver.
    if (file == whole) {
      EXPECT_EQ(frames, 300);
    }
    EXPECT_EQ(run.out, std::to_string(frames) + " frames of 160x120 written to " + out + "\n");
    EXPECT_EQ(static_cast<int>(std::distance(std::filesystem::directory_iterator(out), {})), frames);
    for (int i = 0; i < frames; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/frame-%06d.png", i);
      int width = 0, height = 0;
      std::vector<BYTE> rgb;
      ASSERT_EQ(ReadPngFile(out + name, &width, &height, &rgb), S_OK) << name;
      // ASSERT, so that one misplaced frame does not report every later one as well.
      ASSERT_TRUE(std::string(rgb.begin(), rgb.end()) ==
                  TopDownRgb(arrays.substr(4 * 160 * 120 * static_cast<std::size_t>(i), 4 * 160 * 120), 160, 120))
          << name;
    }
  }
}

}  // namespace
}  // namespace kolvat::test
