#pragma once
// The conversions between milliseconds, frames and sample frames: truncation
// toward zero into 32 bits, and the rounding multiply-divide of the platform.
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/com/types.h"

namespace kolvat {

inline constexpr LONG kLongMax = std::numeric_limits<LONG>::max();
inline constexpr LONG kLongMin = std::numeric_limits<LONG>::min();

// trunc(v) as a 32-bit integer; values beyond the range are held at its ends
// and NaN gives 0, so that no conversion is undefined.
inline LONG TruncToLong(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return kLongMax;
  if (v <= -2147483648.0) return kLongMin;
  return static_cast<LONG>(v);
}

// trunc(v) for the frame and time arithmetic of reading and positioning: a
// value within a millionth (relative) below an integer counts as that
// integer. Rates stored as whole 100-ns frame durations (666,666 for 15 fps,
// 333,333 for 30) land a hair below the integers their products should give;
// truncating those would drop or skip a frame.
inline LONG TruncFrameTime(double v) {
  if (!(v > 0) || v >= 2147483647.0) return TruncToLong(v);
  const double up = std::ceil(v);
  return up - v <= up * 1.000001e-6 ? static_cast<LONG>(up) : static_cast<LONG>(v);
}

// a x b / c with a 64-bit intermediate, rounded to nearest, halves away from
// zero; -1 when c is 0 (as MulDiv does).
inline LONG MulDiv(LONG a, LONG b, LONG c) {
  if (c == 0) return -1;
  const std::int64_t n = std::int64_t{a} * b;
  const bool negative = (n < 0) != (c < 0);
  const std::uint64_t un = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  const std::uint64_t uc = c < 0 ? 0 - static_cast<std::uint64_t>(std::int64_t{c}) : static_cast<std::uint64_t>(c);
  const std::uint64_t q = (un + uc / 2) / uc;
  if (q > static_cast<std::uint64_t>(kLongMax)) return -1;
  return negative ? -static_cast<LONG>(q) : static_cast<LONG>(q);
}

// A 64-bit count held to the 32-bit range.
inline LONG ClampToLong(std::uint64_t v) { return v > static_cast<std::uint64_t>(kLongMax) ? kLongMax : static_cast<LONG>(v); }

}  // namespace kolvat
