// Media that is not what it claims: every row opens (or fails to open) with
// the documented code, reads to its end when it opens, and leaves the object
// able to read a good file afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "robustness/robustness_util.h"
#include "support/run_command.h"

namespace kolvat::test {
namespace {

namespace fs = std::filesystem;

// The GUID contains zero bytes and the array has a terminator as well, 17 bytes in all. Users must
// pass the length: a std::string made from the bare pointer would end after 10 bytes.
constexpr char kAsfGuid[] = "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C";

struct MediaCase {
  std::string label;
  std::string path;
  // False demands a refusal with kFileFormat. True accepts a refusal with that same code or a
  // successful open, but no other error.
  bool mayOpen;  // damaged but possibly still readable
};

// Opens and reads `c` on one object, then a good file on the same object.
void RunMediaCase(WMVFile* file, const MediaCase& c) {
  SCOPED_TRACE(c.label);
  // The limit of 5000 turns reading without end into a test failure instead of a hang.
  robust::ReadOutcome r = robust::OpenAndReadAll(file, c.path, 5000);
  if (c.mayOpen && SUCCEEDED(r.open)) {
    // Narrower than the SUCCEEDED above, which would also let S_FALSE through.
    EXPECT_EQ(r.open, S_OK);
    EXPECT_FALSE(r.capped) << "reading did not come to an end";
  } else {
    ExpectResult(r.open, kFileFormat, "File format error.");
    SAFEARRAY* empty = nullptr;
    // A failed open must leave the object usable: ReadVideo succeeds and hands out an array
    // without elements, which the caller has to destroy.
    EXPECT_EQ(file->ReadVideo(&empty), S_OK);  // still Closed: the empty result
    EXPECT_EQ(SafeArrayElementCount(empty), 0u);
    SafeArrayDestroy(empty);
  }
  // Uses the same object on purpose, so state left behind by the damaged file would spoil this
  // read.
  ExpectGoodFileReads(file);
}

TEST(BadMedia, FilesThatAreNotWindowsMedia) {
  KOLVAT_REQUIRE_TESTDATA();
  const std::string dir = TempDir("bad-media");
  WriteBytes(dir + "/empty.wmv", "");
  WriteBytes(dir + "/guid-only.wmv", kAsfGuid, 16);
  WriteBytes(dir + "/guid-and-zeros.wmv", std::string(kAsfGuid, 16) + std::string(4096, '\0'));
  // A directory with a media extension exists but has no bytes to read, which is a different path
  // from a name that does not exist.
  fs::create_directory(dir + "/folder.wmv");
  const MediaCase cases[] = {
      {"empty file", dir + "/empty.wmv", false},
      {"16 bytes of header GUID", dir + "/guid-only.wmv", false},
      {"header GUID then zeros", dir + "/guid-and-zeros.wmv", false},
      {"a WAV file", FixturePath("rb-tone.wav"), false},
      {"an MP4 file", FixturePath("rb-clip.mp4"), false},
      {"a directory", dir + "/folder.wmv", false},
      {"a name that does not exist", dir + "/missing.wmv", false},
      {"an empty name", "", false},
      {"a header without data", TestDataPath("media/exiftool_ASF.wmv"), true},
      {"a damaged header", TestDataPath("media/mm_CWE-835.wma"), true},
      {"protected content cut short", TestDataPath("media/fate_wmv_drm.wmv"), true},
  };
  // One object goes through all rows, so the effects of earlier rows would also show in later
  // ones.
  ComPtr<WMVFile> file = NewWMVFile();
  for (const MediaCase& c : cases) RunMediaCase(file.Get(), c);
}

TEST(BadMedia, NullNameFailsLikeAMissingFile) {
  ComPtr<WMVFile> file = NewWMVFile();
  ExpectResult(file->OpenFile(nullptr), kFileFormat, "File format error.");
  ExpectGoodFileReads(file.Get());
}

TEST(BadMedia, TruncatedFiles) {
  KOLVAT_REQUIRE_TESTDATA();
  const std::string dir = TempDir("truncated");
  std::vector<MediaCase> cases;
  for (const std::string& source : {GoodMedia(), TestDataPath("media/splicer_1sec.wmv")}) {
    const std::vector<char> bytes = ReadBytes(source);
    // The fixed cuts go up to 1000 and WriteBytes takes that many bytes from the buffer, so a
    // shorter source would be read past its end.
    ASSERT_GT(bytes.size(), 1000u);
    // Inside the header, at its end, and through the data.
    const std::size_t cuts[] = {17, 30, 100, 500, 1000, bytes.size() / 8, bytes.size() / 4,
                                bytes.size() / 2, bytes.size() * 3 / 4, bytes.size() - 1};
    for (std::size_t cut : cuts) {
      // Source stem and cut together make the name, which keeps the two sources from overwriting
      // each other's files.
      std::string name = dir + "/" + fs::path(source).stem().string() + "-" + std::to_string(cut) + ".wmv";
      WriteBytes(name, bytes.data(), cut);
      cases.push_back({"cut at " + std::to_string(cut) + " of " + source, name, true});
    }
  }
  ComPtr<WMVFile> file = NewWMVFile();
  for (const MediaCase& c : cases) RunMediaCase(file.Get(), c);
}

TEST(BadMedia, RandomByteFlips) {
  const std::string dir = TempDir("flipped");
  const std::vector<char> good = ReadBytes(GoodMedia());
  ASSERT_FALSE(good.empty());
  // The seed is fixed and the standard defines the sequence of mt19937, so a failing copy number
  // can be reproduced.
  std::mt19937 random(20261222);
  ComPtr<WMVFile> file = NewWMVFile();
  for (int copy = 0; copy < 50; ++copy) {
    std::vector<char> bytes = good;
    // Half the copies are damaged in the header only, where it hurts most.
    const std::size_t span = copy % 2 ? bytes.size() : std::min<std::size_t>(bytes.size(), 1200);
    // Gives 1 to 16 flips, so no copy is left without any.
    const int flips = 1 + static_cast<int>(random() % 16);
    // The mask lies between 1 and 255, so a flip really changes its byte; a mask of 0 would leave
    // it alone. Since C++17 the right side is evaluated first: the mask takes the earlier random
    // number and the position the later one.
    for (int i = 0; i < flips; ++i) bytes[random() % span] ^= static_cast<char>(1 + random() % 255);
    const std::string name = dir + "/flip-" + std::to_string(copy) + ".wmv";
    WriteBytes(name, bytes.data(), bytes.size());
    RunMediaCase(file.Get(), {"copy " + std::to_string(copy), name, true});
  }
}

// Frames ffprobe counts in the first video stream.
long FfprobeFrames(const std::string& path) {
  return std::atol(RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                              "stream=nb_read_frames -of csv=p=0 '" + path + "'")
                       .c_str());
}

// A damaged time stamp, or a header that claims more than the file holds:
// the counts and durations come from the packets, and reading ends where
// they do.
TEST(BadMedia, StampsAndHeadersThatClaimMoreThanTheFileHolds) {
  const std::string dir = TempDir("claims");
  std::vector<std::string> files;
  if (HaveTestData()) {
    // One byte of a data packet's send time changed: one picture stamped 40 days on.
    std::vector<char> bytes = ReadBytes(TestDataPath("media/dsnet_p.wmv"));
    ASSERT_GT(bytes.size(), 173317u);
    bytes[173317] = static_cast<char>(0xD1);
    files.push_back(dir + "/damaged-stamp.wmv");
    WriteBytes(files.back(), bytes.data(), bytes.size());
  }
  {
    // The file properties' play duration raised to 2^31 frames of 40 ms.
    std::vector<char> bytes = ReadBytes(GoodMedia());
    static const char kFileProperties[] = "\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65";
    const auto at = std::search(bytes.begin(), bytes.end(), kFileProperties, kFileProperties + 16);
    ASSERT_NE(at, bytes.end());
    const std::uint64_t play = (std::uint64_t{1} << 31) * 400000;
    std::memcpy(&*(at + 24 + 16 + 8 + 8 + 8), &play, 8);  // after the GUID, size, file id, file size, date, packets
    files.push_back(dir + "/huge-duration.wmv");
    WriteBytes(files.back(), bytes.data(), bytes.size());
  }
  ComPtr<WMVFile> file = NewWMVFile();
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    ASSERT_EQ(file->OpenFile(Bstr(path).Get()), S_OK);
    const long frames = FfprobeFrames(path);
    LONG count = 0, duration = 0, audioDuration = 0;
    ASSERT_EQ(file->get_videoFramesCount(&count), S_OK);
    ASSERT_EQ(file->get_videoDuration(&duration), S_OK);
    ASSERT_EQ(file->get_audioDuration(&audioDuration), S_OK);
    EXPECT_NEAR(count, frames, 2);
    EXPECT_LT(duration, 60 * 1000);
    EXPECT_LT(audioDuration, 60 * 1000);
    ASSERT_EQ(file->CloseFile(), S_OK);
    robust::ReadOutcome r = robust::OpenAndReadAll(file.Get(), path, 100000);
    EXPECT_EQ(r.open, S_OK);
    EXPECT_FALSE(r.capped);
    EXPECT_LE(r.frames, frames + 2);
    LONG at = 0;
    EXPECT_EQ(file->get_videoCurrentTime(&at), S_OK);
    EXPECT_LT(at, 60 * 1000);
    ASSERT_EQ(file->CloseFile(), S_OK);
  }
}

