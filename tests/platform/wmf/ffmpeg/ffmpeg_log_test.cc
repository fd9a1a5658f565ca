// FFmpeg's log as a C++ host meets it: ordinary files, read and sought, print
// nothing on standard error; what FFmpeg says of a damaged file goes to the
// host's sink when one is set, and to standard error when none is.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/reader_test_util.h"
#include "platform/runtime.h"

namespace kolvat::test {
namespace {

void ReadAndSeek(const std::string& path) {
  ComPtr<IWMSyncReader> r;
  if (FAILED(OpenReader(path, &r))) return;
  TakeAll(r.Get(), 0);
  for (QWORD at : {QWORD(5000000), QWORD(0), QWORD(20000000)}) {
    if (FAILED(r->SetRange(at, 0))) continue;
    TakeAll(r.Get(), 0, 40);
  }
}

TEST(FfmpegLog, OrdinaryFilesPrintNothing) {
  KOLVAT_REQUIRE_TESTDATA();
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(TestDataPath("media"))) files.push_back(entry.path());
  files.push_back(FixturePath("mf-av-320x240-25.wmv"));
  files.push_back(FixturePath("reader-wmv1-15.wmv"));
  ASSERT_GE(files.size(), 10u);
  testing::internal::CaptureStderr();
  for (const std::string& f : files) ReadAndSeek(f);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

std::mutex linesLock;
std::vector<std::pair<FfmpegLogLevel, std::string>> lines;
void Keep(FfmpegLogLevel level, std::string_view line) {
  std::lock_guard<std::mutex> hold(linesLock);
  lines.emplace_back(level, std::string(line));
}

TEST(FfmpegLog, ProblemsGoToTheSinkOrElseToStandardError) {
  const std::string damaged = FixturePath("dmg-bad-audio.wmv");
  testing::internal::CaptureStderr();
  SetFfmpegLogSink(&Keep);
  ReadAndSeek(damaged);
  SetFfmpegLogSink(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_FALSE(lines.empty());
  for (const auto& [level, line] : lines) {
    EXPECT_EQ(line.rfind("[wmav2] ", 0), 0u) << line;  // named by the codec, without an address
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_EQ(level, FfmpegLogLevel::Error) << line;
  }

  testing::internal::CaptureStderr();
  ReadAndSeek(damaged);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("[wmav2 @ 0x"), std::string::npos) << printed;  // FFmpeg's own printer
}

}  // namespace
}  // namespace kolvat::test
