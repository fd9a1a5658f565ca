// Seeks that the reader serves by decoding on from where it is (a target
// ahead in the same or the next group of pictures) give the pictures of a
// read from the start, byte for byte, as seeks back do: mixed in every order
// (the frame just read again, the next one, ahead, behind, a seek replaced
// by another before any read), with the reads after each seek going on in
// sequence.
#include <algorithm>
#include <random>

#include "mediafile/audio_helpers.h"

namespace kolvat::test {
namespace {

struct Step {
  enum Kind { kAbsolute, kFromEnd, kHalfway } kind;
  LONG value;
  int reads;  // frames read after the seek; 0: the next seek replaces it
};

LONG Resolve(const Step& s, LONG n) {
  const LONG at = s.kind == Step::kAbsolute ? s.value : s.kind == Step::kFromEnd ? n - 1 - s.value : n / 2 + s.value;
  return std::clamp<LONG>(at, 0, n - 1);
}

TEST(SeekOnward, EveryOrderOfSeeksGivesTheSequentialPictures) {
  const std::string files[] = {
      TestDataPath("media/dsnet_p.wmv"),                  // WMV2 with the loop filter, keys at 0 and 150
      TestDataPath("media/splicer_1sec.wmv"),             // WMV9, one group of pictures
      TestDataPath("media/moon_timecode-short-wmv7.wmv"),
      TestDataPath("media/moon_timecode-short-wmv9.wmv"),
      TestDataPath("media/moon_timecode-short-vc1-adv.wmv"),  // keys at 0 and 30
      FixturePath("reader-vga25.wmv"),                     // groups of 50, with sound
      FixturePath("reader-odd30.wmv"),                     // 322 wide, groups of 30
      FixturePath("frames-wmv1.wmv"),                      // WMV7, groups of 25, with sound
  };
  const Step steps[] = {
      {Step::kAbsolute, 5, 1},  {Step::kAbsolute, 5, 1},  {Step::kAbsolute, 7, 2},  {Step::kAbsolute, 9, 1},
      {Step::kAbsolute, 20, 1}, {Step::kAbsolute, 30, 0}, {Step::kAbsolute, 20, 1}, {Step::kHalfway, 3, 0},   {Step::kHalfway, 1, 2},   {Step::kHalfway, -4, 1},
      {Step::kHalfway, 40, 0},  {Step::kHalfway, 45, 1},  {Step::kFromEnd, 1, 2},   {Step::kFromEnd, 3, 1},
      {Step::kAbsolute, 2, 3},  {Step::kAbsolute, 32, 1}, {Step::kAbsolute, 31, 1}, {Step::kAbsolute, 58, 1},
  };
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    ComPtr<WMVFile> f = NewWMVFile(DefaultRuntime());
    ASSERT_EQ(OpenPath(f.Get(), path), S_OK);
    const std::vector<std::vector<BYTE>> pictures = ReadAllFrames(f.Get());
    ASSERT_GT(pictures.size(), 20u);
    const LONG n = static_cast<LONG>(pictures.size());
    auto check = [&](LONG at, int reads, const std::string& what) {
      ASSERT_EQ(f->SeekToFrame(at), S_OK);
      for (int k = 0; k < reads && at + k < n; ++k)
        EXPECT_TRUE(ReadFrame(f.Get()) == pictures[at + k]) << what << ": frame " << at + k << " after a seek to " << at;
    };
    for (const Step& s : steps) check(Resolve(s, n), s.reads, "step");
    std::mt19937 random(11);
    for (int k = 0; k < 12; ++k) check(std::uniform_int_distribution<LONG>(0, n - 1)(random), 1, "random");
  }
}

}  // namespace
}  // namespace kolvat::test
