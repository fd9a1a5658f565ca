#pragma once
// 4:2:0 planar YUV to 32-bit pixels in 16-bit fixed point: each term is the
// high half of a signed 16 x 16 product of a scaled sample and a coefficient,
// and the terms are summed with signed saturation. These are the rules of the
// fast unscaled converters that decoders' pictures usually pass through, so a
// caller that knows such a converter's coefficients can reproduce its bytes.
#include <cstddef>
#include <cstdint>

namespace kolvat {

struct FixedYuvCoefficients {
  std::int16_t yOffset = 0;   // subtracted from 8 x Y (wrapping)
  std::int16_t uvOffset = 0;  // subtracted from 8 x U and 8 x V (saturating)
  std::int16_t yCoeff = 0;    // luma term: high half of (8Y - yOffset) x yCoeff
  std::int16_t ubCoeff = 0;   // blue from U
  std::int16_t ugCoeff = 0;   // green from U
  std::int16_t vgCoeff = 0;   // green from V
  std::int16_t vrCoeff = 0;   // red from V
};

// One planar picture, rows top to bottom; chroma row r / 2 serves picture row r
// and chroma column x / 2 picture column x.
struct PlanarYuv420 {
  const std::uint8_t* y = nullptr;
  std::ptrdiff_t yStride = 0;
  const std::uint8_t* u = nullptr;
  std::ptrdiff_t uStride = 0;
  const std::uint8_t* v = nullptr;
  std::ptrdiff_t vStride = 0;
};

// Picture row r goes to dst + r * dstStride (a negative stride from the last
// stored row writes a bottom-up image). Each pixel is blue, green, red, 0.
// Reads and writes nothing outside the width x height pixels.
void I420ToBgrxFixedC(const PlanarYuv420& src, std::uint8_t* dst, std::ptrdiff_t dstStride, int width, int height,
                      const FixedYuvCoefficients& k);
void I420ToBgrxFixedAvx2(const PlanarYuv420& src, std::uint8_t* dst, std::ptrdiff_t dstStride, int width, int height,
                         const FixedYuvCoefficients& k);
void I420ToBgrxFixedAvx512(const PlanarYuv420& src, std::uint8_t* dst, std::ptrdiff_t dstStride, int width, int height,
                           const FixedYuvCoefficients& k);
void I420ToBgrxFixedAvx512Vbmi(const PlanarYuv420& src, std::uint8_t* dst, std::ptrdiff_t dstStride, int width,
                               int height, const FixedYuvCoefficients& k);
void I420ToBgrxFixed(const PlanarYuv420& src, std::uint8_t* dst, std::ptrdiff_t dstStride, int width, int height,
                     const FixedYuvCoefficients& k);

}  // namespace kolvat
