#include "mediafile/array_clock.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "mediafile/time_math.h"

namespace kolvat {

namespace {

using Wide = __int128;

constexpr std::int64_t kUnitsPerSecond = 10000000;
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
// Positions and rates are held to these, which keeps every product below
// within 128 bits: no reader gets 2^40 frames into a file, and rates beyond
// a billion frames a second or a frame every 11 days mean nothing.
constexpr std::int64_t kMaxPosition = std::int64_t{1} << 40;
constexpr std::int64_t kMaxDuration = 10000000000000;  // 10^13 units
constexpr double kMaxRate = 1e9;

std::int64_t Held(std::int64_t position) { return std::clamp<std::int64_t>(position, 0, kMaxPosition); }

FrameRate Reduced(std::int64_t num, std::int64_t den) {
  if (num <= 0 || den <= 0) return {};
  const std::int64_t g = std::gcd(num, den);
  return {num / g, den / g};
}

std::int64_t ToInt64(Wide v) { return v > kInt64Max ? kInt64Max : static_cast<std::int64_t>(v); }

// floor(a x b / c) for a >= 0 and b, c > 0, without overflow on the way.
std::int64_t FloorMulDiv(std::int64_t a, Wide b, Wide c) { return ToInt64(Wide{Held(a)} * b / c); }

// Whether rate num/den has a duration within one unit of `duration`:
// |duration - 10^7 den / num| < 1.
bool DurationFits(std::int64_t duration, std::int64_t num, std::int64_t den) {
  const Wide gap = Wide{duration} * num - Wide{kUnitsPerSecond} * den;
  return (gap < 0 ? -gap : gap) < num;
}

}  // namespace

FrameRate RateOfFrameDuration(std::int64_t duration) {
  if (duration <= 0) return {};
  duration = std::min(duration, kMaxDuration);
  for (std::int64_t n = 1; n <= 1000; ++n)
    if (DurationFits(duration, n, 1)) return {n, 1};
  for (std::int64_t n = 1; n <= 240; ++n)
    if (DurationFits(duration, n * 1000, 1001)) return Reduced(n * 1000, 1001);
  for (std::int64_t n = 1; n < 480; n += 2)
    if (DurationFits(duration, n, 2)) return {n, 2};
  return Reduced(kUnitsPerSecond, duration);
}

FrameRate RateOfValue(double fps) {
  if (!(fps > 0) || !std::isfinite(fps)) return {};
  if (fps >= kMaxRate) return {static_cast<std::int64_t>(kMaxRate), 1};
  // The object reports a file's rate as 10^7 / duration: that comes back as
  // the duration to within the double's rounding.
  const double units = 1e7 / fps;
  if (units >= 1 && (units >= 1e13 || std::fabs(units - std::round(units)) < 1e-5))
    return RateOfFrameDuration(units >= 1e13 ? kMaxDuration : static_cast<std::int64_t>(std::llround(units)));
  // Otherwise the simplest fraction close enough (continued fractions).
  std::int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
  double x = fps;
  for (int i = 0; i < 64; ++i) {
    const double a = std::floor(x);
    if (a > kMaxRate) break;
    const auto ai = static_cast<std::int64_t>(a);
    const std::int64_t p2 = ai * p1 + p0, q2 = ai * q1 + q0;
    if (q2 > 1000000 || p2 > static_cast<std::int64_t>(kMaxRate)) break;
    p0 = p1;
    q0 = q1;
    p1 = p2;
    q1 = q2;
    const double value = static_cast<double>(p1) / static_cast<double>(q1);
    if (std::fabs(value - fps) <= fps * 1e-12 || x == a) break;
    x = 1.0 / (x - a);
  }
  if (q1 == 0 || p1 == 0) return {};
  return Reduced(p1, q1);
}

bool ArrayClock::ArrayFaster() const {
  return Wide{array_.num} * file_.den > Wide{file_.num} * array_.den;
}

LONG ArrayClock::FileFrameStartMs(std::int64_t c) const {
  if (!file_.Valid() || c <= 0) return 0;
  return ClampToLong(static_cast<std::uint64_t>(FloorMulDiv(c, Wide{1000} * file_.den, file_.num)));
}

LONG ArrayClock::ArrayFrameStartMs(std::int64_t o) const {
  if (!array_.Valid() || o <= 0) return 0;
  return ClampToLong(static_cast<std::uint64_t>(FloorMulDiv(o, Wide{1000} * array_.den, array_.num)));
}

double ArrayClock::FileFrameTime(std::int64_t c) const {
  return file_.Valid() ? static_cast<double>(c) * 1000.0 * static_cast<double>(file_.den) /
                             static_cast<double>(file_.num)
                       : 0.0;
}

double ArrayClock::ArrayFrameTime(std::int64_t o) const {
  return array_.Valid() ? static_cast<double>(o) * 1000.0 * static_cast<double>(array_.den) /
                              static_cast<double>(array_.num)
                        : 0.0;
}

LONG ArrayClock::FileFrameAtMs(LONG t) const {
  if (!file_.Valid() || t <= 0) return 0;
  return ClampToLong(static_cast<std::uint64_t>(FloorMulDiv(t, file_.num, Wide{1000} * file_.den)));
}

std::int64_t ArrayClock::OnScreen(std::int64_t o) const {
  if (!Valid() || o <= 0) return 0;
  // o x (fn / fd) / (an / ad) = o x fn x ad / (fd x an)
  return ToInt64(Wide{Held(o)} * file_.num * array_.den / (Wide{file_.den} * array_.num));
}

std::int64_t ArrayClock::ArrayFrameAt(std::int64_t c) const {
  if (!Valid() || c <= 0) return 0;
  const Wide num = Wide{Held(c)} * array_.num * file_.den, den = Wide{array_.den} * file_.num;
  return ToInt64(rule_ == Rule::OnScreen ? (num + den - 1) / den : num / den);
}

ArrayClock::Step ArrayClock::ObjectStep(std::int64_t c, std::int64_t o, bool held, std::int64_t count) const {
  Step step;
  step.from = c;
  const bool faster = ArrayFaster();
  if (SameRate() || o == 0 || (faster && !held)) {
    step.shown = c;
    step.next = c + 1;
    return step;
  }
  if (faster) {
    // Repeated until the next array frame ends no earlier than the next file frame.
    if (ArrayFrameEndMs(o) < FileFrameEndMs(c)) {
      step.repeat = true;
      step.shown = c - 1;
      step.next = c;
    } else {
      step.shown = c;
      step.next = c + 1;
    }
    return step;
  }
  // Slower array: read on, skipping one frame after each read, until the
  // frame read ends no earlier than the array frame.
  const LONG arrayEnd = ArrayFrameEndMs(o);
  step.shown = c;
  while (c < count) {
    step.shown = c;
    const bool last = FileFrameEndMs(c) >= arrayEnd;
    c += 1;
    if (last) break;
    c += 1;
  }
  step.next = c;
  return step;
}

std::vector<std::int64_t> ArrayClock::Plan(std::int64_t count, std::int64_t readable, std::int64_t first,
                                           std::int64_t n) const {
  std::vector<std::int64_t> shown;
  if (!Valid() || n <= 0 || first < 0) return shown;
  const std::int64_t end = std::min(count, readable);
  if (rule_ == Rule::OnScreen) {
    const std::int64_t last = std::min(n > kInt64Max - first ? kInt64Max : first + n, ArrayFrameAt(end));
    if (last > first) shown.reserve(static_cast<std::size_t>(last - first));
    for (std::int64_t k = first; k < last; ++k) shown.push_back(OnScreen(k));
    return shown;
  }
  const std::int64_t last = n > kInt64Max - first ? kInt64Max : first + n;
  std::int64_t c = 0;
  bool held = false;
  for (std::int64_t o = 0; o < last && c < count; ++o) {
    const Step step = ObjectStep(c, o, held, count);
    if (!step.repeat && step.shown >= readable) break;  // a read past the last frame gives nothing
    if (o >= first) shown.push_back(step.shown);
    c = step.next;
    held = ArrayFaster();
  }
  return shown;
}

std::int64_t ArrayClock::PlanLength(std::int64_t count, std::int64_t readable) const {
  if (!Valid()) return 0;
  if (rule_ == Rule::OnScreen) return ArrayFrameAt(std::min(count, readable));
  std::int64_t c = 0, o = 0;
  bool held = false;
  while (c < count) {
    const Step step = ObjectStep(c, o, held, count);
    if (!step.repeat && step.shown >= readable) break;
    c = step.next;
    held = ArrayFaster();
    ++o;
  }
  return o;
}

}  // namespace kolvat
