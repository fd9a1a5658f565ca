// BlitFromYuy2 and BlitFromI420, with the portable row kernels.
#include "imaging/yuv.h"

#include "imaging/cpu_features.h"
#include "imaging/dib_image.h"

namespace kolvat {
namespace {

// Converts YUY2 and I420 pictures to 16, 24 and 32-bit pixels through lookup tables, working from
// the bottom row of a rectangle upward. The two DibImage methods check the depth, clip, trim the
// rectangle to whole chroma groups and compute start addresses, then pick a row function by depth.
// The row templates look up the chroma terms once per group and add them to each pixel's luma
// term. The clamp table is indexed from kClampLow, so a sum must lie inside its span.
inline std::uint8_t Clamp(int sum) { return kYuvTerms.clamp[sum - YuvTerms::kClampLow]; }

// One output pixel in the destination's layout.
template <int Bytes>
inline void StorePixel(std::uint8_t* d, int y, int blueU, int greenUV, int red) {
  const int luma = kYuvTerms.luma[y];
  const std::uint8_t b = Clamp(luma + blueU), g = Clamp(luma - greenUV), r = Clamp(luma + red);
  if constexpr (Bytes == 2) {
    // Five bits per channel with red on top and bit 15 clear: pure red 255 becomes 31 << 10 =
    // 0x7C00, stored low byte first as 00 7C.
    const unsigned w = unsigned(r >> 3) << 10 | unsigned(g >> 3) << 5 | unsigned(b >> 3);
    d[0] = std::uint8_t(w);
    d[1] = std::uint8_t(w >> 8);
  } else {
    // With Bytes == 4 the fourth byte is not touched here; a caller that wants it zeroed does so
    // itself.
    d[0] = b;
    d[1] = g;
    d[2] = r;
  }
}

// Each four source bytes are Y0 U Y1 V and give two pixels sharing one U and V. An odd width would
// lose its last pixel to width / 2.
template <int Bytes>
void Yuy2Rows(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height) {
  for (int k = 0; k < height; ++k, dst += dstStride, src += srcStride) {
    const std::uint8_t* s = src;
    std::uint8_t* d = dst;
    for (int i = 0; i < width / 2; ++i, s += 4, d += 2 * Bytes) {
      const int u = s[1], v = s[3];
      const int blueU = kYuvTerms.blueU[u], greenUV = kYuvTerms.greenU[u] + kYuvTerms.greenV[v],
                red = kYuvTerms.redV[v];
      StorePixel<Bytes>(d, s[0], blueU, greenUV, red);
      StorePixel<Bytes>(d + Bytes, s[2], blueU, greenUV, red);
    }
  }
}

// Walks two luma rows against one chroma row, so each U, V pair colours a 2 x 2 block. An odd last
// row or column is not written.
template <int Bytes>
void I420Rows2(std::uint8_t* dst, int dstStride, const I420Rows& src, int width, int height) {
  const std::uint8_t* luma = src.luma;
  const std::uint8_t* u = src.u;
  const std::uint8_t* v = src.v;
  for (int p = 0; p < height / 2; ++p) {
    std::uint8_t* lower = dst;
    std::uint8_t* upper = dst + dstStride;
    const std::uint8_t* yLower = luma;
    const std::uint8_t* yUpper = luma + src.lumaStride;
    for (int i = 0; i < width / 2; ++i) {
      const int blueU = kYuvTerms.blueU[u[i]],
                greenUV = kYuvTerms.greenU[u[i]] + kYuvTerms.greenV[v[i]],
                red = kYuvTerms.redVI420[v[i]];
      StorePixel<Bytes>(lower + 2 * i * Bytes, yLower[2 * i], blueU, greenUV, red);
      StorePixel<Bytes>(lower + (2 * i + 1) * Bytes, yLower[2 * i + 1], blueU, greenUV, red);
      StorePixel<Bytes>(upper + 2 * i * Bytes, yUpper[2 * i], blueU, greenUV, red);
      StorePixel<Bytes>(upper + (2 * i + 1) * Bytes, yUpper[2 * i + 1], blueU, greenUV, red);
      if constexpr (Bytes == 4) {
        lower[8 * i + 3] = lower[8 * i + 7] = 0;
        upper[8 * i + 3] = upper[8 * i + 7] = 0;
      }
    }
    // Luma and destination move two rows per pair while chroma moves one.
    dst += 2 * dstStride;
    luma += 2 * src.lumaStride;
    u += src.chromaStride;
    v += src.chromaStride;
  }
}

bool IsYuvTargetDepth(int bpp) { return bpp == 16 || bpp == 24 || bpp == 32; }

}  // namespace

void Yuy2ToRgb16Rows(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height) {
  Yuy2Rows<2>(dst, dstStride, src, srcStride, width, height);
}
void Yuy2ToRgb24Rows(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height) {
  Yuy2Rows<3>(dst, dstStride, src, srcStride, width, height);
}
// Also finishes the columns left over by the AVX2 kernel, which calls it for one row at a time.
void Yuy2ToRgb32RowsC(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height) {
  Yuy2Rows<4>(dst, dstStride, src, srcStride, width, height);
}
// The CPU test must guard the AVX2 kernel, whose instructions fault on a processor without them.
void Yuy2ToRgb32Rows(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height) {
  (CpuHasAvx2() ? Yuy2ToRgb32RowsAvx2 : Yuy2ToRgb32RowsC)(dst, dstStride, src, srcStride, width, height);
}

void I420ToRgb16Rows(std::uint8_t* dst, int dstStride, const I420Rows& src, int width, int height) {
  I420Rows2<2>(dst, dstStride, src, width, height);
}
void I420ToRgb24Rows(std::uint8_t* dst, int dstStride, const I420Rows& src, int width, int height) {
  I420Rows2<3>(dst, dstStride, src, width, height);
}
void I420ToRgb32RowsC(std::uint8_t* dst, int dstStride, const I420Rows& src, int width, int height) {
  I420Rows2<4>(dst, dstStride, src, width, height);
}
void I420ToRgb32Rows(std::uint8_t* dst, int dstStride, const I420Rows& src, int width, int height) {
  (CpuHasAvx2() ? I420ToRgb32RowsAvx2 : I420ToRgb32RowsC)(dst, dstStride, src, width, height);
}

bool DibImage::BlitFromYuy2(int dx, int dy, const DibImage& src, int sx, int sy, int w, int h) {
  if (!IsYuvTargetDepth(bitsPerPixel)) return false;
  if (!ClipRects(dx, dy, src, sx, sy, w, h)) return false;
  // Output pixels come in pairs on even destination columns.
  if (dx % 2 != 0) {
    ++dx;
    --w;
  }
  // Pairs need an even width: dx = 3, w = 8 becomes dx = 4, w = 7, then w = 6.
  if (w % 2 != 0) --w;
  if (w <= 0) return false;
  // Taken after clipping and trimming, because the address depends on the final dx and h.
  std::uint8_t* d = PixelAddress(dx, dy + h - 1);
  // The source is stored top-down: its bottom row is the last one in memory.
  const std::uint8_t* s = src.bits + std::intptr_t{sy + h - 1} * src.stride + 2 * std::intptr_t{sx};
  switch (bitsPerPixel) {
    case 16: Yuy2ToRgb16Rows(d, stride, s, -src.stride, w, h); break;
    case 24: Yuy2ToRgb24Rows(d, stride, s, -src.stride, w, h); break;
    default: Yuy2ToRgb32Rows(d, stride, s, -src.stride, w, h); break;
  }
  return true;
}

bool DibImage::BlitFromI420(int dx, int dy, const DibImage& src, int sx, int sy, int w, int h) {
  if (!IsYuvTargetDepth(bitsPerPixel)) return false;
  if (!ClipRects(dx, dy, src, sx, sy, w, h)) return false;
  if (dx % 2 != 0) {
    ++dx;
    --w;
  }
  if (dy % 2 != 0) {
    ++dy;
    --h;
  }
  // Width drops to a multiple of 8 and height to a multiple of 2, so 30 x 7 becomes 24 x 6.
  w -= w % 8;
  h -= h % 2;
  if (w <= 0 || h <= 0) return false;
  // The planes lie back to back as Y, U, V with rows of exactly width bytes, so src.stride plays
  // no part. For 640 x 480, U starts at 307200 and V at 384000.
  const std::intptr_t lumaSize = std::intptr_t{src.width} * src.height;
  const int chromaPitch = src.width / 2;
  const int upperRow = sy + h - 2;  // upper source row of the bottom pair
  I420Rows rows;
  // Luma starts on the lower row of the pair: sy = 0, h = 4 gives upperRow 2, luma row 3 and
  // chroma row 1. The negative strides then climb the picture.
  rows.luma = src.bits + std::intptr_t{upperRow + 1} * src.width + sx;
  rows.lumaStride = -src.width;
  const std::intptr_t chroma = std::intptr_t{upperRow / 2} * chromaPitch + sx / 2;
  rows.u = src.bits + lumaSize + chroma;
  rows.v = src.bits + lumaSize + lumaSize / 4 + chroma;
  rows.chromaStride = -chromaPitch;
  std::uint8_t* d = PixelAddress(dx, dy + h - 1);
  switch (bitsPerPixel) {
    case 16: I420ToRgb16Rows(d, stride, rows, w, h); break;
    case 24: I420ToRgb24Rows(d, stride, rows, w, h); break;
    // Only 32 bits can arrive here, as the depth check has turned away the rest.
    default: I420ToRgb32Rows(d, stride, rows, w, h); break;
  }
  return true;
}

}  // namespace kolvat
