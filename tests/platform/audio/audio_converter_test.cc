// The audio format converter: formats, block joins, and output length.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/runtime.h"

namespace kolvat {
namespace {

// Returns a converter with both formats set and prepared, the state in which Convert can be
// called. The steps use EXPECT because a gtest ASSERT can't be used in a function that returns a
// value.
ComPtr<IAudioFormatConverter> MakeConverter(LONG inRate, LONG inCh, LONG outRate, LONG outCh) {
  ComPtr<IAudioFormatConverter> c;
  EXPECT_EQ(DefaultRuntime().CreateAudioFormatConverter(c.Put()), S_OK);
  EXPECT_EQ(c->SetInputFormat(inRate, inCh, 16), S_OK);
  EXPECT_EQ(c->SetOutputFormat(outRate, outCh), S_OK);
  LONG result = -1;
  EXPECT_EQ(c->Prepare(1, &result), S_OK);
  return c;
}

// Copies the samples into a new one-dimensional VT_I2 array that the caller must destroy.
SAFEARRAY* Samples(const std::vector<std::int16_t>& v) {
  SAFEARRAY* a = SafeArrayCreateVector(VT_I2, 0, static_cast<ULONG>(v.size()));
  void* data = nullptr;
  SafeArrayAccessData(a, &data);
  // The data pointer of an empty vector may be null, and memcpy must not be given a null pointer
  // even for zero bytes.
  if (!v.empty()) std::memcpy(data, v.data(), v.size() * 2);
  SafeArrayUnaccessData(a);
  return a;
}

// Copies the elements out, so the vector stays valid after the array is destroyed. The array still
// belongs to the caller.
std::vector<std::int16_t> Values(SAFEARRAY* a) {
  void* data = nullptr;
  SafeArrayAccessData(a, &data);
  const auto* p = static_cast<const std::int16_t*>(data);
  std::vector<std::int16_t> v(p, p + SafeArrayElementCount(a));
  SafeArrayUnaccessData(a);
  return v;
}

// Runs one block through the converter and frees both arrays. A null output array is read as no
// samples, so callers see an empty vector in that case.
std::vector<std::int16_t> Convert(IAudioFormatConverter* c, const std::vector<std::int16_t>& in) {
  SAFEARRAY* a = Samples(in);
  SAFEARRAY* out = nullptr;
  EXPECT_EQ(c->Convert(&a, &out), S_OK);
  std::vector<std::int16_t> v = out ? Values(out) : std::vector<std::int16_t>();
  SafeArrayDestroy(a);
  SafeArrayDestroy(out);
  return v;
}

// Makes interleaved samples with the same value in each channel of a frame, so 1000 stereo frames
// give 2000 values. The phase starts at zero on each call, so tones from separate calls don't join
// smoothly.
std::vector<std::int16_t> Tone(int frames, int channels, double rate, double hz) {
  std::vector<std::int16_t> v;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) v.push_back(static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * hz * i / rate)));
  return v;
}

TEST(AudioConverter, RefusesBadFormats) {
  ComPtr<IAudioFormatConverter> c;
  ASSERT_EQ(DefaultRuntime().CreateAudioFormatConverter(c.Put()), S_OK);
  LONG result = 0;
  EXPECT_TRUE(FAILED(c->Prepare(1, &result)));  // no formats yet
  // Each row breaks one rule: a zero or negative rate, a zero or negative channel count, or 8 bits
  // per sample.
  const LONG bad[][3] = {{0, 2, 16}, {-44100, 2, 16}, {44100, 0, 16}, {44100, -1, 16}, {44100, 2, 8}};
  for (const auto& f : bad) {
    SCOPED_TRACE(f[0] * 100 + f[1]);
    EXPECT_EQ(c->SetInputFormat(f[0], f[1], f[2]), E_INVALIDARG);
  }
  EXPECT_EQ(c->SetOutputFormat(0, 2), E_INVALIDARG);
  EXPECT_EQ(c->SetOutputFormat(22050, 0), E_INVALIDARG);
  EXPECT_EQ(c->SetOutputFormat(22050, -2), E_INVALIDARG);
}

TEST(AudioConverter, RefusesArraysOfOtherShapes) {
  ComPtr<IAudioFormatConverter> c = MakeConverter(44100, 2, 22050, 1);
  // Stays null through the four refused calls, which the last check relies on. A null address
  // gives E_POINTER, while the address of a null array gives E_INVALIDARG.
  SAFEARRAY* out = nullptr;
  EXPECT_EQ(c->Convert(nullptr, &out), E_POINTER);
  SAFEARRAY* wrongType = SafeArrayCreateVector(VT_I4, 0, 8);
  EXPECT_EQ(c->Convert(&wrongType, &out), E_INVALIDARG);
  SafeArrayDestroy(wrongType);
  // The element type is right here and 4 x 2 makes eight samples, so the number of dimensions is
  // the sole reason to refuse.
  SAFEARRAYBOUND bounds[2] = {{4, 0}, {2, 0}};
  SAFEARRAY* twoDims = SafeArrayCreate(VT_I2, 2, bounds);
  EXPECT_EQ(c->Convert(&twoDims, &out), E_INVALIDARG);
  SafeArrayDestroy(twoDims);
  SAFEARRAY* none = nullptr;
  EXPECT_EQ(c->Convert(&none, &out), E_INVALIDARG);
  EXPECT_EQ(out, nullptr);
}

