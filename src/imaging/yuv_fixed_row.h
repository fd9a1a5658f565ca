#pragma once
// The per-pixel rule of the fixed-point 4:2:0 conversion, shared by the
// portable kernel and the vector kernel's leftover columns.
#include <algorithm>
#include <cstdint>

#include "imaging/yuv_fixed.h"

namespace kolvat {

inline std::int16_t FixedMulHigh(int a, int b) { return static_cast<std::int16_t>((a * b) >> 16); }
inline int FixedAddSat(int a, int b) { return std::clamp(a + b, -32768, 32767); }

// Columns [first, width) of one picture row.
inline void FixedYuvRowC(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, std::uint8_t* dst,
                         int first, int width, const FixedYuvCoefficients& k) {
  for (int x = first; x < width; ++x) {
    const int luma = FixedMulHigh(static_cast<std::int16_t>((y[x] << 3) - k.yOffset), k.yCoeff);
    const int cu = FixedAddSat(u[x / 2] << 3, -k.uvOffset);
    const int cv = FixedAddSat(v[x / 2] << 3, -k.uvOffset);
    const int green = FixedAddSat(FixedMulHigh(cu, k.ugCoeff), FixedMulHigh(cv, k.vgCoeff));
    std::uint8_t* d = dst + 4 * x;
    d[0] = static_cast<std::uint8_t>(std::clamp(FixedAddSat(luma, FixedMulHigh(cu, k.ubCoeff)), 0, 255));
    d[1] = static_cast<std::uint8_t>(std::clamp(FixedAddSat(luma, green), 0, 255));
    d[2] = static_cast<std::uint8_t>(std::clamp(FixedAddSat(luma, FixedMulHigh(cv, k.vrCoeff)), 0, 255));
    d[3] = 0;
  }
}

}  // namespace kolvat
