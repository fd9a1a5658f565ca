// Seeking and skipping over scripted files: what reaches the readers, in
// both approaches (indexed: by time; not indexed: read forward), and the
// counters left behind.
#include "mediafile/audio_helpers.h"

namespace kolvat::test {
namespace {

constexpr HRESULT kInvalidOperation = HrFromBits(0x80040307);
constexpr HRESULT kFileFormat = HrFromBits(0x80040304);

class ScriptedPositioningTest : public ::testing::Test {
 protected:
  void SetUp() override { SetErrorInfo(0, nullptr); }
  void Open(std::shared_ptr<ScriptedFile> script) {
    readers = runtime.AddFile(std::move(script));
    file = NewWMVFile(runtime);
    ASSERT_TRUE(file);
    ASSERT_EQ(OpenPath(file.Get(), "scripted.wmv"), S_OK);
    readers.audio->ClearCalls();
    readers.video->ClearCalls();
  }
  // Frame k of a scripted file as a sequential read gives it.
  static std::vector<BYTE> SequentialFrame(std::shared_ptr<ScriptedFile> script, int k) {
    ScriptedRuntime rt;
    rt.AddFile(std::move(script));
    ComPtr<WMVFile> f = NewWMVFile(rt);
    EXPECT_EQ(OpenPath(f.Get(), "again.wmv"), S_OK);
    std::vector<BYTE> frame;
    for (int i = 0; i <= k; ++i) frame = ReadFrame(f.Get());
    return frame;
  }

