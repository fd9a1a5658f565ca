// Creating files on a scripted writer: what the inputs announce, the time
// stamps and counters, the array checks and the failure paths.
#include <gtest/gtest.h>

#include "support/writing_rig.h"

namespace kolvat::test {
namespace {

// Drives a file object against a scripted writer that keeps the media types it was given and the
// samples it received, so the checks read what arrived there instead of decoding a file. The rig
// owns both ends: its Create call takes width, height and rate and has to come before frames or
// audio are accepted. With both streams present, input 0 is audio and input 1 is video, and stamps
// count 100 ns units. Failure tests set a field on the writer, make the call, then look at the
// error code, the counters and whether later calls still work.
constexpr HRESULT kInvalidOperation = HrFromBits(0x80040307);
constexpr HRESULT kInvalidArgument = HrFromBits(0x80040308);
constexpr HRESULT kMemory = HrFromBits(0x80040302);
constexpr HRESULT kFileAccess = HrFromBits(0x80040303);

// Lets a unique_ptr own a SAFEARRAY, so the array is also freed when a failing ASSERT returns from
// the test early.
struct ArrayDeleter {
  void operator()(SAFEARRAY* a) const { SafeArrayDestroy(a); }
};
using Array = std::unique_ptr<SAFEARRAY, ArrayDeleter>;

// The result refers to data held by the writer, so the rig has to outlive it. The at call throws
// if no second input was announced, as with an audio-only profile.
const VIDEOINFOHEADER& VideoInput(const ScriptedWriter& w) {
  return *w.inputMediaTypes.at(1).FormatAs<VIDEOINFOHEADER>();
}

// Stamps are cut to whole milliseconds from the frame index, so the error does not build up. At
// 29.97 fps frame 2 is due at 66.73 ms and gets 660000, while frame 3, due at 100.1 ms, gets
// 1000000. Adding a rounded 33 ms per frame would give 990000 there.
TEST(Writing, VideoTimeStampsAndAnnouncedFormat) {
  struct Case {
    double rate;
    std::int64_t avgTimePerFrame;
    std::vector<QWORD> times;
  };
  const Case cases[] = {
      {29.97, 333667, {0, 330000, 660000, 1000000, 1330000}},
      {25.0, 400000, {0, 400000, 800000, 1200000, 1600000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    WriterRig rig;
    rig.Create(320, 240, c.rate);
    const VIDEOINFOHEADER& vih = VideoInput(*rig.writer);
    EXPECT_EQ(vih.AvgTimePerFrame, c.avgTimePerFrame);
    EXPECT_EQ(vih.bmiHeader.biWidth, 320);
    EXPECT_EQ(vih.bmiHeader.biHeight, 240);
    EXPECT_EQ(vih.bmiHeader.biSizeImage, 320u * 240u * 3u);
    Array frame(SolidVideoArray(320, 240, 1, 2, 3));
    SAFEARRAY* p = frame.get();
    for (int i = 0; i < 5; ++i) ASSERT_EQ(rig.file->WriteVideo(&p), S_OK);
    auto samples = rig.writer->SamplesOf(1);
    ASSERT_EQ(samples.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(samples[i]->time, c.times[i]);
    LONG frames = 0, time = 0;
    rig.file->get_videoCurrentFrame(&frames);
    rig.file->get_videoCurrentTime(&time);
    EXPECT_EQ(frames, 5);
    // The current time is the end of the last frame, also truncated: five frames at 29.97 fps last
    // 166.8 ms and read as 166.
    EXPECT_EQ(time, static_cast<LONG>(5 * 1000.0 / c.rate));
  }
  WriterRig rig;
  rig.Create(320, 240, 25.0);
  // The announced bit rate is that of the uncompressed 24-bit input: 320 * 240 pixels * 24 bits *
  // 25 frames = 46080000.
  EXPECT_EQ(VideoInput(*rig.writer).dwBitRate, 46080000u);
}

// Pixel 1 occupies array bytes 4 to 6 and must land in sample bytes 3 to 5, with byte 7 dropped.
// Rows keep their order. A width of 8 gives 24-byte rows, already a multiple of four, so the
// sample can be indexed without padding.
TEST(Writing, FrameOfArraySizeIsCopiedWithoutItsFourthByte) {
  WriterRig rig;
  rig.Create(8, 2, 25.0);
  Array frame(CreateVideoArray(8, 2));
  auto* px = static_cast<BYTE*>(frame->pvData);
  for (int i = 0; i < 8 * 2 * 4; ++i) px[i] = static_cast<BYTE>(i);
  SAFEARRAY* p = frame.get();
  // The fast call takes the SAFEARRAY pointer itself, cast to BYTE*, not the address of a pointer
  // as WriteVideo does.
  ASSERT_EQ(rig.file->WriteVideoFast(reinterpret_cast<BYTE*>(p)), S_OK);
  const std::vector<BYTE>& out = rig.writer->samples.at(0).bytes;
  ASSERT_EQ(out.size(), 8u * 2u * 3u);
  for (int i = 0; i < 16; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(out[3 * i + k], px[4 * i + k]) << i;
}

TEST(Writing, OddWidthsFitTheSampleTheyAnnounce) {
  for (LONG width : {321, 322, 323, 7}) {
    SCOPED_TRACE(width);
    WriterRig rig;
    rig.Create(width, 3, 25.0);
    // Rows are padded to four bytes: width 7 needs 21 bytes and takes 24, so three rows make 72.
    // The header, the media type and the sample must agree on that size.
    const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    EXPECT_EQ(VideoInput(*rig.writer).bmiHeader.biSizeImage, stride * 3);
    EXPECT_EQ(rig.writer->inputMediaTypes.at(1).Get()->lSampleSize, stride * 3);
    Array frame(SolidVideoArray(width, 3, 10, 20, 30));
    SAFEARRAY* p = frame.get();
    ASSERT_EQ(rig.file->WriteVideo(&p), S_OK);
    const std::vector<BYTE>& out = rig.writer->samples.at(0).bytes;
    ASSERT_EQ(out.size(), stride * 3);
    for (int row = 0; row < 3; ++row)
      for (LONG x = 0; x < width; ++x) {
        // Each row starts at a multiple of the padded stride. The padding bytes themselves are not
        // compared.
        const BYTE* px = &out[row * stride + 3 * x];
        ASSERT_EQ(px[0], 10);
        ASSERT_EQ(px[1], 20);
        ASSERT_EQ(px[2], 30);
      }
  }
}

// A single-colour source makes the expected result exact in both resizing modes, since blending
// equal pixels gives the same colour. This checks size and channel order, not the quality of the
// stretch.
TEST(Writing, FramesOfAnotherSizeAreStretchedToTheArray) {
  for (LONG mode : {0, 1}) {
    SCOPED_TRACE(mode);
    WriterRig rig;
    rig.file->put_ResizingMode(mode);
    rig.Create(64, 48, 25.0);
    Array frame(SolidVideoArray(33, 17, 200, 100, 50));
    SAFEARRAY* p = frame.get();
    ASSERT_EQ(rig.file->WriteVideo(&p), S_OK);
    const std::vector<BYTE>& out = rig.writer->samples.at(0).bytes;
    ASSERT_EQ(out.size(), 64u * 48u * 3u);
    for (std::size_t i = 0; i < out.size(); i += 3) {
      ASSERT_EQ(out[i], 200);
      ASSERT_EQ(out[i + 1], 100);
      ASSERT_EQ(out[i + 2], 50);
    }
  }
}

// Counters are in samples per channel, while the array length counts elements over all channels.
// 4410 stereo elements are 2205 samples, or 50 ms, so the next write is stamped 500000. An odd
// element, as in 4411, is still sent but not counted. 44 mono samples last 0.998 ms and read as 1,
// so this time is rounded, unlike the video time.
TEST(Writing, AudioCountersFollowTheElementsWritten) {
  struct Case {
    LONG rate, channels, elements;
    int writes;
    std::vector<QWORD> times;
    LONG samples, ms;
  };
  const Case cases[] = {
      {44100, 2, 4410, 3, {0, 500000, 1000000}, 6615, 150},
      {44100, 2, 4411, 1, {0}, 2205, 50},
      {44100, 1, 44, 1, {0}, 44, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elements);
    WriterRig rig;
    const WORD align = static_cast<WORD>(2 * c.channels);
    // Plain 16-bit PCM, with two bytes per channel in a block: stereo at 44100 Hz gives a block of
    // 4 and 176400 bytes a second.
    rig.writer->audioInputFormat = {1, static_cast<WORD>(c.channels), static_cast<DWORD>(c.rate),
                                    static_cast<DWORD>(c.rate) * align, align, 16, 0};
    rig.Create(320, 240, 25);
    const WAVEFORMATEX& wf = *rig.writer->inputMediaTypes.at(0).FormatAs<WAVEFORMATEX>();
    EXPECT_EQ(wf.nSamplesPerSec, static_cast<DWORD>(c.rate));
    EXPECT_EQ(wf.nChannels, c.channels);
    Array audio(CreateAudioArray(static_cast<ULONG>(c.elements)));
    SAFEARRAY* p = audio.get();
    for (int i = 0; i < c.writes; ++i) ASSERT_EQ(rig.file->WriteAudio(&p), S_OK);
    auto samples = rig.writer->SamplesOf(0);
    ASSERT_EQ(samples.size(), c.times.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
      EXPECT_EQ(samples[i]->time, c.times[i]);
      EXPECT_EQ(samples[i]->bytes.size(), 2u * c.elements);
    }
    LONG done = 0, ms = 0, duration = 0;
    rig.file->get_audioCurrentSample(&done);
    rig.file->get_audioCurrentTime(&ms);
    rig.file->get_audioDuration(&duration);
    EXPECT_EQ(done, c.samples);
    EXPECT_EQ(ms, c.ms);
    EXPECT_EQ(duration, c.ms);
  }
}

// Writing to a missing stream succeeds but sends no sample and leaves its counter at zero, so
// callers need not ask what the profile holds. The 100 audio elements count as 50 stereo samples.
TEST(Writing, StreamsTheProfileLacksAreNoOps) {
  for (const GUID& only : {WMMEDIATYPE_Audio, WMMEDIATYPE_Video}) {
    WriterRig rig;
    rig.writer->inputTypes = {only};
    rig.Create(320, 240, 25);
    Array frame(SolidVideoArray(320, 240, 0, 0, 0));
    Array audio(CreateAudioArray(100));
    SAFEARRAY* f = frame.get();
    SAFEARRAY* a = audio.get();
    EXPECT_EQ(rig.file->WriteVideo(&f), S_OK);
    EXPECT_EQ(rig.file->WriteAudio(&a), S_OK);
    // Starting at -1 shows up a getter that leaves its output untouched, which a zero start would
    // hide.
    LONG frames = -1, samples = -1;
    rig.file->get_videoCurrentFrame(&frames);
    rig.file->get_audioCurrentSample(&samples);
    EXPECT_EQ(rig.writer->samples.size(), 1u);
    EXPECT_EQ(frames, only == WMMEDIATYPE_Video ? 1 : 0);
    EXPECT_EQ(samples, only == WMMEDIATYPE_Audio ? 50 : 0);
  }
}

TEST(Writing, RefusedOutsideWritingAndForArraysOfTheWrongShape) {
  WriterRig rig;
  Array frame(SolidVideoArray(320, 240, 0, 0, 0));
  Array audio(CreateAudioArray(10));
  SAFEARRAY* f = frame.get();
  SAFEARRAY* a = audio.get();
  EXPECT_EQ(rig.file->WriteVideo(&f), kInvalidOperation);
  EXPECT_EQ(LastErrorDescription(), "Invalid operation.");
  EXPECT_EQ(rig.file->WriteVideoFast(reinterpret_cast<BYTE*>(f)), kInvalidOperation);
  EXPECT_EQ(rig.file->WriteAudio(&a), kInvalidOperation);

  rig.Create(320, 240, 25);
  // Holds as many bytes as a proper 320x240 frame but in two dimensions, so a check of the total
  // size alone would let it through.
  SAFEARRAYBOUND two[2] = {{4, 0}, {320 * 240, 0}};
  Array flat(SafeArrayCreate(VT_UI1, 2, two));
  SAFEARRAYBOUND shorts[3] = {{4, 0}, {320, 0}, {240, 0}};
  Array wrongType(SafeArrayCreate(VT_I2, 3, shorts));
  // The right type and extents, but the first dimension runs from 1 to 4 instead of 0 to 3.
  SAFEARRAYBOUND offset[3] = {{4, 1}, {320, 0}, {240, 0}};
  Array shifted(SafeArrayCreate(VT_UI1, 3, offset));
  SAFEARRAY* bad[] = {nullptr, flat.get(), wrongType.get(), shifted.get(), audio.get()};
  for (SAFEARRAY* b : bad) {
    SAFEARRAY* p = b;
    EXPECT_EQ(rig.file->WriteVideo(&p), kInvalidArgument);
    EXPECT_EQ(LastErrorDescription(), "Invalid argument.");
    EXPECT_EQ(rig.file->WriteVideoFast(reinterpret_cast<BYTE*>(b)), kInvalidArgument);
  }
  EXPECT_EQ(rig.file->WriteVideo(nullptr), kInvalidArgument);
  SAFEARRAY* notAudio = frame.get();
  EXPECT_EQ(rig.file->WriteAudio(&notAudio), kInvalidArgument);
  // No array at all: its bound cannot be read.
  EXPECT_EQ(rig.file->WriteAudio(nullptr), kMemory);
  EXPECT_EQ(LastErrorDescription(), "Memory error.");
  SAFEARRAY* none = nullptr;
  EXPECT_EQ(rig.file->WriteAudio(&none), kMemory);
  // The refusals happen before anything reaches the writer.
  EXPECT_TRUE(rig.writer->samples.empty());
}

TEST(Writing, FailedWritesChangeNoCounter) {
  WriterRig rig;
  rig.Create(16, 16, 25);
  Array frame(SolidVideoArray(16, 16, 0, 0, 0));
  SAFEARRAY* f = frame.get();
  ASSERT_EQ(rig.file->WriteVideo(&f), S_OK);
  // Makes one write fail; the allocation failure set below likewise affects one call, so the last
  // write goes through.
  rig.writer->failWriteSample = 1;
  EXPECT_EQ(rig.file->WriteVideo(&f), kFileAccess);
  rig.writer->failAllocate = 1;
  EXPECT_EQ(rig.file->WriteVideo(&f), HrFromBits(0x80040302));
  EXPECT_EQ(LastErrorDescription(), "Memory error.");
  ASSERT_EQ(rig.file->WriteVideo(&f), S_OK);
  auto samples = rig.writer->SamplesOf(1);
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[1]->time, 400000u);  // the failed frames took no time stamp
}

// A failed close must not drop the writing state: the frame counter stays, another frame is
// accepted, and the second close completes the file and resets the counter.
TEST(Writing, FailedFinishKeepsWritingAndCanBeRetried) {
  WriterRig rig;
  rig.Create(16, 16, 25);
  Array frame(SolidVideoArray(16, 16, 0, 0, 0));
  SAFEARRAY* f = frame.get();
  ASSERT_EQ(rig.file->WriteVideo(&f), S_OK);
  rig.writer->failEndWriting = 1;
  EXPECT_EQ(rig.file->CloseFile(), kFileAccess);
  EXPECT_EQ(LastErrorDescription(), "File access error.");
  LONG frames = 0;
  rig.file->get_videoCurrentFrame(&frames);
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(rig.file->WriteVideo(&f), S_OK);  // still writing
  EXPECT_EQ(rig.file->CloseFile(), S_OK);
  rig.file->get_videoCurrentFrame(&frames);
  EXPECT_EQ(frames, 0);
  // Both attempts reach the writer, the failed one included.
  EXPECT_EQ(rig.writer->endCalls, 2);
  // Closed again: a new file may be created (after selecting a profile).
  rig.Create(16, 16, 25);
  EXPECT_EQ(rig.file->CloseFile(), S_OK);
}

TEST(Writing, CreateFileFailuresLeaveTheObjectClosed) {
  WriterRig rig;
  ASSERT_EQ(rig.file->SetWMVProfileNum(1), S_OK);
  rig.file->SetVideoArrayFormat(16, 16, 25);
  Bstr name("x.wmv");
  rig.writer->failBeginWriting = 1;
  EXPECT_EQ(rig.file->CreateFile(name.Get()), kFileAccess);
  Array frame(SolidVideoArray(16, 16, 0, 0, 0));
  SAFEARRAY* f = frame.get();
  EXPECT_EQ(rig.file->WriteVideo(&f), kInvalidOperation);
  // The profile and array format survive the failed start, so the same call works without
  // selecting them again. The one after it is refused because a file is now being written.
  EXPECT_EQ(rig.file->CreateFile(name.Get()), S_OK);
  EXPECT_EQ(rig.file->CreateFile(name.Get()), kInvalidOperation);
  // A new object has no array format yet: a video input cannot be announced.
  WriterRig fresh;
  ASSERT_EQ(fresh.file->SetWMVProfileNum(1), S_OK);
  EXPECT_EQ(fresh.file->CreateFile(name.Get()), kInvalidArgument);
  EXPECT_EQ(LastErrorDescription(), "Invalid argument.");
  fresh.writer->inputTypes = {WMMEDIATYPE_Audio};
  ASSERT_EQ(fresh.file->SetWMVProfileNum(1), S_OK);
  EXPECT_EQ(fresh.file->CreateFile(name.Get()), S_OK);  // audio alone needs no frame size
}

TEST(Writing, ReleasingWhileWritingFinishesTheFile) {
  WriterRig rig;
  rig.Create(16, 16, 25);
  // A second reference keeps the writer alive after the file object is gone, so its call count can
  // still be read.
  ComPtr<ScriptedWriter> writer = rig.writer;
  rig.file.Reset();
  EXPECT_EQ(writer->endCalls, 1);
}

}  // namespace
}  // namespace kolvat::test
