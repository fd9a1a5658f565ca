// The audio format converter over libswresample: interleaved 16-bit in and
// out, one resampler kept across calls so that blocks join seamlessly.
#include "platform/audio/audio_format_converter.h"

#include <algorithm>
#include <cstring>
#include <memory>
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

class AudioFormatConverter final : public ComImpl<IAudioFormatConverter> {
 public:
  HRESULT SetInputFormat(LONG frequency, LONG channels, LONG bitsPerSample) override {
    if (!ValidFormat(frequency, channels) || bitsPerSample != 16) return E_INVALIDARG;
    inRate = frequency;
    inChannels = channels;
    resampler.reset();
    return S_OK;
  }

  HRESULT SetOutputFormat(LONG frequency, LONG channels) override {
    if (!ValidFormat(frequency, channels)) return E_INVALIDARG;
    outRate = frequency;
    outChannels = channels;
    resampler.reset();
    return S_OK;
  }

  HRESULT Prepare(LONG, LONG* result) override {
    if (result) *result = 0;
    if (!inRate || !outRate) return E_UNEXPECTED;
    AVChannelLayout in{}, out{};
    av_channel_layout_default(&in, inChannels);
    av_channel_layout_default(&out, outChannels);
    SwrContext* s = nullptr;
    int ret = swr_alloc_set_opts2(&s, &out, AV_SAMPLE_FMT_S16, outRate, &in, AV_SAMPLE_FMT_S16, inRate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (ret < 0 || !s) return E_OUTOFMEMORY;
    std::unique_ptr<SwrContext, SwrFree> swr(s);
    if (swr_init(s) < 0) return E_FAIL;
    resampler = std::move(swr);
    inTotal = 0;
    outTotal = 0;
    primed = false;
    pending.clear();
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

    // Everything the resampler gives goes to `pending`; each call hands out
    // exactly as many frames as bring the total output to the total input's
    // length in time, so that no drift builds up over many calls.
    inTotal += static_cast<int64_t>(inFrames);
    const int64_t wantTotal = av_rescale_rnd(inTotal, outRate, inRate, AV_ROUND_NEAR_INF);
    const std::size_t want = static_cast<std::size_t>(std::max<int64_t>(wantTotal - outTotal, 0));
    if (inFrames) {
      void* data = nullptr;
      if (FAILED(SafeArrayAccessData(in, &data))) return E_INVALIDARG;
      // The resampler writes at most `room` frames, into codec memory (a
      // guard page follows it in the checked builds), then they join the rest.
      const int room = std::max(swr_get_out_samples(resampler.get(), static_cast<int>(inFrames)), 0);
      const std::size_t roomBytes = static_cast<std::size_t>(room) * outChannels * sizeof(std::int16_t);
      uint8_t* scratch = scratchBuffer.Room(roomBytes);
      if (!scratch) {
        SafeArrayUnaccessData(in);
        inTotal -= static_cast<int64_t>(inFrames);
        return E_OUTOFMEMORY;
      }
      const uint8_t* src[1] = {static_cast<const uint8_t*>(data)};
      uint8_t* dst[1] = {scratch};
      const int made = swr_convert(resampler.get(), dst, room, src, static_cast<int>(inFrames));
      SafeArrayUnaccessData(in);
      if (made < 0) {
        inTotal -= static_cast<int64_t>(inFrames);
        return E_FAIL;
      }
      const auto* samples = reinterpret_cast<const std::int16_t*>(scratch);
      pending.insert(pending.end(), samples, samples + static_cast<std::size_t>(made) * outChannels);
    }

    if (!primed && inFrames) {
      // The resampler holds back its filter's delay; it is given once, as
      // silence ahead of the first samples, so that every later call has its
      // whole share at hand.
      primed = true;
      const int64_t delay = swr_get_delay(resampler.get(), outRate);
      pending.insert(pending.begin(), static_cast<std::size_t>(std::max<int64_t>(delay, 0)) * outChannels, 0);
    }
    const std::size_t take = std::min(want, pending.size() / outChannels);
    SAFEARRAY* out = SafeArrayCreateVector(VT_I2, 0, static_cast<ULONG>(take * outChannels));
    if (!out) return E_OUTOFMEMORY;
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
  LONG inRate = 0, inChannels = 0, outRate = 0, outChannels = 0;
  std::unique_ptr<SwrContext, SwrFree> resampler;
  bool primed = false;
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
