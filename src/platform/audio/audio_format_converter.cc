// The audio format converter over libswresample: interleaved 16-bit in and
// out, one resampler kept across calls so that blocks join seamlessly.
#include "platform/audio/audio_format_converter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <vector>

#include "platform/memory/codec_memory.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

namespace kolvat {

namespace {

constexpr LONG kMaxRate = 1000000;
constexpr LONG kMaxChannels = 8;

struct SwrFree {
  void operator()(SwrContext* p) const { swr_free(&p); }
};

bool ValidFormat(LONG rate, LONG channels) {
  return rate > 0 && rate <= kMaxRate && channels > 0 && channels <= kMaxChannels;
}

std::unique_ptr<SwrContext, SwrFree> MakeResampler(LONG inRate, LONG inChannels, LONG outRate, LONG outChannels) {
  AVChannelLayout in{}, out{};
  av_channel_layout_default(&in, inChannels);
  av_channel_layout_default(&out, outChannels);
  SwrContext* s = nullptr;
  const int ret =
      swr_alloc_set_opts2(&s, &out, AV_SAMPLE_FMT_S16, outRate, &in, AV_SAMPLE_FMT_S16, inRate, 0, nullptr);
  av_channel_layout_uninit(&in);
  av_channel_layout_uninit(&out);
  std::unique_ptr<SwrContext, SwrFree> swr(s);
  if (ret < 0 || !s || swr_init(s) < 0) swr.reset();
  return swr;
}

// The output frames a resampler of this set-up holds back once its filter
// has filled: what an input ending on a whole filter period (a whole number
// of output frames in time) leaves inside it. It is a property of the rates
// and the filter, not of how the input is cut, and is measured on a
// resampler of the same set-up fed silence until two period ends agree;
// before the filter fills they cannot (nothing comes out while the time
// grows). The count is exact, with no rounding of a delay in time.
HRESULT MeasureSteadyDelay(LONG inRate, LONG inChannels, LONG outRate, LONG outChannels, int64_t* delay) {
  std::unique_ptr<SwrContext, SwrFree> probe = MakeResampler(inRate, inChannels, outRate, outChannels);
  if (!probe) return E_FAIL;
  const int64_t common = std::gcd<int64_t, int64_t>(inRate, outRate);
  const int64_t periodIn = inRate / common, periodOut = outRate / common;
  // A step of whole periods, long enough that small periods do not take a
  // call each.
  const int64_t periods = std::max<int64_t>(1, 1024 / periodIn);
  const int64_t stepIn = periods * periodIn, stepOut = periods * periodOut;
  // Frames of silence per call: at most 4,096, and few enough that a call
  // makes no more than about 65,536 frames however far the rate goes up.
  const int chunk = static_cast<int>(std::clamp<int64_t>(int64_t{65536} * inRate / outRate, 1, 4096));
  std::vector<std::int16_t> silence(static_cast<std::size_t>(chunk) * inChannels, 0);
  std::vector<std::int16_t> sink;
  // The longest filter libswresample builds is a few million taps.
  constexpr int64_t kMaxFrames = int64_t{1} << 25;
  int64_t fed = 0, made = 0, last = -1;
  while (fed < kMaxFrames) {
    for (int64_t left = stepIn; left > 0;) {
      const int n = static_cast<int>(std::min<int64_t>(left, chunk));
      const int room = std::max(swr_get_out_samples(probe.get(), n), 0);
      sink.resize(static_cast<std::size_t>(room) * outChannels + 1);
      const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(silence.data())};
      uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(sink.data())};
      const int got = swr_convert(probe.get(), dst, room, src, n);
      if (got < 0) return E_FAIL;
      made += got;
      left -= n;
    }
    fed += stepIn;
    const int64_t held = fed / stepIn * stepOut - made;
    if (held == last) {
      *delay = std::max<int64_t>(held, 0);
      return S_OK;
    }
    last = held;
  }
  return E_FAIL;
}

class AudioFormatConverter final : public ComImpl<IAudioFormatConverter> {
 public:
  HRESULT SetInputFormat(LONG frequency, LONG channels, LONG bitsPerSample) override {
    if (!ValidFormat(frequency, channels) || bitsPerSample != 16) return E_INVALIDARG;
    inRate = frequency;
    inChannels = channels;
    resampler.reset();
    delayKnown = false;
    return S_OK;
  }

  HRESULT SetOutputFormat(LONG frequency, LONG channels) override {
    if (!ValidFormat(frequency, channels)) return E_INVALIDARG;
    outRate = frequency;
    outChannels = channels;
    resampler.reset();
    delayKnown = false;
    return S_OK;
  }

  HRESULT Prepare(LONG, LONG* result) override {
    if (result) *result = 0;
    if (!inRate || !outRate) return E_UNEXPECTED;
    resampler.reset();
    if (!delayKnown) {
      if (FAILED(MeasureSteadyDelay(inRate, inChannels, outRate, outChannels, &filterDelay))) return E_FAIL;
      delayKnown = true;
    }
    std::unique_ptr<SwrContext, SwrFree> swr = MakeResampler(inRate, inChannels, outRate, outChannels);
    if (!swr) return E_FAIL;
    resampler = std::move(swr);
    inTotal = 0;
    outTotal = 0;
    // The filter's delay, as silence ahead of the first samples: the same
    // whatever the first call's length, so the converted stream is one
    // function of the input stream however it is cut into calls.
    pending.assign(static_cast<std::size_t>(filterDelay) * outChannels, 0);
    return S_OK;
  }

