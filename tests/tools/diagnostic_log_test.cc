// The diagnostic log: asked for with KOLVAT_LOG, it takes FFmpeg's lines and
// the causes of failures; the command's own messages stay as they were.
#include <gtest/gtest.h>

#include <fstream>

#include "run_tool.h"

namespace kolvat::test {
namespace {

TEST(DiagnosticLog, TakesFfmpegLinesAndCausesWithoutChangingMessages) {
  const std::string dir = TempDir("diagnostic-log");
  {
    std::ofstream bad(dir + "/bad.png", std::ios::binary);
    bad << "\x89PNG\r\n\x1a\n but nothing after the signature";
  }
  const std::vector<std::string> args = {"encode", dir + "/x.wmv", "--frames", dir};
  const std::string message = "kolvat-wmv: " + dir + "/bad.png: Not a readable picture (0xC00D002F)\n";

  ToolRun quiet = RunTool(args);
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.err, message);

  const std::string log = dir + "/kolvat.log";
  ToolRun logged = RunProgram("/usr/bin/env", [&] {
    std::vector<std::string> a = {"KOLVAT_LOG=" + log, ToolPath()};
    a.insert(a.end(), args.begin(), args.end());
    return a;
  }());
  EXPECT_EQ(logged.status, 1);
  EXPECT_EQ(logged.err, message);
  const std::string text = ReadFileBytes(log);
  EXPECT_NE(text.find("kolvat: ffmpeg: "), std::string::npos) << text;

  // To standard error, the log's lines come before the command's own message.
  ToolRun toStderr = RunProgram("/usr/bin/env", [&] {
    std::vector<std::string> a = {"KOLVAT_LOG=stderr", ToolPath()};
    a.insert(a.end(), args.begin(), args.end());
    return a;
  }());
  EXPECT_EQ(toStderr.status, 1);
  ASSERT_GE(toStderr.err.size(), message.size());
  EXPECT_EQ(toStderr.err.substr(toStderr.err.size() - message.size()), message);
  EXPECT_NE(toStderr.err.find("kolvat: ffmpeg: "), std::string::npos) << toStderr.err;
}

// A file the demuxer refuses: the log says what the reader was doing and
// FFmpeg's reason.
TEST(DiagnosticLog, ReaderFailuresRecordTheirCause) {
  KOLVAT_REQUIRE_TESTDATA();
  const std::string log = TempDir("diagnostic-log-reader") + "/kolvat.log";
  ToolRun run =
      RunProgram("/usr/bin/env", {"KOLVAT_LOG=" + log, ToolPath(), "info", TestDataPath("media/mm_CWE-835.wma")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(ReadFileBytes(log).find("kolvat: reader: opening the file: Invalid data"), std::string::npos)
      << ReadFileBytes(log);
}

// Full-range pictures go through the scaler as the plain formats with the
// range set: under their old names it builds a new context, with a warning,
// for every frame.
TEST(DiagnosticLog, FullRangePicturesConvertWithoutScalerWarnings) {
  const std::string dir = TempDir("diagnostic-log-range");
  const std::string log = dir + "/kolvat.log";
  ToolRun run = RunProgram("/usr/bin/env", {"KOLVAT_LOG=" + log, ToolPath(), "frames",
                                            FixturePath("jpeg-range-322x242.wmv"), "--format", "raw", "--out", dir});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(log).find("swscaler"), std::string::npos) << ReadFileBytes(log);
}

}  // namespace
}  // namespace kolvat::test
