// The facts a reader hands up of the file it opened: its length and media,
// the first video output's frame duration (measured where the file declares
// none) and where its last picture ends; asking leaves the reader as it was.
#include <gtest/gtest.h>

#include "platform/reader_test_util.h"

namespace kolvat::test {
namespace {

ReaderFileFacts Facts(IWMSyncReader* r) {
  ReaderFileFacts facts;
  EXPECT_EQ(ComPtr<IWMSyncReader>(r).As<IWMReaderFacts>()->GetFileFacts(&facts), S_OK);
  return facts;
}

// The stream number of the reader's first video output, 0 when none.
WORD VideoStream(IWMSyncReader* r) {
  DWORD outputs = 0;
  r->GetOutputCount(&outputs);
  for (DWORD i = 0; i < outputs; ++i) {
    WORD number = 0;
    if (OutputType(r, i).Get()->majortype == WMMEDIATYPE_Video && SUCCEEDED(r->GetStreamNumberForOutput(i, &number)))
      return number;
  }
  return 0;
}

TEST(ReaderFileFacts, MeasureWhatTheFileDoesNotDeclareAndLeaveTheReaderAtTheStart) {
  struct Case {
    const char* name;
    bool hasVideo, declared;
    LONGLONG frame;  // 100-ns units
  } cases[] = {
      {"mf-v-320x240-15.wmv", true, true, 666667},
      {"frames-pause15.wmv", true, false, 666667},  // a pause after the first picture
      {"frames-late15.wmv", true, false, 666667},   // pictures from 1.7 s on
      {"clock-late-sound.wmv", true, true, 400000},
      {"tone-audio-only.wma", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = FixturePath(c.name);
    ComPtr<IWMSyncReader> asked, alone;
    ASSERT_EQ(OpenReader(path, &asked), S_OK);
    ASSERT_EQ(OpenReader(path, &alone), S_OK);
    const ReaderFileFacts facts = Facts(asked.Get());
    EXPECT_EQ(facts.hasVideo, c.hasVideo);
    EXPECT_TRUE(facts.hasAudio || c.hasVideo);
    EXPECT_EQ(facts.frameDurationDeclared, c.declared);
    EXPECT_EQ(facts.frameDuration, c.frame);
    // Asked again: the same, without reading anything.
    const ReaderFileFacts again = Facts(asked.Get());
    EXPECT_EQ(again.frameDuration, facts.frameDuration);
    EXPECT_EQ(again.lastPictureEnd, facts.lastPictureEnd);
    // At the start, every stream selected and decoded: what a reader never
    // asked hands out (times and pictures; a measured frame duration may
    // give a picture without a duration of its own another one).
    const std::vector<TakenSample> got = TakeAll(asked.Get(), 0), expected = TakeAll(alone.Get(), 0);
    ASSERT_EQ(got.size(), expected.size());
    const WORD video = VideoStream(alone.Get());
    EXPECT_EQ(video != 0, c.hasVideo);
    QWORD lastPictureEnd = 0;
    for (std::size_t k = 0; k < got.size(); ++k) {
      SCOPED_TRACE(k);
      ASSERT_EQ(got[k].stream, expected[k].stream);
      ASSERT_EQ(got[k].time, expected[k].time);
      ASSERT_TRUE(got[k].bytes == expected[k].bytes);
      if (video && got[k].stream == video) lastPictureEnd = got[k].time + got[k].duration;
    }
    // The last picture ends where reading it from the start says, to
    // within a frame (found on packets, the last one's stored duration
    // counts; decoded, a picture lasts until the next one's time).
    if (c.hasVideo) {
      EXPECT_NEAR(static_cast<double>(facts.lastPictureEnd), static_cast<double>(lastPictureEnd),
                  static_cast<double>(c.frame));
      EXPECT_GT(facts.lastPictureEnd, 0u);
    } else {
      EXPECT_EQ(facts.lastPictureEnd, 0u);
    }
    EXPECT_GT(facts.duration, 0u);
  }
}

}  // namespace
}  // namespace kolvat::test
