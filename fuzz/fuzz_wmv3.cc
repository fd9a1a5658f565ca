// The WMV3 encoder with random settings and pictures: sizes (odd ones too),
// rates, buffer windows, key-frame spacings, quantisers, forced key frames
// and contents from flat to noise, each plane in a buffer of exactly its
// size so that any read outside a picture lands outside a buffer. Every
// frame must come out non-empty and start with the picture it claims to be.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/wmf/wmv3/encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  kolvat::wmv3::EncoderSettings s;
  s.width = in.ConsumeIntegralInRange<int>(-1, 80);
  s.height = in.ConsumeIntegralInRange<int>(-1, 64);
  s.framesPerSecond = in.ConsumeFloatingPointInRange<double>(-1.0, 120.0);
  s.bitsPerSecond = in.ConsumeBool() ? 0 : in.ConsumeIntegralInRange<int>(-1, 4000000);
  s.bufferMilliseconds = in.ConsumeIntegralInRange<int>(0, 10000);
  s.keyFrameSpacing = in.ConsumeIntegralInRange<int>(0, 40);
  s.quantizer = in.ConsumeIntegralInRange<int>(0, 32);
  s.sceneCuts = in.ConsumeBool();
  kolvat::wmv3::Encoder encoder;
  if (!encoder.Open(s)) return 0;
  const int cw = (s.width + 1) / 2, ch = (s.height + 1) / 2;
  const int frames = in.ConsumeIntegralInRange<int>(1, 12);
  for (int n = 0; n < frames; ++n) {
    const int kind = in.ConsumeIntegralInRange<int>(0, 3);
    const int stride = s.width + in.ConsumeIntegralInRange<int>(0, 3);
    const int cstride = cw + in.ConsumeIntegralInRange<int>(0, 3);
    std::vector<std::uint8_t> y(std::size_t(stride) * (s.height - 1) + s.width);
    std::vector<std::uint8_t> u(std::size_t(cstride) * (ch - 1) + cw), v(u.size());
    const std::uint8_t base = in.ConsumeIntegral<std::uint8_t>();
    unsigned seed = in.ConsumeIntegral<unsigned>();
    for (auto* plane : {&y, &u, &v}) {
      for (std::size_t i = 0; i < plane->size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        switch (kind) {
          case 0: (*plane)[i] = base; break;
          case 1: (*plane)[i] = std::uint8_t(seed >> 16); break;
          case 2: (*plane)[i] = std::uint8_t(base + i * 3 + n * 5); break;
          default: (*plane)[i] = (seed >> 20) & 1 ? 255 : 0; break;
        }
      }
    }
    const auto out = encoder.Encode(y.data(), stride, u.data(), cstride, v.data(), cstride, in.ConsumeBool());
    if (out.data.empty()) std::abort();
    // The picture type bit follows the 2-bit frame count.
    if (bool((out.data[0] >> 5) & 1) == out.keyFrame) std::abort();
  }
  return 0;
}
