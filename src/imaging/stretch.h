#pragma once
// Resampling of 32-bit images: the per-axis plan and the two row kernels.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace kolvat {

// One axis of a stretch: the destination range drawn and, in 32.32 fixed
// point, where its pixels sample the source. The range splits into `lead`
// pixels before the first source pixel, `middle` pixels inside and `trail`
// pixels at or after the last one.
struct AxisPlan {
  std::int64_t stepFixed = 0;
  std::int64_t posFixed = 0;  // position of the first middle pixel
  std::int32_t dstStart = 0;
  std::int32_t dstCount = 0;
  std::int32_t lead = 0;
  std::int32_t middle = 0;
  std::int32_t trail = 0;
};

// ceil(numerator / denominator) for a positive denominator, kept within [0, limit].
std::int32_t CeilDivClamp(std::int64_t numerator, std::int64_t denominator, std::int32_t limit);

// Plans one axis; empty when nothing is to be drawn along it, or when the
// source cannot be sampled (no source pixels, a zero, negative or vanishing
// step, positions beyond the fixed-point range).
std::optional<AxisPlan> PlanAxis(double dstPos, double dstLength, double srcPos, double srcLength,
                                 std::int32_t dstExtent, std::int32_t srcExtent);

// The source rows one band of destination rows reads.
struct BandSource {
  const std::uint8_t* top = nullptr;  // pixel 0 of picture row 0 (the top row)
  std::ptrdiff_t down = 0;            // bytes from a picture row to the row below it
  std::int32_t width = 0;             // source pixels per row
  std::int64_t posFixed = 0;          // vertical position of the band's first row
  std::int64_t stepFixed = 0;         // per destination row
  bool edge = false;                  // an edge band: one source row, no vertical blend
};

// A 32-bit pixel at any alignment, as the kernels read and write them.
inline std::uint32_t Load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

// Both kernels draw `rows` destination rows starting at `dst` (the pixel at the
// horizontal plan's dstStart) and stepping `dstDown` bytes per row.
void NearestRowKernel(std::uint8_t* dst, std::ptrdiff_t dstDown, int rows, const BandSource& src,
                      const AxisPlan& x);
void BilinearRowKernel(std::uint8_t* dst, std::ptrdiff_t dstDown, int rows, const BandSource& src,
                       const AxisPlan& x);

}  // namespace kolvat
