// kolvat-wmv audio: raw output is ReadAudio's samples, which for these
// files are ffmpeg's own decode; WAV carries the same samples.
#include <gtest/gtest.h>

#include <cstring>

#include "run_tool.h"
#include "support/file_clock.h"

namespace kolvat::test {
namespace {

// The `extra` arguments land after `-i`, so ffmpeg takes them as output options. The result is
// headerless 16-bit little-endian PCM. A failed run is reported with EXPECT because ASSERT cannot
// be used in a function that returns a value.
std::string FfmpegDecode(const std::string& file, const std::vector<std::string>& extra = {}) {
  const std::string out = TempDir("audio-ffmpeg") + "/decoded.s16";
  std::vector<std::string> args = {"-nostdin", "-loglevel", "error", "-y", "-i", file};
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(), {"-f", "s16le", "-acodec", "pcm_s16le", out});
  ToolRun run = RunProgram("ffmpeg", args);
  EXPECT_EQ(run.status, 0) << run.err;
  return ReadFileBytes(out);
}

TEST(Audio, RawIsTheDecodedSound) {
  for (const char* name : {"mf-av-320x240-25.wmv", "mf-a-22050-mono.wma"}) {
    SCOPED_TRACE(name);
    const std::string file = FixturePath(name);
    ToolRun run = RunTool({"audio", file, "--format", "raw", "--out", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    // ffmpeg's decode lacks the silence the tool puts before the first sample, so the same number
    // of zero bytes goes in front of it.
    const std::string reference = std::string(LeadingSilenceBytes(file), '\0') + FfmpegDecode(file);
    // Comparing sizes first reports a length mismatch as two numbers; the `==` inside EXPECT_TRUE
    // below keeps gtest from printing the binary strings.
    ASSERT_EQ(run.out.size(), reference.size());
    EXPECT_TRUE(run.out == reference);
  }
}

TEST(Audio, StartAndDurationCutTheSound) {
  const std::string file = FixturePath("mf-a-22050-mono.wma");
  ToolRun run = RunTool({"audio", file, "--format", "raw", "--out", "-", "--start-ms", "1000", "--duration-ms", "500"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string all = std::string(LeadingSilenceBytes(file), '\0') + FfmpegDecode(file);
  // Mono at 22050 Hz with 2-byte samples: 1000 ms skips 44100 bytes and 500 ms keeps 22050. The
  // offset counts from the start of the leading silence.
  EXPECT_TRUE(run.out == all.substr(2 * 22050, 2 * 11025));

  // A start past the end is said, not answered with nothing.
  ToolRun past = RunTool({"audio", file, "--format", "raw", "--out", "-", "--start-ms", "99999999"});
  EXPECT_EQ(past.status, 1);
  // 3018 ms is the length of this fixture's sound, so another fixture needs another number here.
  EXPECT_EQ(past.err, "kolvat-wmv: " + file + ": --start-ms 99999999 is past the end of the sound (3018 ms)\n");
  EXPECT_EQ(past.out, "");
}

TEST(Audio, WavHoldsTheSamplesAndTheirFormat) {
  const std::string file = FixturePath("mf-av-320x240-25.wmv");
  const std::string wav = TempDir("audio-wav") + "/sound.wav";
  ToolRun run = RunTool({"audio", file, "--out", wav, "--rate", "22050", "--channels", "1"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string bytes = ReadFileBytes(wav);
  ASSERT_GT(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  std::uint32_t rate = 0, dataBytes = 0;
  std::uint16_t channels = 0;
  // Offsets 22, 24 and 40 hold channels, rate and data size when `fmt ` is 16 bytes long and
  // `data` follows it directly; an extra chunk between them would break these reads.
  std::memcpy(&channels, bytes.data() + 22, 2);
  std::memcpy(&rate, bytes.data() + 24, 4);
  std::memcpy(&dataBytes, bytes.data() + 40, 4);
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(rate, 22050u);
  // Nothing may follow the samples: the data size must account for all bytes after the 44-byte
  // header.
  EXPECT_EQ(dataBytes, bytes.size() - 44);
  // About 5 s of mono sound at the new rate.
  EXPECT_NEAR(dataBytes / 2.0 / 22050, 5.0, 0.1);
  // ffmpeg reads the file as what it says it is.
  ToolRun probe = RunProgram("ffprobe", {"-v", "error", "-show_entries", "stream=sample_rate,channels", "-of",
                                         "default=nw=1:nk=1", wav});
  EXPECT_EQ(probe.out, "22050\n1\n");
}

}  // namespace
}  // namespace kolvat::test
