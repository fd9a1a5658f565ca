#pragma once
// Pieces shared by the intra and inter picture coders.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kolvat::wmv3::detail {

constexpr int kLumaBorder = 32;
// Coding sets of the AC tables; which one a picture uses follows from its
// table index and quantiser.
constexpr int kHighMotIntra = 0, kHighMotInter = 1, kLowMotIntra = 2, kLowMotInter = 3,
              kMidRateIntra = 4, kMidRateInter = 5, kHighRateIntra = 6, kHighRateInter = 7;
constexpr int kQuantUniform = 3;

// DC predictor outside an intra picture: the DC of mid-grey at the step.
constexpr std::int16_t kEdgeDc[32] = {0,   1024, 512, 341, 256, 205, 171, 146, 128, 114, 102,
                                      93,  85,   79,  73,  68,  64,  60,  57,  54,  51,  49,
                                      47,  45,   43,  41,  39,  38,  37,  35,  34,  33};

inline int IntraSet(int table, int pq) {
  return table == 0 ? (pq <= 8 ? kHighRateIntra : kLowMotIntra)
                    : (table == 1 ? kHighMotIntra : kMidRateIntra);
}
inline int InterSet(int table, int pq) {
  return table == 0 ? (pq <= 8 ? kHighRateInter : kLowMotInter)
                    : (table == 1 ? kHighMotInter : kMidRateInter);
}


// The picture's quantiser step for AC levels (uniform quantiser, no half step).
struct Quantizer {
  int step;
  float inverse;
  float deadZone;
  int maxLevel;
  int Level(float coefficient) const {
    const float magnitude = std::fabs(coefficient) * inverse;
    int level = int(magnitude + 0.5f - deadZone);
    if (level <= 0) return 0;
    level = std::min(level, maxLevel);
    return coefficient < 0 ? -level : level;
  }
};

inline void LoadBlock(const std::uint8_t* src, std::ptrdiff_t stride, std::int16_t out[64], int bias) {
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) out[y * 8 + x] = std::int16_t(src[y * stride + x] - bias);
}

inline void StoreBlock(const std::int16_t in[64], std::uint8_t* dst, std::ptrdiff_t stride, int bias) {
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      dst[y * stride + x] = std::uint8_t(std::clamp(in[y * 8 + x] + bias, 0, 255));
}





inline void AddBlock(const std::int16_t in[64], const std::uint8_t* pred, std::ptrdiff_t predStride,
                     std::uint8_t* dst, std::ptrdiff_t stride) {
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      dst[y * stride + x] = std::uint8_t(std::clamp(in[y * 8 + x] + pred[y * predStride + x], 0, 255));
}

inline void CopyBlock(const std::uint8_t* src, std::ptrdiff_t srcStride, std::uint8_t* dst,
                      std::ptrdiff_t stride, int size) {
  for (int y = 0; y < size; ++y) std::memcpy(dst + y * stride, src + y * srcStride, std::size_t(size));
}

}  // namespace kolvat::wmv3::detail
