#pragma once
// Row converters between 16-bit (5-5-5), 24-bit and 32-bit pixels. Each one
// converts `width` pixels per row for `height` rows and then advances each
// pointer by its own stride.
#include <array>
#include <cstdint>

namespace kolvat {

using RowConverter = void (*)(std::uint8_t* dst, int dstStride, const std::uint8_t* src,
                              int srcStride, int width, int height);

// Indexed by (destination bytes per pixel - 2) * 3 + (source bytes per pixel - 2).
extern const std::array<RowConverter, 9> ConversionTable;

// 5-5-5 rules shared by every 16-bit path.
constexpr std::uint16_t Pack555(unsigned blue, unsigned green, unsigned red) {
  return static_cast<std::uint16_t>(((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3));
}
constexpr std::uint16_t Pack565(unsigned blue, unsigned green, unsigned red) {
  return static_cast<std::uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
}

// The portable kernels; also the reference for the vector ones.
void Convert16To16(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height);
void Convert24To16(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height);
void Convert32To16(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height);
void Convert16To24(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height);
void Convert24To24(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height);
void Convert32To24C(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height);
void Convert16To32(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height);
void Convert24To32C(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height);
void Convert32To32(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height);

// AVX2 kernels (call only when CpuHasAvx2()).
void Convert24To32Avx2(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height);
void Convert32To24Avx2(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height);

// Dispatching entries of the table: the AVX2 kernel where the processor has it.
void Convert24To32(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height);
void Convert32To24(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height);

}  // namespace kolvat