// The header's picture size (encoded size and bitmap header, wherever the
// 64 x 48 pair stands) replaced by sizes a decoder refuses or barely takes.
// Sides beyond 8192 are refused at once rather than given frame buffers of
// gigabytes.
TEST(BadMedia, ImplausiblePictureSizes) {
  const std::string dir = TempDir("picture-sizes");
  const std::vector<char> good = ReadBytes(GoodMedia());
  // Width and height as unsigned 32-bit values. 0xFFFFFFD0 is -48 when read as signed, so it tests
  // a negative height. 8192 and 8193 stand on both sides of the limit.
  const std::uint32_t sizes[][2] = {{16000, 16000}, {65535, 65535}, {0x7FFFFFFF, 2}, {64, 0xFFFFFFD0},
                                    {0, 0},         {8192, 2},      {8193, 48}};
  ComPtr<WMVFile> file = NewWMVFile();
  for (const auto& size : sizes) {
    std::vector<char> bytes = good;
    int patched = 0;
    // Tries every byte offset, because the pair need not be aligned in the file; memcpy makes such
    // reads legal. The condition i + 8 keeps the last read inside the buffer.
    for (std::size_t i = 0; i + 8 <= bytes.size(); ++i) {
      std::uint32_t w, h;
      std::memcpy(&w, &bytes[i], 4);
      std::memcpy(&h, &bytes[i + 4], 4);
      if (w == 64 && h == 48) {
        // Copies both numbers of the row at once, 2 x 4 bytes, over the width and height.
        std::memcpy(&bytes[i], size, 8);
        ++patched;
      }
    }
    // Fewer than two hits would mean that one of the two places still holds the old size and the
    // case tests something else.
    ASSERT_GE(patched, 2);
    const std::string name = dir + "/" + std::to_string(size[0]) + "x" + std::to_string(size[1]) + ".wmv";
    WriteBytes(name, bytes.data(), bytes.size());
    RunMediaCase(file.Get(), {name, name, true});
  }
}

