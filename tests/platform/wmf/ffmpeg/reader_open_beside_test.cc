// A reader opened beside another reader of the same file takes what that
// reader's open learned of the file's clock instead of decoding its start
// again: it must hand out exactly what a reader opened on its own hands
// out, from the start and after a jump, and a file that changed on disk
// between the two opens is learned afresh.
#include <filesystem>
#include <ostream>

#include <gtest/gtest.h>

#include "platform/reader_test_util.h"

namespace kolvat::test {
namespace {

HRESULT OpenBeside(const std::string& path, IWMSyncReader* opened, ComPtr<IWMSyncReader>* reader) {
  if (HRESULT hr = DefaultRuntime().WMCreateSyncReader(nullptr, 0, reader->Put()); FAILED(hr)) return hr;
  ComPtr<IWMSyncReaderBeside> beside;
  if (HRESULT hr = reader->As(&beside); FAILED(hr)) return hr;
  return beside->OpenBeside(Utf8ToUtf16(path).c_str(), opened);
}

QWORD Duration(IWMSyncReader* r) {
  ComPtr<IWMHeaderInfo> info = ComPtr<IWMSyncReader>(r).As<IWMHeaderInfo>();
  WORD stream = 0, length = 8;
  WMT_ATTR_DATATYPE type{};
  QWORD duration = 0;
  info->GetAttributeByName(&stream, u"Duration", &type, reinterpret_cast<BYTE*>(&duration), &length);
  return duration;
}

// What a reader hands out: its duration, then samples of every stream from
// the start, then from the middle (sound positioned by its clock, irregular
// sound by what the read from the start mapped), then from near the start.
std::vector<TakenSample> Seen(IWMSyncReader* r) {
  const QWORD duration = Duration(r);
  std::vector<TakenSample> seen(1);
  seen[0].time = duration;
  for (QWORD start : {QWORD{0}, duration / 2, QWORD{3000000}}) {
    EXPECT_EQ(r->SetRange(start, 0), S_OK);
    const std::vector<TakenSample> part = TakeAll(r, 0, 120);
    seen.insert(seen.end(), part.begin(), part.end());
  }
  return seen;
}

void ExpectSame(const std::vector<TakenSample>& expected, const std::vector<TakenSample>& got) {
  ASSERT_EQ(got.size(), expected.size());
  ASSERT_GT(got.size(), 1u);
  EXPECT_EQ(got[0].time, expected[0].time) << "duration";
  for (std::size_t k = 1; k < got.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(got[k].stream, expected[k].stream);
    EXPECT_EQ(got[k].time, expected[k].time);
    EXPECT_EQ(got[k].duration, expected[k].duration);
    EXPECT_EQ(got[k].flags, expected[k].flags);
    EXPECT_TRUE(got[k].bytes == expected[k].bytes);
    if (::testing::Test::HasFailure()) return;
  }
}

std::string MediaPath(const std::string& name, bool testdata) {
  return testdata ? TestDataPath("media/" + name) : FixturePath(name);
}

struct Case {
  const char* name;
  bool testdata;
};
// Not as bytes: the padding between the members is no value.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ReaderOpenBeside : public ::testing::TestWithParam<Case> {};

TEST_P(ReaderOpenBeside, HandsOutWhatAReaderOpenedAloneDoes) {
  if (GetParam().testdata) KOLVAT_REQUIRE_TESTDATA();
  const std::string path = MediaPath(GetParam().name, GetParam().testdata);
  ComPtr<IWMSyncReader> first, second, alone;
  ASSERT_EQ(OpenReader(path, &first), S_OK);
  ASSERT_EQ(OpenBeside(path, first.Get(), &second), S_OK);
  ASSERT_EQ(OpenReader(path, &alone), S_OK);
  const std::vector<TakenSample> expected = Seen(alone.Get());
  ExpectSame(expected, Seen(second.Get()));
  // The first reader is not changed by the second.
  ExpectSame(expected, Seen(first.Get()));
}

INSTANTIATE_TEST_SUITE_P(Files, ReaderOpenBeside,
                         ::testing::Values(Case{"clock-late-sound.wmv", false},   // sound starts late
                                           Case{"clock-flash-beep.wmv", false},
                                           Case{"frames-late15.wmv", false},      // pictures start late
                                           Case{"dmg-cut-three.wmv", false},      // cut: length scanned
                                           Case{"dmg-bad-audio.wmv", false},      // sound that decodes to nothing
                                           Case{"tone-audio-only.wma", false},
                                           Case{"mf-v-320x240-15.wmv", false},
                                           Case{"taglib_lossless.wma", true},     // stamps off the sample count
                                           Case{"dsnet_p.wmv", true}),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST(ReaderOpenBesideChanges, AnotherFileUnderTheNameOrBesideAnotherFileIsLearnedAfresh) {
  const std::string dir = TempDir("reader-beside");
  const std::string path = dir + "/movie.wmv";
  // Decoded the same way (the same codecs, sizes and rates), their clocks
  // apart: sound 46 ms before the pictures, and 387 ms after them.
  const std::string early = FixturePath("clock-flash-beep.wmv"), late = FixturePath("clock-late-sound.wmv");
  namespace fs = std::filesystem;
  for (const char* change : {"rewritten", "replaced", "another file"}) {
    SCOPED_TRACE(change);
    fs::copy_file(early, path, fs::copy_options::overwrite_existing);
    ComPtr<IWMSyncReader> first, second, alone;
    ASSERT_EQ(OpenReader(path, &first), S_OK);
    std::string target = path;
    if (change == std::string("rewritten")) {
      fs::copy_file(late, path, fs::copy_options::overwrite_existing);  // the same inode
    } else if (change == std::string("replaced")) {
      fs::copy_file(late, dir + "/new.wmv", fs::copy_options::overwrite_existing);
      fs::rename(dir + "/new.wmv", path);
    } else {
      target = late;
    }
    ASSERT_EQ(OpenBeside(target, first.Get(), &second), S_OK);
    ASSERT_EQ(OpenReader(target, &alone), S_OK);
    const std::vector<TakenSample> expected = Seen(alone.Get());
    ExpectSame(expected, Seen(second.Get()));
    // What the first reader found would not have done.
    const std::vector<TakenSample> before = Seen(first.Get());
    EXPECT_TRUE(before.size() != expected.size() || before[0].time != expected[0].time ||
                before[1].time != expected[1].time || before[2].time != expected[2].time);
  }
}

TEST(ReaderOpenBesideChanges, BesideAClosedReaderOpensAlone) {
  const std::string path = FixturePath("clock-late-sound.wmv");
  ComPtr<IWMSyncReader> first, second, alone;
  ASSERT_EQ(OpenReader(path, &first), S_OK);
  ASSERT_EQ(first->Close(), S_OK);
  ASSERT_EQ(OpenBeside(path, first.Get(), &second), S_OK);
  ASSERT_EQ(OpenReader(path, &alone), S_OK);
  ExpectSame(Seen(alone.Get()), Seen(second.Get()));
  // Beside nothing, or beside itself.
  ASSERT_EQ(OpenBeside(path, nullptr, &second), S_OK);
  ExpectSame(Seen(alone.Get()), Seen(second.Get()));
  ComPtr<IWMSyncReaderBeside> self = second.As<IWMSyncReaderBeside>();
  ASSERT_EQ(self->OpenBeside(Utf8ToUtf16(path).c_str(), second.Get()), S_OK);
  ExpectSame(Seen(alone.Get()), Seen(second.Get()));
}

}  // namespace
}  // namespace kolvat::test
