// Portable fixed-point 4:2:0 conversion and the dispatch to the vector kernel.
#include "imaging/yuv_fixed.h"

#include <algorithm>

#include "imaging/cpu_features.h"
#include "imaging/yuv_fixed_row.h"

namespace kolvat {

// Converts planar 4:2:0 pictures to 32-bit pixels row by row, picture rows 4 and 5 both reading
// chroma row 2, or passes the whole picture to a vector kernel chosen by CPU features.
void I420ToBgrxFixedC(const PlanarYuv420& src, std::uint8_t* dst, std::ptrdiff_t dstStride, int width, int height,
                      const FixedYuvCoefficients& k) {
  for (int r = 0; r < height; ++r, dst += dstStride)
    FixedYuvRowC(src.y + r * src.yStride, src.u + (r / 2) * src.uStride, src.v + (r / 2) * src.vStride, dst, 0, width,
                 k);
}

void I420ToBgrxFixed(const PlanarYuv420& src, std::uint8_t* dst, std::ptrdiff_t dstStride, int width, int height,
                     const FixedYuvCoefficients& k) {
  if (width <= 0 || height <= 0) return;
  // Tested from the most specialised set down, since a CPU with VBMI normally passes the later
  // tests too.
  if (CpuHasAvx512Vbmi()) return I420ToBgrxFixedAvx512Vbmi(src, dst, dstStride, width, height, k);
  if (CpuHasAvx512Bw()) return I420ToBgrxFixedAvx512(src, dst, dstStride, width, height, k);
  (CpuHasAvx2() ? I420ToBgrxFixedAvx2 : I420ToBgrxFixedC)(src, dst, dstStride, width, height, k);
}

}  // namespace kolvat
