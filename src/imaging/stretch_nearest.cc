// NearestRowKernel: every destination pixel copies the source pixel its
// fixed-point position falls in, edge runs copying the edge pixels.
#include <cstring>

#include "imaging/stretch.h"

namespace kolvat {
namespace {

void Fill(std::uint8_t* d, int count, std::uint32_t v) {
  for (int k = 0; k < count; ++k) Store32(d + 4 * k, v);
}

void DrawRow(std::uint8_t* d, const std::uint8_t* s, int width, const AxisPlan& x) {
  Fill(d, x.lead, Load32(s));
  d += 4 * std::ptrdiff_t{x.lead};
  std::uint64_t pos = static_cast<std::uint64_t>(x.posFixed);
  const std::uint64_t step = static_cast<std::uint64_t>(x.stepFixed);
  int k = 0;
  for (; k + 4 <= x.middle; k += 4) {
    const std::uint32_t a = Load32(s + 4 * (pos >> 32));
    const std::uint32_t b = Load32(s + 4 * ((pos + step) >> 32));
    const std::uint32_t c = Load32(s + 4 * ((pos + 2 * step) >> 32));
    const std::uint32_t e = Load32(s + 4 * ((pos + 3 * step) >> 32));
    Store32(d + 4 * k, a);
    Store32(d + 4 * k + 4, b);
    Store32(d + 4 * k + 8, c);
    Store32(d + 4 * k + 12, e);
    pos += 4 * step;
  }
  for (; k < x.middle; ++k, pos += step) Store32(d + 4 * k, Load32(s + 4 * (pos >> 32)));
  d += 4 * std::ptrdiff_t{x.middle};
  Fill(d, x.trail, Load32(s + 4 * std::ptrdiff_t{width - 1}));
}

}  // namespace

void NearestRowKernel(std::uint8_t* dst, std::ptrdiff_t dstDown, int rows, const BandSource& src,
                      const AxisPlan& x) {
  const std::size_t rowBytes = 4 * std::size_t(x.dstCount);
  std::uint64_t pos = static_cast<std::uint64_t>(src.posFixed);
  std::int64_t lastRow = -1;
  const std::uint8_t* lastDst = nullptr;
  for (int r = 0; r < rows; ++r, dst += dstDown, pos += static_cast<std::uint64_t>(src.stepFixed)) {
    const std::int64_t j = static_cast<std::int64_t>(pos) >> 32;
    // A row that samples the same source row as the one above it is that row again.
    if (j == lastRow) {
      std::memcpy(dst, lastDst, rowBytes);
    } else {
      DrawRow(dst, src.top + src.down * j, src.width, x);
      lastRow = j;
    }
    lastDst = dst;
  }
}

}  // namespace kolvat
