#pragma once
// Motion compensation as a decoder does it for one-vector macroblocks at
// half-pel (bilinear) precision, and the encoder's motion search.
#include <cstddef>
#include <cstdint>

#include "platform/wmf/wmv3/plane.h"

namespace kolvat::wmv3 {

// Predicts the 16x16 luma and two 8x8 chroma blocks of macroblock (mbx, mby)
// from `ref` displaced by (mx, my) quarter-pels (even values). rnd is the
// picture's rounding control. Outputs are 16x16 and 8x8 raster blocks.
void PredictMacroblock(const Picture& ref, int mbx, int mby, int mx, int my, bool rnd,
                       std::uint8_t lumaOut[256], std::uint8_t cbOut[64], std::uint8_t crOut[64]);

// The luma part alone, for the motion search.
void PredictLuma(const Picture& ref, int mbx, int mby, int mx, int my, bool rnd, std::uint8_t out[256]);

// SAD of the 16x16 source block against the luma prediction at (mx, my),
// without storing the prediction. Exact when below `cutoff`; once the sum
// reaches it, some value at least `cutoff` (the search only keeps smaller).
int PredictionSad(const Picture& ref, int mbx, int mby, int mx, int my, bool rnd, const std::uint8_t* src,
                  std::ptrdiff_t srcStride, int cutoff);

// Sum of absolute differences of a 16x16 block against another with
// strides, with the same cutoff rule.
int Sad16(const std::uint8_t* a, std::ptrdiff_t aStride, const std::uint8_t* b,
          std::ptrdiff_t bStride, int cutoff);

// The plain versions of the two above, which the vector ones must match.
namespace reference {
int PredictionSad(const Picture& ref, int mbx, int mby, int mx, int my, bool rnd, const std::uint8_t* src,
                  std::ptrdiff_t srcStride, int cutoff);
int Sad16(const std::uint8_t* a, std::ptrdiff_t aStride, const std::uint8_t* b,
          std::ptrdiff_t bStride, int cutoff);
}  // namespace reference

}  // namespace kolvat::wmv3