TEST(BadMedia, IsWMVFileLooksAtTheSignatureOnly) {
  KOLVAT_REQUIRE_TESTDATA();
  const std::string dir = TempDir("probe");
  WriteBytes(dir + "/empty.wmv", "");
  WriteBytes(dir + "/guid-only.wmv", kAsfGuid, 16);
  // One byte short of the signature: the probe must answer no, not fail.
  WriteBytes(dir + "/guid-short.wmv", kAsfGuid, 15);
  fs::create_directory(dir + "/folder.wmv");
  struct Case {
    std::string label, path;
    HRESULT want;
    VARIANT_BOOL isAsf;
  };
  const Case cases[] = {
      {"empty", dir + "/empty.wmv", S_OK, VARIANT_FALSE},
      {"16 bytes of header GUID", dir + "/guid-only.wmv", S_OK, VARIANT_TRUE},
      {"15 bytes of it", dir + "/guid-short.wmv", S_OK, VARIANT_FALSE},
      {"a WAV file", FixturePath("rb-tone.wav"), S_OK, VARIANT_FALSE},
      {"a directory", dir + "/folder.wmv", S_OK, VARIANT_FALSE},
      {"a damaged header", TestDataPath("media/mm_CWE-835.wma"), S_OK, VARIANT_TRUE},
      {"missing", dir + "/missing.wmv", kFileAccess, VARIANT_FALSE},
  };
  ComPtr<WMVFile> file = NewWMVFile();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so a write on the failure path cannot go
    // unnoticed.
    VARIANT_BOOL isAsf = 7;
    ExpectResult(file->IsWMVFile(Bstr(c.path).Get(), &isAsf), c.want, "File access error.");
    EXPECT_EQ(isAsf, SUCCEEDED(c.want) ? c.isAsf : 7) << "not set on failure";
  }
  VARIANT_BOOL isAsf = VARIANT_FALSE;
  ExpectResult(file->IsWMVFile(nullptr, &isAsf), kFileAccess, "File access error.");
  // The file is good here, so the null result pointer alone causes the error.
  EXPECT_EQ(file->IsWMVFile(Bstr(GoodMedia()).Get(), nullptr), E_POINTER);
}

TEST(BadMedia, NonAsciiNameOpens) {
  const std::string dir = TempDir("unicode-name");
  const std::string name = dir + "/f\u00efl\u00e9-\u540d\u524d.wmv";
  // u8path reads the name as UTF-8 whatever the locale, so the copy lands under the name that is
  // then opened.
  fs::copy_file(GoodMedia(), fs::u8path(name));
  ComPtr<WMVFile> file = NewWMVFile();
  robust::ReadOutcome r = robust::OpenAndReadAll(file.Get(), name, 100);
  EXPECT_EQ(r.open, S_OK);
  // At least nine frames show that the content was read, not just the name accepted.
  EXPECT_GE(r.frames, 9);
  VARIANT_BOOL isAsf = VARIANT_FALSE;
  EXPECT_EQ(file->IsWMVFile(Bstr(name).Get(), &isAsf), S_OK);
  EXPECT_EQ(isAsf, VARIANT_TRUE);
}

}  // namespace
}  // namespace kolvat::test