  HRESULT Convert(SAFEARRAY** input, SAFEARRAY** output) override {
    if (!input || !output) return E_POINTER;
    *output = nullptr;
    SAFEARRAY* in = *input;
    VARTYPE vt = 0;
    if (!SafeArrayIsValid(in) || SafeArrayGetDim(in) != 1 || FAILED(SafeArrayGetVartype(in, &vt)) || vt != VT_I2)
      return E_INVALIDARG;
    if (!resampler) {
      HRESULT hr = Prepare(1, nullptr);
      if (FAILED(hr)) return hr;
    }
    const std::size_t inFrames = SafeArrayElementCount(in) / static_cast<std::size_t>(inChannels);
    // An array this call could not hand out is refused before the resampler
    // takes anything.
    const int64_t most = av_rescale_rnd(inTotal + static_cast<int64_t>(inFrames), outRate, inRate, AV_ROUND_UP) -
                         outTotal;
    if (most > static_cast<int64_t>(std::numeric_limits<ULONG>::max() / static_cast<ULONG>(outChannels)))
      return E_OUTOFMEMORY;
    if (inFrames) {
      void* data = nullptr;
      if (FAILED(SafeArrayAccessData(in, &data))) return E_INVALIDARG;
      const HRESULT hr = Feed(static_cast<const std::int16_t*>(data), inFrames);
      SafeArrayUnaccessData(in);
      if (FAILED(hr)) return hr;
    }

    // Everything the resampler gives goes to `pending`; each call hands out
    // as many frames as bring the total output to the total input's length
    // in time (fewer while the filter still holds them), so that no drift
    // builds up over many calls.
    const int64_t wantTotal = av_rescale_rnd(inTotal, outRate, inRate, AV_ROUND_NEAR_INF);
    const std::size_t want = static_cast<std::size_t>(std::max<int64_t>(wantTotal - outTotal, 0));
    const std::size_t take = std::min(want, pending.size() / outChannels);
    SAFEARRAY* out = SafeArrayCreateVector(VT_I2, 0, static_cast<ULONG>(take * outChannels));
    if (!out) return Restart(E_OUTOFMEMORY);
    if (take) {
      void* data = nullptr;
      SafeArrayAccessData(out, &data);
      std::memcpy(data, pending.data(), take * outChannels * sizeof(std::int16_t));
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(take * outChannels));
      SafeArrayUnaccessData(out);
    }
    outTotal += static_cast<int64_t>(take);
    *output = out;
    return S_OK;
  }

 private:
  // Runs `frames` input frames through the resampler into `pending`, in
  // slices that keep each call's output (and the scratch memory) near a
  // million frames whatever the rates; the sound does not depend on the cut.
  HRESULT Feed(const std::int16_t* samples, std::size_t frames) {
    const auto slice = static_cast<std::size_t>(
        std::clamp<int64_t>((int64_t{1} << 20) * inRate / outRate, 1, int64_t{1} << 20));
    while (frames) {
      const int n = static_cast<int>(std::min(frames, slice));
      // The resampler writes at most `room` frames, into codec memory (a
      // guard page follows it in the checked builds), then they join the rest.
      const int room = std::max(swr_get_out_samples(resampler.get(), n), 0);
      const std::size_t roomBytes = static_cast<std::size_t>(room) * outChannels * sizeof(std::int16_t);
      uint8_t* scratch = scratchBuffer.Room(roomBytes);
      if (!scratch) return Restart(E_OUTOFMEMORY);
      const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(samples)};
      uint8_t* dst[1] = {scratch};
      const int made = swr_convert(resampler.get(), dst, room, src, n);
      if (made < 0) return Restart(E_FAIL);
      const auto* out = reinterpret_cast<const std::int16_t*>(scratch);
      try {
        pending.insert(pending.end(), out, out + static_cast<std::size_t>(made) * outChannels);
      } catch (const std::bad_alloc&) {
        return Restart(E_OUTOFMEMORY);
      }
      inTotal += n;
      samples += static_cast<std::size_t>(n) * inChannels;
      frames -= static_cast<std::size_t>(n);
    }
    return S_OK;
  }

  // A failure once the resampler has taken input: what it holds no longer
  // matches what was handed out, so the next Convert starts a new stream.
  HRESULT Restart(HRESULT failure) {
    resampler.reset();
    return failure;
  }

  LONG inRate = 0, inChannels = 0, outRate = 0, outChannels = 0;
  std::unique_ptr<SwrContext, SwrFree> resampler;
  bool delayKnown = false;
  int64_t filterDelay = 0;  // output frames
  int64_t inTotal = 0, outTotal = 0;  // frames
  std::vector<std::int16_t> pending;
  CodecBuffer scratchBuffer;
};

}  // namespace

HRESULT CreateAudioFormatConverter(IAudioFormatConverter** converter) {
  if (!converter) return E_POINTER;
  *converter = MakeCom<AudioFormatConverter>().Detach();
  return S_OK;
}

}  // namespace kolvat
