// A reader decoding ahead on several threads hands out the very samples one
// thread gives: the same times, durations, flags and pictures, none twice
// and none missing, from the start, after positioning anywhere, and when the
// read switches between decoded and stored samples or between threads.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/wmf/reader_threads.h"
#include "platform/reader_test_util.h"
#include "support/media_files.h"
#include "support/paths.h"

namespace kolvat::test {
namespace {

// A reader of the file's first video output alone, decoding on `threads`.
struct VideoReader {
  ComPtr<IWMSyncReader> reader;
  WORD stream = 0;
  QWORD duration = 0;

  VideoReader(const std::string& path, DWORD threads) {
    if (FAILED(OpenReader(path, &reader))) {
      reader = nullptr;
      return;
    }
    ComPtr<IWMReaderThreads> control = reader.As<IWMReaderThreads>();
    EXPECT_TRUE(control);
    if (control) control->SetDecodingThreads(threads);
    DWORD outputs = 0;
    reader->GetOutputCount(&outputs);
    for (DWORD i = 0; i < outputs && !stream; ++i) {
      MediaTypeBuffer type = OutputType(reader.Get(), i);
      if (!type.Empty() && type.Get()->majortype == WMMEDIATYPE_Video) reader->GetStreamNumberForOutput(i, &stream);
    }
    if (!stream) return;
    SelectOnly(reader.Get(), stream);
    ComPtr<IWMHeaderInfo> header = reader.As<IWMHeaderInfo>();
    WORD number = 0, length = sizeof duration;
    WMT_ATTR_DATATYPE kind{};
    header->GetAttributeByName(&number, u"Duration", &kind, reinterpret_cast<BYTE*>(&duration), &length);
  }
  explicit operator bool() const { return reader && stream; }
};

bool Same(const TakenSample& a, const TakenSample& b) {
  return a.time == b.time && a.duration == b.duration && a.flags == b.flags && a.output == b.output &&
         a.stream == b.stream && a.bytes == b.bytes;
}

// Takes up to `count` samples (all when negative) from both; false at the
// first difference, which it reports.
bool SameSamples(VideoReader& one, VideoReader& many, int count, const std::string& where) {
  for (int n = 0; count < 0 || n < count; ++n) {
    TakenSample a, b;
    HRESULT ra = S_OK, rb = S_OK;
    const bool ta = Take(one.reader.Get(), one.stream, &a, &ra);
    Take(many.reader.Get(), many.stream, &b, &rb);
    if (ra != rb || (ta && !Same(a, b))) {
      ADD_FAILURE() << where << ": sample " << n << " differs: result " << std::hex << ra << "/" << rb << std::dec
                    << ", time " << a.time << "/" << b.time << ", duration " << a.duration << "/" << b.duration
                    << ", flags " << a.flags << "/" << b.flags << ", picture "
                    << (a.bytes == b.bytes ? "same" : "differs");
      return false;
    }
    if (!ta) return true;
  }
  return true;
}

class ReadAheadReader : public ::testing::TestWithParam<std::string> {};

TEST_P(ReadAheadReader, GivesOneThreadsSamplesFromTheStartAndAfterPositioning) {
  const std::string& path = GetParam();
  VideoReader one(path, 1), many(path, 4);
  if (!one) GTEST_SKIP() << path << " has no video to read";
  ASSERT_TRUE(many);
  ASSERT_EQ(one.reader->SetRange(0, 0), many.reader->SetRange(0, 0));
  ASSERT_TRUE(SameSamples(one, many, -1, "from the start"));
  std::mt19937_64 random(std::hash<std::string>()(path));
  for (int s = 0; s < 20; ++s) {
    const QWORD at = one.duration ? random() % (one.duration + 5000000) : 0;
    const int count = 1 + static_cast<int>(random() % 80);
    ASSERT_EQ(one.reader->SetRange(at, 0), many.reader->SetRange(at, 0));
    ASSERT_TRUE(SameSamples(one, many, count, "after positioning at " + std::to_string(at)));
  }
}

// A change of thread count or of the streams chosen in the middle of a read
// ahead, decoded samples after stored ones, and a range with an end: each
// goes on exactly as one thread does.
TEST_P(ReadAheadReader, GoesOnAsOneThreadWhenTheReadChangesMidway) {
  const std::string& path = GetParam();
  VideoReader one(path, 1), many(path, 3);
  if (!one) GTEST_SKIP() << path << " has no video to read";
  ASSERT_TRUE(many);
  for (VideoReader* r : {&one, &many}) ASSERT_EQ(r->reader->SetRange(0, 0), S_OK);
  ASSERT_TRUE(SameSamples(one, many, 40, "from the start"));
  ASSERT_EQ(many.reader.As<IWMReaderThreads>()->SetDecodingThreads(2), S_OK);
  ASSERT_TRUE(SameSamples(one, many, 30, "on two threads"));
  for (VideoReader* r : {&one, &many}) SelectOnly(r->reader.Get(), r->stream);
  ASSERT_TRUE(SameSamples(one, many, 30, "with the streams chosen again"));
  const QWORD start = one.duration / 3, length = one.duration / 4;
  for (VideoReader* r : {&one, &many}) {
    ASSERT_EQ(r->reader->SetRange(start, 0), S_OK);
    ASSERT_EQ(r->reader->SetReadStreamSamples(r->stream, TRUE), S_OK);
  }
  ASSERT_TRUE(SameSamples(one, many, 7, "stored samples"));
  for (VideoReader* r : {&one, &many}) ASSERT_EQ(r->reader->SetReadStreamSamples(r->stream, FALSE), S_OK);
  ASSERT_TRUE(SameSamples(one, many, 50, "decoded after stored ones"));
  for (VideoReader* r : {&one, &many}) ASSERT_EQ(r->reader->SetRange(start, static_cast<LONGLONG>(length)), S_OK);
  ASSERT_TRUE(SameSamples(one, many, -1, "a range with an end"));
}

std::size_t ThreadsOfThisProcess() {
  std::size_t n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// Workers start only for a sequential read of a file with groups enough to
// give them (a few more than the caller's own), at most one per group and
// at most the thread count, and end with the file; a read of one or two
// groups stays on the caller's thread (beside the scout that finds them).
TEST(ReadAheadThreads, StartForFilesWithGroupsEnoughAndEndWithTheFile) {
  struct Case {
    const char* file;
    DWORD threads;
    std::size_t workers;  // besides the scout, at most
  };
  const Case cases[] = {
      {"ahead-wmv2-g30.wmv", 1, 0},  {"ahead-wmv2-g30.wmv", 3, 3}, {"ahead-wmv2-g30.wmv", 8, 6},
      {"ahead-one-key.wmv", 4, 0},   {"ahead-two-groups.wmv", 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " on " + std::to_string(c.threads) + " threads");
    VideoReader r(FixturePath(c.file), c.threads);
    ASSERT_TRUE(r);
    ASSERT_EQ(r.reader->SetRange(0, 0), S_OK);
    TakenSample s;
    ASSERT_TRUE(Take(r.reader.Get(), r.stream, &s));
    const std::size_t alone = ThreadsOfThisProcess();
    std::size_t most = alone;
    while (Take(r.reader.Get(), r.stream, &s)) most = std::max(most, ThreadsOfThisProcess());
    const std::size_t atEnd = ThreadsOfThisProcess();
    ASSERT_EQ(r.reader->Close(), S_OK);
    // (A sanitizer's runtime may start a thread of its own with the first.)
    const std::size_t closed = ThreadsOfThisProcess();
    EXPECT_LE(closed, alone + 1);
    if (c.threads == 1) {
      EXPECT_EQ(most, alone);
    } else if (c.workers == 0) {
      EXPECT_LE(most - closed, 1u) << "the scout alone";
    } else {
      EXPECT_EQ(atEnd - closed, c.workers + 1) << "the workers and the scout";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFile, ReadAheadReader, ::testing::ValuesIn(EveryWmvFile()),
                         [](const auto& info) { return FileTestName(info.param); });

}  // namespace
}  // namespace kolvat::test
