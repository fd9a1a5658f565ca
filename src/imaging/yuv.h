#pragma once
// BT.601 studio-range YUV to RGB: the conversion terms and the row kernels.
#include <cstdint>

#include "imaging/yuv_terms.h"

namespace kolvat {


// Packed YUY2 rows to RGB. `src` is the first macropixel of the bottom source
// row of the rectangle, `dst` the first pixel of the bottom destination row;
// each advances by its own stride per row (a top-down source steps upward with
// a negative stride). `width` is even. The 32-bit kernels keep each pixel's
// fourth byte.
void Yuy2ToRgb16Rows(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height);
void Yuy2ToRgb24Rows(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height);
void Yuy2ToRgb32RowsC(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height);
void Yuy2ToRgb32RowsAvx2(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height);
void Yuy2ToRgb32Rows(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height);

// Planar I420 rows to RGB, two rows per chroma row. `dst` and `luma` address
// the lower row of the bottom pair; `dstStride` and `lumaStride` step one row
// up; `u` and `v` are the bottom pair's chroma rows and `chromaStride` steps
// one pair up. `height` is even. The 32-bit kernels write 0 as the fourth byte.
struct I420Rows {
  const std::uint8_t* luma;
  int lumaStride;
  const std::uint8_t* u;
  const std::uint8_t* v;
  int chromaStride;
};
void I420ToRgb16Rows(std::uint8_t* dst, int dstStride, const I420Rows& src, int width, int height);
void I420ToRgb24Rows(std::uint8_t* dst, int dstStride, const I420Rows& src, int width, int height);
void I420ToRgb32RowsC(std::uint8_t* dst, int dstStride, const I420Rows& src, int width, int height);
void I420ToRgb32RowsAvx2(std::uint8_t* dst, int dstStride, const I420Rows& src, int width, int height);
void I420ToRgb32Rows(std::uint8_t* dst, int dstStride, const I420Rows& src, int width, int height);

}  // namespace kolvat
