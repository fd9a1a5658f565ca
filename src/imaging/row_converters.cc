// Portable row converters and the table that Blit picks them from.
#include "imaging/row_converters.h"

#include <cstring>

#include "imaging/cpu_features.h"

namespace kolvat {
namespace {

// Converts pixel rectangles between depths row by row, keeping no state between calls. Same-depth
// converters hand whole rows to CopyRows, while depth changes run a small lambda per pixel through
// ForEachPixel, with Load16 and Store16 fixing 16-bit pixels as low byte first whatever the host
// order. ConversionTable gathers one converter per depth pair, and its 24-to-32 and 32-to-24
// entries choose their kernel at run time.
inline std::uint16_t Load16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
inline void Store16(std::uint8_t* p, std::uint16_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}

// Calls `pixel(dstPixel, srcPixel)` for every pixel of the rectangle.
template <int DstBytes, int SrcBytes, typename F>
inline void ForEachPixel(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride,
                         int width, int height, F pixel) {
  // A width or height of zero or less writes nothing.
  for (int y = 0; y < height; ++y) {
    std::uint8_t* d = dst;
    const std::uint8_t* s = src;
    for (int x = 0; x < width; ++x, d += DstBytes, s += SrcBytes) pixel(d, s);
    // Strides count bytes from row start to row start, so padding after the last pixel is neither
    // read nor written. A negative stride walks the rows backwards through memory.
    dst += dstStride;
    src += srcStride;
  }
}

inline void CopyRows(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride,
                     std::size_t rowBytes, int height) {
  // memmove lets a source row overlap its own destination row, but not an overlap that reaches
  // into rows still to be read.
  for (int y = 0; y < height; ++y, dst += dstStride, src += srcStride) std::memmove(dst, src, rowBytes);
}

}  // namespace

void Convert16To16(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height) {
  CopyRows(dst, dstStride, src, srcStride, std::size_t(width) * 2, height);
}

void Convert24To24(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height) {
  CopyRows(dst, dstStride, src, srcStride, std::size_t(width) * 3, height);
}

void Convert32To32(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height) {
  CopyRows(dst, dstStride, src, srcStride, std::size_t(width) * 4, height);
}

void Convert24To16(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height) {
  // Pack555 drops the low three bits of each channel: blue 255, green 128, red 8 become 31, 16 and
  // 1, packed as 0x061F and stored as bytes 1F 06.
  ForEachPixel<2, 3>(dst, dstStride, src, srcStride, width, height,
                     [](std::uint8_t* d, const std::uint8_t* s) { Store16(d, Pack555(s[0], s[1], s[2])); });
}

void Convert32To16(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height) {
  // The source step of 4 passes over the fourth byte, which never affects the result.
  ForEachPixel<2, 4>(dst, dstStride, src, srcStride, width, height,
                     [](std::uint8_t* d, const std::uint8_t* s) { Store16(d, Pack555(s[0], s[1], s[2])); });
}

void Convert16To24(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height) {
  ForEachPixel<3, 2>(dst, dstStride, src, srcStride, width, height, [](std::uint8_t* d, const std::uint8_t* s) {
    const unsigned w = Load16(s);
    // The low three bits stay zero, so 31 becomes 248, not 255. Packing again restores the same
    // fifteen colour bits; bit 15 is lost.
    d[0] = std::uint8_t((w & 31) << 3);
    d[1] = std::uint8_t(((w >> 5) & 31) << 3);
    d[2] = std::uint8_t(((w >> 10) & 31) << 3);
  });
}

void Convert16To32(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height) {
  ForEachPixel<4, 2>(dst, dstStride, src, srcStride, width, height, [](std::uint8_t* d, const std::uint8_t* s) {
    const unsigned w = Load16(s);
    d[0] = std::uint8_t((w & 31) << 3);
    d[1] = std::uint8_t(((w >> 5) & 31) << 3);
    d[2] = std::uint8_t(((w >> 10) & 31) << 3);
    d[3] = 0;
  });
}

void Convert32To24C(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height) {
  ForEachPixel<3, 4>(dst, dstStride, src, srcStride, width, height, [](std::uint8_t* d, const std::uint8_t* s) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
  });
}

// The fourth byte carries no colour; writing 0 matches the other conversions
// into 32 bits and keeps the output deterministic.
void Convert24To32C(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height) {
  ForEachPixel<4, 3>(dst, dstStride, src, srcStride, width, height, [](std::uint8_t* d, const std::uint8_t* s) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
    d[3] = 0;
  });
}

// The processor check runs on each call, so the table itself can stay constant. Both kernels must
// produce identical bytes.
void Convert24To32(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height) {
  (CpuHasAvx2() ? Convert24To32Avx2 : Convert24To32C)(dst, dstStride, src, srcStride, width, height);
}

void Convert32To24(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height) {
  (CpuHasAvx2() ? Convert32To24Avx2 : Convert32To24C)(dst, dstStride, src, srcStride, width, height);
}

// Entry order is the lookup rule: 24-bit source to 32-bit destination gives (4 - 2) * 3 + (3 - 2)
// = 7, Convert24To32.
const std::array<RowConverter, 9> ConversionTable = {
    Convert16To16, Convert24To16, Convert32To16,  //
    Convert16To24, Convert24To24, Convert32To24,  //
    Convert16To32, Convert24To32, Convert32To32,
};

}  // namespace kolvat