  ScriptedRuntime runtime;
  ScriptedRuntime::ReaderPair readers;
  ComPtr<WMVFile> file;
};

TEST_F(ScriptedPositioningTest, IndexedFilePositionsBothReadersByTime) {
  auto script = ToneFile(6, 1764);
  Open(script);
  ASSERT_EQ(file->SeekToFrame(100), S_OK);
  EXPECT_EQ(readers.video->Calls(), (std::vector<std::string>{"SetRange(40000000,0)"}));
  EXPECT_EQ(readers.audio->Calls(), (std::vector<std::string>{"SetRange(40000000,0)"}));
  const Position p = PositionOf(file.Get());
  EXPECT_EQ(p.videoFrame, 100);
  EXPECT_EQ(p.videoTime, 4000);
  EXPECT_EQ(p.audioTime, 4000);
  EXPECT_EQ(p.audioSample, 176400);
  EXPECT_EQ(ReadFrame(file.Get()), SequentialFrame(script, 100));
  EXPECT_EQ(Read(file.Get(), 10), NumberedRange(2 * 176400, 20));
}

// A file whose video declares no frame duration is positioned as any
// other: by the runtime's seek to the frame's time, nothing read forward.
TEST_F(ScriptedPositioningTest, FileWithoutIndexIsPositionedByTheRuntimeToo) {
  auto script = ToneFile(6, 1764, true, true, /*avgTimePerFrame=*/0);
  Open(script);
  VARIANT_BOOL indexed = VARIANT_TRUE;
  ASSERT_EQ(file->IsWMVFileIndexed(&indexed), S_OK);
  ASSERT_EQ(indexed, VARIANT_FALSE);
  ASSERT_EQ(file->SeekToFrame(100), S_OK);
  EXPECT_EQ(readers.video->Calls(), (std::vector<std::string>{"SetRange(40000000,0)"}));
  EXPECT_EQ(readers.audio->Calls(), (std::vector<std::string>{"SetRange(40000000,0)"}));
  const Position p = PositionOf(file.Get());
  EXPECT_EQ(p.videoFrame, 100);
  EXPECT_EQ(p.videoTime, 4000);
  EXPECT_EQ(p.audioSample, 176400);
  EXPECT_EQ(p.audioTime, 4000);
  EXPECT_EQ(ReadFrame(file.Get()), SequentialFrame(script, 100));
  EXPECT_EQ(Read(file.Get(), 10), NumberedRange(2 * 176400, 20));
}

TEST_F(ScriptedPositioningTest, RuntimeFailuresWhilePositioningAreFileFormatErrors) {
  {
    auto script = ToneFile(2, 1000);
    Open(script);
    script->failures["SetRange"] = E_FAIL;
    EXPECT_EQ(file->SeekToFrame(10), kFileFormat);
    EXPECT_EQ(TakeDescription(), u"File format error.");
    script->failures["SetRange"] = NS_E_NO_MORE_SAMPLES;  // the end is no failure
    EXPECT_EQ(file->SeekToFrame(10), S_OK);
  }
}

TEST_F(ScriptedPositioningTest, PositionsBeforeTheStartOrPastTheEndAreClamped) {
  auto script = ToneFile(2, 1764);
  Open(script);
  struct Case {
    const char* name;
    HRESULT (*seek)(WMVFile*);
    LONG frame;
  };
  const Case cases[] = {
      {"SeekToFrame(-5)", [](WMVFile* f) { return f->SeekToFrame(-5); }, 0},
      {"Seek(-1000)", [](WMVFile* f) { return f->Seek(-1000); }, 0},
      {"SeekToSample(-3)", [](WMVFile* f) { return f->SeekToSample(-3); }, 0},
      {"SeekToFrame(MIN)", [](WMVFile* f) { return f->SeekToFrame(INT32_MIN); }, 0},
      {"Seek(MAX)", [](WMVFile* f) { return f->Seek(INT32_MAX); }, 49},
      {"SeekToFrame(500)", [](WMVFile* f) { return f->SeekToFrame(500); }, 49},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.seek(file.Get()), S_OK);
    const Position p = PositionOf(file.Get());
    EXPECT_EQ(p.videoFrame, c.frame);
    EXPECT_EQ(p.videoTime, c.frame * 40);
    EXPECT_EQ(p.audioTime, c.frame * 40);
    EXPECT_EQ(ReadFrame(file.Get()), SequentialFrame(script, c.frame));
  }
}

TEST_F(ScriptedPositioningTest, WithoutVideoSeeksPositionTheAudioAlone) {
  Open(ToneFile(2, 1000, false, true));
  Read(file.Get(), 100);
  EXPECT_EQ(file->SeekToFrame(3), kInvalidOperation);
  EXPECT_EQ(TakeDescription(), u"Invalid operation.");
  EXPECT_EQ(PositionOf(file.Get()).audioSample, 100);
  EXPECT_EQ(readers.audio->CountCalls("SetRange"), 0);

  struct Case {
    const char* name;
    HRESULT (*seek)(WMVFile*);
    const char* call;  // the audio reader's positioning
    LONG sample, time;
  };
  const Case cases[] = {
      {"Seek(1000)", [](WMVFile* f) { return f->Seek(1000); }, "SetRange(10000000,0)", 44100, 1000},
      {"Seek(1001)", [](WMVFile* f) { return f->Seek(1001); }, "SetRange(10009977,0)", 44144, 1000},
      {"SeekToSample(4410)", [](WMVFile* f) { return f->SeekToSample(4410); }, "SetRange(1000000,0)", 4410, 100},
      {"SeekToSample(12345)", [](WMVFile* f) { return f->SeekToSample(12345); }, "SetRange(2799319,0)", 12345, 279},
      {"Seek(-20)", [](WMVFile* f) { return f->Seek(-20); }, "SetRange(0,0)", 0, 0},
      {"SeekToSample(-7)", [](WMVFile* f) { return f->SeekToSample(-7); }, "SetRange(0,0)", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    readers.audio->ClearCalls();
    Read(file.Get(), 10);  // leaves frames pending, which the seek drops
    readers.audio->ClearCalls();
    ASSERT_EQ(c.seek(file.Get()), S_OK);
    EXPECT_EQ(readers.audio->Calls(), (std::vector<std::string>{c.call}));
    const Position p = PositionOf(file.Get());
    EXPECT_EQ(p.audioSample, c.sample);
    EXPECT_EQ(p.audioTime, c.time);
    EXPECT_EQ(p.videoFrame, 0);
  }
  EXPECT_EQ(readers.video->CountCalls("SetRange"), 0);
}

TEST_F(ScriptedPositioningTest, SeekToSampleNeedsAudio) {
  Open(ToneFile(2, 1000, true, false));
  ReadFrame(file.Get());
  EXPECT_EQ(file->SeekToSample(44100), kInvalidOperation);
  EXPECT_EQ(TakeDescription(), u"Invalid operation.");
  EXPECT_EQ(PositionOf(file.Get()).videoFrame, 1);
  EXPECT_EQ(readers.video->CountCalls("SetRange"), 0);
  EXPECT_EQ(file->Seek(1000), S_OK);  // by time it works
  EXPECT_EQ(PositionOf(file.Get()).videoFrame, 25);
}

TEST_F(ScriptedPositioningTest, SeekingEmptiesTheCarryOver) {
  Open(ToneFile(2, 1764));
  Read(file.Get(), 1000);  // 764 frames pending
  ASSERT_EQ(file->SeekToFrame(0), S_OK);
  EXPECT_EQ(Read(file.Get(), 10), NumberedRange(0, 20));
  // Back at frame 0 the array formats are settable again.
  ReadFrame(file.Get());
  EXPECT_EQ(file->SetAudioArrayFormat(44100, 2), kInvalidOperation);
  ASSERT_EQ(file->SeekToFrame(0), S_OK);
  EXPECT_EQ(file->SetAudioArrayFormat(44100, 2), S_OK);
}

TEST_F(ScriptedPositioningTest, SkipVideoMovesByFramesAndStopsOnTheLast) {
  auto script = ToneFile(2, 1000);
  Open(script);
  EXPECT_EQ(file->SkipVideo(0), S_OK);
  EXPECT_EQ(PositionOf(file.Get()).videoFrame, 0);
  EXPECT_EQ(file->SkipVideo(-1), kInvalidOperation);
  EXPECT_EQ(TakeDescription(), u"Invalid operation.");
  ASSERT_EQ(file->SkipVideo(10), S_OK);
  EXPECT_EQ(PositionOf(file.Get()).videoFrame, 10);
  EXPECT_EQ(ReadFrame(file.Get()), SequentialFrame(script, 10));
  ASSERT_EQ(file->SkipVideo(1000), S_OK);
  EXPECT_EQ(PositionOf(file.Get()).videoFrame, 49);
  EXPECT_EQ(ReadFrame(file.Get()), SequentialFrame(script, 49));
}

TEST_F(ScriptedPositioningTest, SkipAudioBringsLaggingAudioUpToTheVideo) {
  Open(ToneFile(2, 1000));
  for (int k = 0; k < 10; ++k) ReadFrame(file.Get());
  ASSERT_EQ(file->SkipAudio(-1), S_OK);
  EXPECT_EQ(PositionOf(file.Get()).audioSample, 10 * 1764);
  EXPECT_EQ(Read(file.Get(), 5), NumberedRange(2 * 17640, 10));
}

TEST_F(ScriptedPositioningTest, SkipAudioSkipsVideoWhileTheAudioIsAhead) {
  Open(ToneFile(2, 1000));
  Read(file.Get(), 44100);  // one second
  ASSERT_EQ(file->SkipAudio(-1), S_OK);
  const Position p = PositionOf(file.Get());
  EXPECT_EQ(p.videoFrame, 26);   // the first frame whose time passes 1,000 ms
  EXPECT_EQ(p.videoTime, 1040);
  EXPECT_EQ(p.audioSample, 26 * 1764);  // then the audio catches up with it
}

TEST_F(ScriptedPositioningTest, SkipAudioAheadAtTheEndStopsOnTheLastFrame) {
  Open(ToneFile(2, 1000));
  Read(file.Get(), 100000);  // all of it
  ASSERT_EQ(file->SkipAudio(-1), S_OK);
  EXPECT_EQ(PositionOf(file.Get()).videoFrame, 49);
}

TEST_F(ScriptedPositioningTest, SkipAudioByACountPassesOverThatManyFrames) {
  Open(ToneFile(2, 1000));
  ASSERT_EQ(file->put_InterleavingRate(1), S_OK);  // not used by the skip
  Read(file.Get(), 0);  // paced: one frame's worth (1,764)
  ASSERT_EQ(file->SkipAudio(2500), S_OK);
  EXPECT_EQ(PositionOf(file.Get()).audioSample, 1764 + 2500);
  LONG rate = 0;
  ASSERT_EQ(file->get_InterleavingRate(&rate), S_OK);
  EXPECT_EQ(rate, 1);
  ASSERT_EQ(file->put_InterleavingRate(0), S_OK);
  EXPECT_EQ(Read(file.Get(), 3), NumberedRange(2 * (1764 + 2500), 6));
  EXPECT_EQ(file->SkipAudio(0), S_OK);
  EXPECT_EQ(file->SkipAudio(-7), S_OK);
  EXPECT_EQ(PositionOf(file.Get()).audioSample, 1764 + 2500 + 3);
  ASSERT_EQ(file->SkipAudio(1'000'000), S_OK);  // past the end: stops there
  EXPECT_EQ(PositionOf(file.Get()).audioSample, 88200);
}

TEST(PositioningClosedTest, WithoutAFileSeeksFailAndSkipsDoNothing) {
  ScriptedRuntime rt;
  ComPtr<WMVFile> f = NewWMVFile(rt);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Seek(0), kInvalidOperation);
  EXPECT_EQ(f->SeekToFrame(0), kInvalidOperation);
  EXPECT_EQ(f->SeekToSample(0), kInvalidOperation);
  EXPECT_EQ(f->SkipVideo(3), S_OK);
  EXPECT_EQ(f->SkipVideo(-1), kInvalidOperation);
  EXPECT_EQ(f->SkipAudio(100), S_OK);
  EXPECT_EQ(f->SkipAudio(-1), S_OK);
  SetErrorInfo(0, nullptr);
}

}  // namespace
}  // namespace kolvat::test
