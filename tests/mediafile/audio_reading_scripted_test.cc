// ReadAudio and SetAudioArrayFormat over scripted files: exact buffer
// boundaries, end of stream inside a block, converter and reader failures.
#include "mediafile/audio_helpers.h"

namespace kolvat::test {
namespace {

class ScriptedAudioTest : public ::testing::Test {
 protected:
  void SetUp() override { SetErrorInfo(0, nullptr); }
  void Open(std::shared_ptr<ScriptedFile> script) {
    readers = runtime.AddFile(std::move(script));
    // The test keeps its own pointer to the same fake, so it can set the result and read the call
    // counts while the file uses it.
    runtime.converter = ComPtr<IAudioFormatConverter>(converter.Get());
    file = NewWMVFile(runtime);
    ASSERT_TRUE(file);
    ASSERT_EQ(OpenPath(file.Get(), "scripted.wmv"), S_OK);
  }
  LONG Sample() { return Prop(file.Get(), &WMVFile::get_audioCurrentSample); }

  // Members are destroyed in reverse order of declaration, so `file` has to stay below `runtime`.
  ScriptedRuntime runtime;  // outlives the file
  ComPtr<FakeConverter> converter = MakeCom<FakeConverter>();
  ScriptedRuntime::ReaderPair readers;
  ComPtr<WMVFile> file;
};

TEST_F(ScriptedAudioTest, FixedCountsReturnEveryFrameOnceAcrossBufferBoundaries) {
  // One second of sound in buffers of 1500 frames. Reads of 1000 do not line up with them: the
  // second read takes frames 1000 to 1999 and crosses the boundary at 1500.
  Open(ToneFile(1, 1500));
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    // NumberedRange takes a first value and a number of values, not frames, hence 2000 for each
    // read of 1000 stereo frames.
    EXPECT_EQ(Read(file.Get(), 1000), NumberedRange(k * 2000, 2000));
  }
  EXPECT_EQ(Sample(), 4000);
  EXPECT_EQ(Prop(file.Get(), &WMVFile::get_audioCurrentTime), 90);  // trunc(4000 x 1000 / 44100)
  EXPECT_EQ(converter->converts, 0);  // the array format is the file's
}

TEST_F(ScriptedAudioTest, ZeroCountHandsOutOneBufferAndKeepsPendingFramesForTheNextCount) {
  Open(ToneFile(1, 1500));
  EXPECT_EQ(Read(file.Get(), 1000), NumberedRange(0, 2000));  // 500 frames of buffer 1 left over
  EXPECT_EQ(Read(file.Get(), 0), NumberedRange(3000, 3000));  // buffer 2 as it came
  EXPECT_EQ(Read(file.Get(), 500), NumberedRange(2000, 1000));  // the left-over frames
  // Both buffers are now used up, so reading goes on at frame 3000, which is value 6000.
  EXPECT_EQ(Read(file.Get(), 100), NumberedRange(6000, 200));
  // The position is the number of frames handed out, whatever their order: 3100 here, which
  // matches frames 0 to 3099 having all come out.
  EXPECT_EQ(Sample(), 1000 + 1500 + 500 + 100);
}

TEST_F(ScriptedAudioTest, EndOfStreamGivesTheRemainderThenEmptyArrays) {
  Open(ToneFile(1, 1000));  // 44,100 frames
  EXPECT_EQ(Read(file.Get(), 40000).size(), 80000u);
  // 44,100 - 40,000 leaves 4,100 frames, or 8,200 values, although 40,000 frames are asked for.
  EXPECT_EQ(Read(file.Get(), 40000), NumberedRange(80000, 8200));
  EXPECT_TRUE(Read(file.Get(), 40000).empty());
  EXPECT_TRUE(Read(file.Get(), 0).empty());
  EXPECT_EQ(Sample(), 44100);
}

TEST_F(ScriptedAudioTest, NegativeCountHandsOutNothingAndMovesNothing) {
  Open(ToneFile(1, 1000));
  EXPECT_TRUE(Read(file.Get(), -5).empty());
  EXPECT_EQ(Sample(), 0);
  // The negative count consumed nothing, so this read still starts at frame 0.
  EXPECT_EQ(Read(file.Get(), 10), NumberedRange(0, 20));
}

TEST_F(ScriptedAudioTest, PacingFollowsTheVideoReadSoFar) {
  struct Case {
    LONG rate;
    int videoReadsBefore;  // ReadVideo calls before each ReadAudio
    // Frames each successive ReadAudio must hand out; the length of the list is also the number of
    // reads made.
    std::vector<LONG> expectedFrames;
  };
  // 44,100 Hz at 25 array frames per second: 1,764 frames per video frame.
  const Case cases[] = {
      {1, 1, {1764, 1764, 1764}},  // video and audio alternate
      {1, 0, {1764, 1764}},        // no video read: one frame's worth by the fallback
      {5, 0, {8820, 8820}},        // five frames' worth, then the audio runs ahead
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate * 10 + c.videoReadsBefore);
    // Each case gets its own runtime and file, so the position and the numbering start at 0. The
    // runtime is declared first and therefore outlives the file.
    ScriptedRuntime rt;
    rt.AddFile(ToneFile(2, 1000));
    ComPtr<WMVFile> f = NewWMVFile(rt);
    ASSERT_EQ(OpenPath(f.Get(), "paced.wmv"), S_OK);
    ASSERT_EQ(f->put_InterleavingRate(c.rate), S_OK);
    LONG total = 0;
    for (LONG frames : c.expectedFrames) {
      for (int v = 0; v < c.videoReadsBefore; ++v) ReadFrame(f.Get());
      // The count of 12345 must have no effect on the size. In the last case the second read
      // expects 17,640 values starting at value 17,640.
      EXPECT_EQ(Read(f.Get(), 12345), NumberedRange(2 * static_cast<size_t>(total), 2 * frames));
      total += frames;
      EXPECT_EQ(Prop(f.Get(), &WMVFile::get_audioCurrentSample), total);
    }
  }
}

