// StretchNearest and StretchBilinear: axis planning and the three bands.
#include "imaging/stretch.h"

#include <algorithm>
#include <cmath>

#include "imaging/dib_image.h"

namespace kolvat {
namespace {

// Scales a rectangle of one 32-bit image into another. Stretch has PlanAxis clip each axis and
// turn it into fixed-point sampling positions, then passes the horizontal plan whole to a row
// kernel and walks the vertical plan itself as three bands. The nearest and bilinear entry points
// differ only in kernel and sampling bias.
constexpr double kFixedOne = 4294967296.0;  // 2^32
// Positions and steps stay well inside the 32-bit pixel range so that no
// fixed-point sum of the plan can overflow.
constexpr double kMaxPixels = 1073741824.0;  // 2^30

using RowKernel = void (*)(std::uint8_t*, std::ptrdiff_t, int, const BandSource&, const AxisPlan&);

// Every check comes before the first write, so false means the destination is untouched; a
// rectangle clipped away entirely also returns false.
bool Stretch(DibImage& dst, int dstX, int dstY, int dstWidth, int dstHeight, const DibImage& src,
             double srcX, double srcY, double srcWidth, double srcHeight, double bias, RowKernel kernel) {
  if (dst.bitsPerPixel != 32 || src.bitsPerPixel != 32) return false;
  const auto xPlan = PlanAxis(dstX, dstWidth, srcX + bias, srcWidth, dst.width, src.width);
  if (!xPlan) return false;
  const auto yPlan = PlanAxis(dstY, dstHeight, srcY + bias, srcHeight, dst.height, src.height);
  if (!yPlan) return false;

  BandSource band;
  band.top = src.PixelAddress(0, 0);
  // The picture row below lies one stride lower in memory, hence the negation.
  band.down = -std::ptrdiff_t{src.stride};
  band.width = src.width;
  std::uint8_t* row = dst.PixelAddress(xPlan->dstStart, yPlan->dstStart);
  const std::ptrdiff_t dstDown = -std::ptrdiff_t{dst.stride};

  // Moves `row` on after drawing, so the bands must be drawn top to bottom.
  auto draw = [&](int rows) {
    if (rows > 0) kernel(row, dstDown, rows, band, *xPlan);
    row += dstDown * rows;
  };
  band.edge = true;
  band.posFixed = 0;
  band.stepFixed = 0;
  draw(yPlan->lead);
  band.edge = false;
  band.posFixed = yPlan->posFixed;
  band.stepFixed = yPlan->stepFixed;
  draw(yPlan->middle);
  // The last source row has no row below to blend with, so these rows repeat it with a zero step.
  band.edge = true;
  band.posFixed = std::int64_t{src.height - 1} << 32;
  band.stepFixed = 0;
  draw(yPlan->trail);
  return true;
}

}  // namespace

std::int32_t CeilDivClamp(std::int64_t numerator, std::int64_t denominator, std::int32_t limit) {
  if (denominator == 0) return 0;  // no plan passes one; never divide by it
  // The 128-bit sum cannot overflow. 7 / 3 gives (7 + 2) / 3 = 3; numerators of zero or less end
  // at 0.
  const __int128 q = (static_cast<__int128>(numerator) + denominator - 1) / denominator;
  if (q < 0) return 0;
  if (q > limit) return limit;
  return static_cast<std::int32_t>(q);
}

std::optional<AxisPlan> PlanAxis(double D, double L, double S, double M, std::int32_t dstExtent,
                                 std::int32_t srcExtent) {
  // A negative length covers the same span without mirroring: D = 10, L = -4 becomes D = 6, L = 4.
  if (L < 0) {
    D += L;
    L = -L;
  }
  if (!(L != 0)) return std::nullopt;
  // Without source pixels there is nothing to sample; a mirrored source is not supported.
  if (srcExtent <= 0 || srcExtent >= kMaxPixels) return std::nullopt;
  const double step = M / L;
  // The negated tests also reject NaN, and the lower bound keeps stepFixed at least 1.
  if (!(step * kFixedOne >= 1.0) || !(step < kMaxPixels)) return std::nullopt;
  // Maps pixel centres. With D = 0, L = 4, S = 0.5, M = 2, the positions are 0.25, 0.75, 1.25 and
  // 1.75.
  D -= 0.5;
  S -= 0.5;

  AxisPlan plan;
  std::int64_t start = static_cast<std::int64_t>(std::ceil(D));
  std::int64_t count = static_cast<std::int64_t>(std::ceil(D + L) - D);
  if (start < 0) {
    count += start;
    start = 0;
  }
  if (start + count > dstExtent) count = std::int64_t{dstExtent} - start;
  if (count <= 0) return std::nullopt;
  plan.dstStart = static_cast<std::int32_t>(start);
  plan.dstCount = static_cast<std::int32_t>(count);

  // Advances past pixels clipped on the left, so clipping does not shift the picture.
  S = S + (static_cast<double>(start) - D) * step;
  if (!(std::fabs(S) < kMaxPixels)) return std::nullopt;
  plan.stepFixed = static_cast<std::int64_t>(step * kFixedOne);
  const std::int64_t p0 = static_cast<std::int64_t>(S * kFixedOne);

  // Counts positions below zero: from -0.25 with step 0.5, one pixel.
  plan.lead = CeilDivClamp(-p0, plan.stepFixed, plan.dstCount);
  plan.trail = plan.dstCount -
               CeilDivClamp((std::int64_t{srcExtent} - 1) * (std::int64_t{1} << 32) - p0,
                            plan.stepFixed, plan.dstCount);
  // Cannot be negative, because the count of positions below the last source pixel is at least
  // `lead`.
  plan.middle = plan.dstCount - plan.lead - plan.trail;
  // Only meaningful with a middle run; computed without overflow either way.
  plan.posFixed = static_cast<std::int64_t>(static_cast<std::uint64_t>(p0) +
                                            static_cast<std::uint64_t>(plan.lead) *
                                                static_cast<std::uint64_t>(plan.stepFixed));
  return plan;
}

bool DibImage::StretchNearest(int dstX, int dstY, int dstWidth, int dstHeight, const DibImage& src,
                              double srcX, double srcY, double srcWidth, double srcHeight) {
  // The bias cancels the half pixel PlanAxis subtracts from S.
  return Stretch(*this, dstX, dstY, dstWidth, dstHeight, src, srcX, srcY, srcWidth, srcHeight, 0.5,
                 NearestRowKernel);
}

bool DibImage::StretchBilinear(int dstX, int dstY, int dstWidth, int dstHeight, const DibImage& src,
                               double srcX, double srcY, double srcWidth, double srcHeight) {
  // 0.03125 is half of a sixteenth, so cutting the fraction to four bits rounds to the nearest
  // weight.
  return Stretch(*this, dstX, dstY, dstWidth, dstHeight, src, srcX, srcY, srcWidth, srcHeight,
                 0.03125, BilinearRowKernel);
}

}  // namespace kolvat
