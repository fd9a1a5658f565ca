// Reading video over scripted readers: sample timing (long samples, samples
// passed over), frame-rate conversion, array checks and runtime failures.
#include <gtest/gtest.h>

#include <cmath>

#include "mediafile/video_array.h"
#include "mediafile/wmv_test_util.h"

namespace kolvat::test {
namespace {

constexpr LONG kW = 6, kH = 4;  // 3 x 6 = 18: 24-bit rows padded to 20 bytes

// Reads one frame with ReadVideo; empty when none came.
std::vector<BYTE> Read(WMVFile* f) {
  SAFEARRAY* a = nullptr;
  EXPECT_EQ(f->ReadVideo(&a), S_OK);
  std::vector<BYTE> bytes = ArrayBytes(a);
  // An array without elements must read as "no frame", whatever bytes ArrayBytes makes of it.
  if (SafeArrayElementCount(a) == 0) bytes.clear();
  SafeArrayDestroy(a);
  return bytes;
}

// The expected 32-bit picture of pattern k. The scripted files give frame k pattern k, so a
// picture tells which file frame it came from.
std::vector<BYTE> Frame(int k, LONG w = kW, LONG h = kH) { return Expected32(PatternFrame(w, h, k), w, h); }

TEST(ReadVideoScripted, AtTheFileFormatEachCallHandsOutTheNextFrame) {
  // Frame times that are not whole milliseconds meet sample times that are
  // (30, 15 and 29.97 fps): each frame still comes exactly once, in order.
  for (QWORD frameTime : {333333ull, 666667ull, 333667ull, 400000ull}) {
    SCOPED_TRACE(frameTime);
    // No array format is set, so arrays take the file's own size and rate and each call should
    // advance by one file frame.
    ScriptedSetup s(ScriptedVideoFile(kW, kH, 12, frameTime, static_cast<LONGLONG>(frameTime)));
    ASSERT_EQ(s.Open(), S_OK);
    for (int n = 1; n <= 12; ++n) {
      SCOPED_TRACE(n);
      std::vector<BYTE> got = Read(s.object.Get());
      ASSERT_EQ(got.size(), 4u * kW * kH);
      EXPECT_TRUE(SameColours(got, Frame(n - 1)));
      EXPECT_EQ(GetLong(s.object.Get(), &WMVFile::get_videoCurrentFrame), n);
      // n frame times in milliseconds, truncated; a hair below a whole
      // millisecond counts as it (3 x 333,333 units is 100 ms).
      EXPECT_EQ(GetLong(s.object.Get(), &WMVFile::get_videoCurrentTime),
                static_cast<LONG>(std::floor(n * frameTime / 10000.0 + 1e-3)));
    }
  }
}

TEST(ReadVideoScripted, AfterTheLastFrameNothingComesAndNothingFails) {
  ScriptedSetup s(ScriptedVideoFile(kW, kH, 4, 400000, 400000));
  ASSERT_EQ(s.Open(), S_OK);
  for (int n = 0; n < 4; ++n) EXPECT_FALSE(Read(s.object.Get()).empty());
  // After the last frame: the empty result, and Result false; neither fails.
  SAFEARRAY* a = nullptr;
  ASSERT_EQ(s.object->ReadVideo(&a), S_OK);
  // The empty result has one dimension, where an array holding a frame has three.
  EXPECT_EQ(SafeArrayGetDim(a), 1u);
  EXPECT_EQ(SafeArrayElementCount(a), 0u);
  SafeArrayDestroy(a);
  SAFEARRAY* target = CreateVideoArray(kW, kH);
  // Starts as true, so the check below passes only if the call itself writes false.
  VARIANT_BOOL ok = VARIANT_TRUE;
  EXPECT_EQ(s.object->ReadVideoFast(reinterpret_cast<BYTE*>(target), &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);
  SafeArrayDestroy(target);
}

TEST(ReadVideoScripted, ASampleLastingThreeFrameTimesYieldsThreeArraysFromOneDecode) {
  // Zero frames gives a file with a format but no samples, and the test adds its own. They last 3
  // + 1 + 1 frame times, which is the five set as the duration.
  auto file = ScriptedVideoFile(kW, kH, 0, 400000, 400000);
  file->Duration(5 * 400000);
  auto& samples = file->streams[0].samples;
  samples.push_back({0, 3 * 400000, PatternFrame(kW, kH, 0)});
  samples.push_back({3 * 400000, 400000, PatternFrame(kW, kH, 3)});
  samples.push_back({4 * 400000, 400000, PatternFrame(kW, kH, 4)});
  ScriptedSetup s(file);
  ASSERT_EQ(s.Open(), S_OK);
  const std::vector<BYTE> first = Read(s.object.Get());
  EXPECT_TRUE(SameColours(first, Frame(0)));
  for (int k = 2; k <= 3; ++k) {
    EXPECT_EQ(Read(s.object.Get()), first);
    // Still one sample delivered and one buffer access: the second and third arrays come from the
    // sample already held, which lasts until 120 ms. Only the current frame moves on.
    EXPECT_EQ(s.readers.video->Delivered(false), 1);
    EXPECT_EQ(s.readers.video->BufferAccesses(), 1);
    EXPECT_EQ(GetLong(s.object.Get(), &WMVFile::get_videoCurrentFrame), k);
  }
  EXPECT_TRUE(SameColours(Read(s.object.Get()), Frame(3)));
  EXPECT_EQ(s.readers.video->BufferAccesses(), 2);
}

TEST(ReadVideoScripted, SamplesEndingBeforeTheFrameStartArePassedOverUnconverted) {
  auto file = ScriptedVideoFile(kW, kH, 0, 400000, 400000);
  file->Duration(2 * 400000);
  auto& samples = file->streams[0].samples;
  samples.push_back({0, 400000, PatternFrame(kW, kH, 0)});
  samples.push_back({100000, 100000, PatternFrame(kW, kH, 9)});  // ends at 20 ms
  samples.push_back({390000, 10000, PatternFrame(kW, kH, 8)});   // ends at 40 ms, frame 1 starts there
  samples.push_back({400000, 400000, PatternFrame(kW, kH, 1)});
  ScriptedSetup s(file);
  ASSERT_EQ(s.Open(), S_OK);
  EXPECT_TRUE(SameColours(Read(s.object.Get()), Frame(0)));
  EXPECT_TRUE(SameColours(Read(s.object.Get()), Frame(1)));
  // All four samples were fetched, but only the two handed out had their buffers opened. The
  // sample ending exactly at 40 ms counts as over, so a sample's end is exclusive.
  EXPECT_EQ(s.readers.video->Delivered(false), 4);
  EXPECT_EQ(s.readers.video->BufferAccesses(), 2);
}

// File frame handed out by each call, known by the decoded samples so far.
std::vector<int> FramesHandedOut(ScriptedSetup& s, int calls, std::vector<LONG>* currentFrames = nullptr) {
  std::vector<int> frames;
  const LONG w = GetLong(s.object.Get(), &WMVFile::get_videoWidth);
  const LONG h = GetLong(s.object.Get(), &WMVFile::get_videoHeight);
  SAFEARRAY* target = CreateVideoArray(w, h);
  for (int i = 0; i < calls; ++i) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(s.object->ReadVideoFast(reinterpret_cast<BYTE*>(target), &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    std::vector<BYTE> got = ArrayBytes(target);
    // Patterns 0 to 99 are tried in turn and the first match wins; -1 stays when none matches,
    // which no expected list contains.
    int which = -1;
    for (int k = 0; k < 100 && which < 0; ++k)
      if (SameColours(got, Frame(k, w, h))) which = k;
    frames.push_back(which);
    if (currentFrames) currentFrames->push_back(GetLong(s.object.Get(), &WMVFile::get_videoCurrentFrame));
  }
  SafeArrayDestroy(target);
  return frames;
}

TEST(ReadVideoScripted, ArrayRateAboveFileRateRepeatsFrames) {
  ScriptedSetup s(ScriptedVideoFile(kW, kH, 10, 666667, 666667));  // 15 fps
  ASSERT_EQ(s.Open(), S_OK);
  ASSERT_EQ(s.object->SetVideoArrayFormat(kW, kH, 30.0), S_OK);
  EXPECT_EQ(FramesHandedOut(s, 9), (std::vector<int>{0, 0, 0, 1, 1, 2, 2, 3, 3}));
  // Nine arrays need only file frames 0 to 3, so four samples are read and the repeats fetch
  // nothing.
  EXPECT_EQ(s.readers.video->Delivered(false), 4);
  // The time follows the arrays, not the file: nine at 30 a second make 300 ms, although file
  // frame 3 ends at about 267 ms.
  EXPECT_EQ(GetLong(s.object.Get(), &WMVFile::get_videoCurrentTime), 9 * 1000 / 30);
}

TEST(ReadVideoScripted, FileRateAboveArrayRateDropsFrames) {
  // 25 fps read at 12.5: each call after the first reads two file frames,
  // skips the one between, and hands out the second.
  ScriptedSetup s(ScriptedVideoFile(kW, kH, 10, 400000, 400000));
  ASSERT_EQ(s.Open(), S_OK);
  ASSERT_EQ(s.object->SetVideoArrayFormat(kW, kH, 12.5), S_OK);
  std::vector<LONG> current;
  EXPECT_EQ(FramesHandedOut(s, 3, &current), (std::vector<int>{0, 3, 6}));
  // The current frame is one past the file frame handed out. Frames 1 and 4 are converted without
  // being handed out, so 0, 1, 3, 4 and 6 make up the five buffer accesses checked next.
  EXPECT_EQ(current, (std::vector<LONG>{1, 4, 7}));
  EXPECT_EQ(s.readers.video->BufferAccesses(), 5);  // frames 2 and 5 passed over undecoded
  // Three array frames of 80 ms each; file frame 6 itself ends at 280 ms.
  EXPECT_EQ(GetLong(s.object.Get(), &WMVFile::get_videoCurrentTime), 240);
}

TEST(ReadVideoScripted, ArrayFormatIsSettableUntilTheFirstFrameAndChecked) {
  ScriptedSetup s(ScriptedVideoFile(kW, kH, 4, 400000, 400000));
  ASSERT_EQ(s.Open(), S_OK);
  struct Bad {
    LONG w, h;
    double rate;
  } bad[] = {{0, 4, 25}, {6, -1, 25}, {6, 4, 0.0}, {6, 4, -25}, {6, 4, std::numeric_limits<double>::quiet_NaN()},
             {6, 4, std::numeric_limits<double>::infinity()}};
  // Each entry has one bad value. NaN needs its own case because every ordered comparison with it
  // is false, so a test for rate <= 0 would let it through.
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.w * 1000 + b.h);
    EXPECT_EQ(s.object->SetVideoArrayFormat(b.w, b.h, b.rate), HrFromBits(0x80040308));
    EXPECT_EQ(TakeErrorText(), "Invalid argument.");
  }
  // The refused calls leave the format open, so a valid one is still accepted before the first
  // frame.
  ASSERT_EQ(s.object->SetVideoArrayFormat(12, 2, 25.0), S_OK);
  SAFEARRAY* a = nullptr;
  ASSERT_EQ(s.object->ReadVideo(&a), S_OK);
  ASSERT_EQ(SafeArrayGetDim(a), 3u);
  // Dimensions count from 1 and upper bounds are inclusive: 4 bytes a pixel, 12 columns and 2 rows
  // give 3, 11 and 1.
  LONG ub[3];
  for (unsigned d = 1; d <= 3; ++d) SafeArrayGetUBound(a, d, &ub[d - 1]);
  EXPECT_EQ(ub[0], 3);
  EXPECT_EQ(ub[1], 11);
  EXPECT_EQ(ub[2], 1);
  SafeArrayDestroy(a);
  // Once a frame has been read even the file's own size is refused, now as an invalid operation
  // and not as a bad argument.
  EXPECT_EQ(s.object->SetVideoArrayFormat(kW, kH, 25.0), HrFromBits(0x80040307));
  EXPECT_EQ(TakeErrorText(), "Invalid operation.");
}

TEST(ReadVideoScripted, ResizingUsesTheStretchThatResizingModeSelects) {
  // -2 is stored as 0 and 7 as 1, so each picks the stretch of the value it is stored as.
  for (LONG mode : {-2, 0, 1, 7}) {
    SCOPED_TRACE(mode);
    ScriptedSetup s(ScriptedVideoFile(kW, kH, 2, 400000, 400000));
    ASSERT_EQ(s.Open(), S_OK);
    s.object->put_ResizingMode(mode);
    ASSERT_EQ(s.object->SetVideoArrayFormat(9, 7, 25.0), S_OK);
    std::vector<BYTE> got = Read(s.object.Get());
    ASSERT_EQ(got.size(), 4u * 9 * 7);
    // The same operations applied by hand.
    std::vector<BYTE> frame24 = PatternFrame(kW, kH, 0);
    std::vector<BYTE> full, scaled;
    DibImage src, fullImage, scaledImage;
    // The 24-bit source rows take 20 bytes for 18 of pixels, so the image must be told about the
    // padding or each row after the first would be read shifted.
    src.Attach(frame24.data(), kW, kH, 24).AlignRows4();
    // Attached without bits first, because imageSize is needed to allocate the buffer that bits
    // then points to. The same is done for the scaled image.
    fullImage.Attach(nullptr, kW, kH, 32);
    full.assign(fullImage.imageSize, 0);
    fullImage.bits = full.data();
    // The picture is converted to 32 bits at its own size before it is stretched; the expected
    // bytes depend on this order.
    fullImage.Blit(0, 0, src, 0, 0, -1, -1);
    scaledImage.Attach(nullptr, 9, 7, 32);
    scaled.assign(scaledImage.imageSize, 0);
    scaledImage.bits = scaled.data();
    // Matches the stored value of the mode: 7 counts as 1 and takes the bilinear stretch, -2
    // counts as 0 and takes the nearest one.
    if (mode >= 1)
      scaledImage.StretchBilinear(0, 0, 9, 7, fullImage, 0, 0, kW, kH);
    else
      scaledImage.StretchNearest(0, 0, 9, 7, fullImage, 0, 0, kW, kH);
    // Rows are copied one by one, 9 x 4 = 36 bytes each, so any padding in the image's stride
    // stays out of the gapless array.
    std::vector<BYTE> expected;
    for (int y = 0; y < 7; ++y)
      expected.insert(expected.end(), scaled.begin() + y * scaledImage.stride,
                      scaled.begin() + y * scaledImage.stride + 36);
    EXPECT_EQ(got, expected);
  }
}

TEST(ReadVideoFastScripted, RefusesADescriptorItCannotWriteAFrameInto) {
  ScriptedSetup s(ScriptedVideoFile(kW, kH, 4, 400000, 400000));
  ASSERT_EQ(s.Open(), S_OK);
  // A frame needs 4 x 6 x 4 = 96 bytes. This array has 96 elements and room to spare, so only its
  // element type can get it refused; the next one has the right type but just 72 bytes.
  SAFEARRAY* shorts = SafeArrayCreateVector(VT_I2, 0, 4 * kW * kH);
  SAFEARRAY* small = CreateVideoArray(kW, kH - 1);
  SAFEARRAY* exact = SafeArrayCreateVector(VT_UI1, 0, 4 * kW * kH);  // any shape holding a frame will do
  struct Case {
    const char* what;
    void* descriptor;
  } cases[] = {{"null", nullptr}, {"16-bit elements", shorts}, {"one row short", small}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VARIANT_BOOL ok = VARIANT_TRUE;
    EXPECT_EQ(s.object->ReadVideoFast(static_cast<BYTE*>(c.descriptor), &ok), HrFromBits(0x80040308));
    EXPECT_EQ(TakeErrorText(), "Invalid argument.");
    // A refused call still writes false over the true set above. It also uses up no file frame,
    // which is why the valid call at the end gets frame 0.
    EXPECT_EQ(ok, VARIANT_FALSE);
    EXPECT_EQ(GetLong(s.object.Get(), &WMVFile::get_videoCurrentFrame), 0);
  }
  // The null entry has no array to look at, and the small one is checked by the loop after this.
  // SafeArray data starts out zeroed, so a nonzero byte would mean that a refused call had written
  // into it.
  for (const Case& c : cases)
    if (c.descriptor && c.descriptor != small) {
      for (BYTE b : ArrayBytes(static_cast<SAFEARRAY*>(c.descriptor))) ASSERT_EQ(b, 0);
    }
  for (BYTE b : ArrayBytes(small)) ASSERT_EQ(b, 0);
  VARIANT_BOOL ok = VARIANT_FALSE;
  EXPECT_EQ(s.object->ReadVideoFast(reinterpret_cast<BYTE*>(exact), &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  EXPECT_TRUE(SameColours(ArrayBytes(exact), Frame(0)));
  SafeArrayDestroy(shorts);
  SafeArrayDestroy(small);
  SafeArrayDestroy(exact);
}

TEST(ReadVideoScripted, RuntimeFailuresAndShortSamplesGiveNoFrameWithoutFailing) {
  struct Case {
    const char* what;
    void (*spoil)(ScriptedSample&);
  } cases[] = {
      {"sample failure", [](ScriptedSample& x) { x.result = E_FAIL; }},
      {"end of stream in the middle", [](ScriptedSample& x) { x.result = NS_E_NO_MORE_SAMPLES; }},
      {"buffer failure", [](ScriptedSample& x) { x.bufferResult = E_UNEXPECTED; }},
      {"buffer shorter than a frame", [](ScriptedSample& x) { x.bytes.resize(x.bytes.size() - 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto file = ScriptedVideoFile(kW, kH, 3, 400000, 400000);
    // Only the middle sample of three is spoiled, so the first read shows that the file opens and
    // reads normally up to there. The shortened buffer holds 79 of the 80 bytes that four rows of
    // 20 need.
    c.spoil(file->streams[0].samples[1]);
    ScriptedSetup s(file);
    ASSERT_EQ(s.Open(), S_OK);
    EXPECT_EQ(Read(s.object.Get()).size(), 4u * kW * kH);
    // Read itself expects S_OK, so this checks both that no frame comes and that the call does not
    // report the failure.
    EXPECT_TRUE(Read(s.object.Get()).empty());
  }
}

TEST(ReadVideoScripted, OddWidthGivesGaplessArraysOfTheFrame) {
  // Each width pads its 24-bit rows: 3 bytes to 4, 15 to 16, 21 to 24 and 966 to 968. A reader
  // that carried the padding over would give the wrong size or shifted rows.
  for (LONG w : {1, 5, 7, 322}) {
    SCOPED_TRACE(w);
    ScriptedSetup s(ScriptedVideoFile(w, 3, 2, 400000, 400000));
    ASSERT_EQ(s.Open(), S_OK);
    std::vector<BYTE> got = Read(s.object.Get());
    ASSERT_EQ(got.size(), 4u * w * 3);
    EXPECT_TRUE(SameColours(got, Frame(0, w, 3)));
  }
}

}  // namespace
}  // namespace kolvat::test