TEST_F(ScriptedAudioTest, PacedBlockCutShortByTheEndHandsOutNothingAndKeepsThePosition) {
  auto script = std::make_shared<ScriptedFile>();
  // Times are in units of 100 ns: a duration of one second, with 25 pictures 400,000 units (40 ms)
  // apart. The sound has just 3000 frames, so it runs out long before the pictures do.
  script->Duration(10'000'000).Bool(u"HasVideo", true).Bool(u"HasAudio", true);
  AddFrames(script->AddVideo(1, 8, 4, 400'000), 8, 4, 25, 400'000);
  AddPcmBuffers(script->AddAudio(2, 44100, 2), 44100, 2, {1000, 1000, 1000});
  Open(script);
  ASSERT_EQ(file->put_InterleavingRate(1), S_OK);
  EXPECT_EQ(Read(file.Get(), 0).size(), 2u * 1764);
  EXPECT_TRUE(Read(file.Get(), 0).empty());  // 1,236 frames left, the block needs 1,764
  // The refused block leaves the position at the end of the first one, and asking again gives the
  // same answer.
  EXPECT_EQ(Sample(), 1764);
  EXPECT_TRUE(Read(file.Get(), 0).empty());
  EXPECT_EQ(Sample(), 1764);
  // Nothing was lost: without pacing the rest comes out.
  ASSERT_EQ(file->put_InterleavingRate(0), S_OK);
  EXPECT_EQ(Read(file.Get(), 5000), NumberedRange(2 * 1764, 2 * 1236));
}

TEST_F(ScriptedAudioTest, PacingWithoutVideoReadsTheCountAskedFor) {
  Open(ToneFile(1, 1000, false, true));
  ASSERT_EQ(file->put_InterleavingRate(1), S_OK);
  // The file has sound but no video, so InterleavingRate 1 does not turn the request into 1764
  // frames: 100 frames give 200 values.
  EXPECT_EQ(Read(file.Get(), 100), NumberedRange(0, 200));
}

TEST_F(ScriptedAudioTest, ArraysInAnotherFormatGoThroughTheConverter) {
  Open(ToneFile(1, 1500));
  ASSERT_EQ(file->SetAudioArrayFormat(22050, 1), S_OK);
  // The converter is already configured when SetAudioArrayFormat returns, before any read: input
  // as rate, channels and bits per sample, output as rate and channels.
  EXPECT_EQ(converter->input, (std::vector<LONG>{44100, 2, 16}));
  EXPECT_EQ(converter->output, (std::vector<LONG>{22050, 1}));
  const std::vector<std::int16_t> got = Read(file.Get(), 1000);
  EXPECT_EQ(converter->converts, 1);
  ASSERT_EQ(got.size(), 1000u);  // the fake keeps every second sample
  // Of 2000 stereo values the fake keeps those with even numbers, so the second one out is number
  // 2.
  EXPECT_EQ(got[1], Numbered(2));
  EXPECT_EQ(Sample(), 1000);  // counted in file frames
}

TEST_F(ScriptedAudioTest, ConverterFailureIsAMemoryErrorAndTheFramesStayForTheNextRead) {
  Open(ToneFile(1, 1500));
  ASSERT_EQ(file->SetAudioArrayFormat(22050, 1), S_OK);
  converter->result = E_FAIL;
  EXPECT_TRUE(Read(file.Get(), 1000, HrFromBits(0x80040302)).empty());
  EXPECT_EQ(TakeDescription(), u"Memory error.");
  EXPECT_EQ(Sample(), 0);
  // The zero-count read fetches the next buffer before the conversion fails. That buffer has to be
  // kept too, behind the pending frames, as the reads below check.
  EXPECT_TRUE(Read(file.Get(), 0, HrFromBits(0x80040302)).empty());
  EXPECT_EQ(Sample(), 0);

  converter->result = S_OK;
  const std::vector<std::int16_t> got = Read(file.Get(), 1000);
  ASSERT_EQ(got.size(), 1000u);
  EXPECT_EQ(got[0], Numbered(0));
  EXPECT_EQ(got[999], Numbered(1998));
  // The buffer of the failed zero-count read follows them.
  const std::vector<std::int16_t> next = Read(file.Get(), 3000);
  ASSERT_EQ(next.size(), 3000u);
  EXPECT_EQ(next[0], Numbered(2000));
  // The two successful reads cover frames 0 to 3999 without a gap. The last frame starts at value
  // 7998, the last even number.
  EXPECT_EQ(next[2999], Numbered(7998));
  EXPECT_EQ(Sample(), 4000);
}

TEST_F(ScriptedAudioTest, ReaderFailuresOtherThanTheEndAreUnsupportedAudio) {
  auto script = ToneFile(1, 1000);
  // Sample 1 fails when it is read; sample 3 arrives, but its buffer cannot be obtained. Indices
  // start at 0.
  script->Find(2)->samples[1].result = E_FAIL;
  script->Find(2)->samples[3].bufferResult = E_UNEXPECTED;
  Open(script);
  EXPECT_EQ(Read(file.Get(), 600), NumberedRange(0, 1200));
  // 400 frames are pending and 600 are wanted, so the read runs into the failing sample. It hands
  // out nothing, and the 400 frames stay pending.
  EXPECT_TRUE(Read(file.Get(), 600, HrFromBits(0x80040306)).empty());
  EXPECT_EQ(TakeDescription(), u"Audio format unsupported.");
  EXPECT_EQ(Sample(), 600);
  // The failed sample is gone; the pending frames and buffer 2 follow.
  std::vector<std::int16_t> expected = NumberedRange(1200, 800);
  // Frames 1000 to 1999 were in the failed sample, so frame 999 is followed by frame 2000, which
  // is value 4000. With the 400 pending frames this makes 1400.
  const std::vector<std::int16_t> third = NumberedRange(4000, 2000);
  expected.insert(expected.end(), third.begin(), third.end());
  EXPECT_EQ(Read(file.Get(), 1400), expected);
  // A buffer that cannot be reached passes the runtime's code through.
  SetErrorInfo(0, nullptr);
  // The zero count goes straight to sample 3. Its code comes back unchanged and, unlike the mapped
  // errors above, without a description.
  EXPECT_TRUE(Read(file.Get(), 0, E_UNEXPECTED).empty());
  EXPECT_EQ(TakeDescription(), u"(no error information)");
}

TEST_F(ScriptedAudioTest, ArrayFormatIsSettableUntilTheFirstVideoFrame) {
  Open(ToneFile(1, 1000));
  Read(file.Get(), 500);
  EXPECT_EQ(file->SetAudioArrayFormat(22050, 1), S_OK);
  ReadFrame(file.Get());
  EXPECT_EQ(file->SetAudioArrayFormat(44100, 2), HrFromBits(0x80040307));
  EXPECT_EQ(TakeDescription(), u"Invalid operation.");
  // The refused call changed nothing: conversion stays on.
  Read(file.Get(), 100);
  // One conversion in total: the 500 frames read earlier were still in the file's own format and
  // needed none.
  EXPECT_EQ(converter->converts, 1);
}

TEST_F(ScriptedAudioTest, FormatsThatCannotBeHonouredAreRefused) {
  Open(ToneFile(1, 1000));
  // Each row spoils one part: a rate of zero or below, a channel count of zero or below, or a
  // channel count that is too large.
  const LONG bad[][2] = {{0, 2}, {-44100, 2}, {44100, 0}, {44100, -1}, {44100, 40000}};
  for (const auto& b : bad) {
    SCOPED_TRACE(b[0] * 100 + b[1]);
    EXPECT_EQ(file->SetAudioArrayFormat(b[0], b[1]), HrFromBits(0x80040308));
    EXPECT_EQ(TakeDescription(), u"Invalid argument.");
  }
  Read(file.Get(), 100);
  // A refused format leaves the arrays in the file's own format, so the converter is not called.
  EXPECT_EQ(converter->converts, 0);
}

TEST(AudioClosedTest, ReadingWithoutAFileHandsOutTheEmptyArray) {
  ScriptedRuntime rt;
  ComPtr<WMVFile> f = NewWMVFile(rt);
  ASSERT_TRUE(f);
  // With no file open, a zero, a positive and a negative count all give an empty array.
  for (LONG n : {0, 1000, -1}) EXPECT_TRUE(Read(f.Get(), n).empty());
  EXPECT_EQ(f->ReadAudio(10, nullptr), E_POINTER);
}

}  // namespace
}  // namespace kolvat::test
