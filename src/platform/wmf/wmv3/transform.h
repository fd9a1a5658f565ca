#pragma once
// The 8x8 transform pair. The inverse is the codec's integer transform, bit
// for bit what a decoder computes; the forward one only has to come close
// to its inverse, so it is done in floating point.
#include <cstdint>

namespace kolvat::wmv3 {

// Raster-order 8x8 blocks. Forward: samples (any sign) to coefficients on
// the scale the inverse expects.
void ForwardTransform8x8(const std::int16_t in[64], float out[64]);
// In place: dequantised coefficients to residual samples.
void InverseTransform8x8(std::int16_t block[64]);

}  // namespace kolvat::wmv3