TEST(AudioConverter, SameFormatPassesSamplesThrough) {
  ComPtr<IAudioFormatConverter> c = MakeConverter(44100, 2, 44100, 2);
  const auto in = Tone(1000, 2, 44100, 440);
  EXPECT_EQ(Convert(c.Get(), in), in);
  EXPECT_TRUE(Convert(c.Get(), {}).empty());
}

TEST(AudioConverter, OutputLengthTracksInputTime) {
  struct Case {
    LONG inRate, inCh, outRate, outCh;
  };
  // The cases cover halving and doubling the rate, the uneven ratio 44100 to 48000, and a sixfold
  // reduction, with channel changes in two of them.
  for (const Case& k : {Case{44100, 2, 22050, 1}, Case{22050, 1, 44100, 2}, Case{44100, 2, 48000, 2},
                        Case{48000, 1, 8000, 1}}) {
    SCOPED_TRACE(k.inRate * 10 + k.inCh);
    ComPtr<IAudioFormatConverter> c = MakeConverter(k.inRate, k.inCh, k.outRate, k.outCh);
    long long inFrames = 0, outFrames = 0;
    for (int block = 0; block < 200; ++block) {
      // Runs from 300 to 999 frames: block 0 has 300, block 1 has 337 and block 19 has 303. The
      // totals are compared after every block, so rounding must not add up over the 200 calls.
      const int n = 300 + (block * 37) % 700;  // uneven block sizes
      const auto out = Convert(c.Get(), Tone(n, k.inCh, k.inRate, 440));
      ASSERT_EQ(out.size() % k.outCh, 0u);
      inFrames += n;
      outFrames += static_cast<long long>(out.size()) / k.outCh;
      // Each call covers its own input's time, within a frame of rounding.
      EXPECT_NEAR(static_cast<double>(outFrames), static_cast<double>(inFrames) * k.outRate / k.inRate, 1.0);
    }
  }
}

TEST(AudioConverter, BlocksJoinAsOneStream) {
  // Converted in blocks of any size, a tone comes out exactly as it does in
  // one piece: the resampler's state runs across calls, and its delay is
  // the same whatever the first block, so no edge clicks or shifts.
  struct Case {
    LONG inRate, inCh, outRate, outCh;
  };
  // Block sizes in frames, used in rotation. The last list mixes tiny and large blocks, so the
  // state must carry over from a block of one frame to one of thousands.
  const std::vector<int> cuts[] = {{882}, {1}, {7, 4093, 1, 441, 10007}};
  for (const Case& k : {Case{44100, 2, 48000, 1}, Case{44100, 2, 11025, 2}, Case{8000, 1, 44100, 2},
                        Case{22050, 1, 48000, 2}}) {
    const auto tone = Tone(k.inRate / 2, k.inCh, k.inRate, 440);
    ComPtr<IAudioFormatConverter> whole = MakeConverter(k.inRate, k.inCh, k.outRate, k.outCh);
    const auto once = Convert(whole.Get(), tone);
    // Half a second goes in, so 48000 Hz output must hold about 24000 frames.
    ASSERT_NEAR(static_cast<double>(once.size()) / k.outCh, k.outRate / 2.0, 1.0);
    for (const std::vector<int>& cut : cuts) {
      SCOPED_TRACE(std::to_string(k.inRate) + " to " + std::to_string(k.outRate) + ", blocks of " +
                   std::to_string(cut[0]) + (cut.size() > 1 ? " and others" : ""));
      ComPtr<IAudioFormatConverter> parts = MakeConverter(k.inRate, k.inCh, k.outRate, k.outCh);
      std::vector<std::int16_t> joined;
      for (std::size_t at = 0, i = 0; at < tone.size(); ++i) {
        // Multiplying by the channel count keeps a block from splitting a frame. The index at
        // counts samples, not frames.
        const std::size_t n = static_cast<std::size_t>(cut[i % cut.size()]) * k.inCh;
        std::vector<std::int16_t> block(tone.begin() + at, tone.begin() + std::min(at + n, tone.size()));
        const auto out = Convert(parts.Get(), block);
        joined.insert(joined.end(), out.begin(), out.end());
        // Advances by what was really taken. The last block may be cut short: 4000 mono samples
        // with the mixed list give blocks of 7 and then 3993, not 4093.
        at += block.size();
      }
      EXPECT_EQ(joined, once);
    }
    // And the tone has steps of its own, so a click or a shift would show.
    int step = 0;
    // Finds the largest jump between neighbouring samples. At 48000 Hz a 440 Hz tone of amplitude
    // 12000 moves by up to about 690 per frame, well over the limit of 100.
    for (std::size_t i = 100; i < once.size(); ++i) step = std::max(step, std::abs(once[i] - once[i - 1]));
    EXPECT_GT(step, 100);
  }
}

TEST(AudioConverter, MonoToStereoCopiesTheChannel) {
  ComPtr<IAudioFormatConverter> c = MakeConverter(22050, 1, 22050, 2);
  const auto out = Convert(c.Get(), Tone(500, 1, 22050, 300));
  ASSERT_EQ(out.size(), 1000u);
  for (std::size_t i = 0; i < out.size(); i += 2) EXPECT_EQ(out[i], out[i + 1]);
}

}  // namespace
}  // namespace kolvat
