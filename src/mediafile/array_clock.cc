#include "mediafile/array_clock.h"

#include <algorithm>
#include <array>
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

// Whether rate num/den has a duration within one unit of `units`:
// |units - 10^7 den / num| < 1.
bool DurationFits(double units, std::int64_t num, std::int64_t den) {
  return std::fabs(units * static_cast<double>(num) - 1e7 * static_cast<double>(den)) < static_cast<double>(num);
}

// The usual rate whose duration lies within one unit of `units`: whole
// rates first, then the television rates, then the half rates.
FrameRate NominalRate(double units) {
  for (std::int64_t n = 1; n <= 1000; ++n)
    if (DurationFits(units, n, 1)) return {n, 1};
  for (std::int64_t n = 1; n <= 240; ++n)
    if (DurationFits(units, n * 1000, 1001)) return Reduced(n * 1000, 1001);
  for (std::int64_t n = 1; n < 480; n += 2)
    if (DurationFits(units, n, 2)) return {n, 2};
  return {};
}

}  // namespace

FrameRate RateOfFrameDuration(std::int64_t duration) {
  if (duration <= 0) return {};
  duration = std::min(duration, kMaxDuration);
  const FrameRate nominal = NominalRate(static_cast<double>(duration));
  return nominal.Valid() ? nominal : Reduced(kUnitsPerSecond, duration);
}

FrameRate RateOfValue(double fps) {
  if (!(fps > 0) || !std::isfinite(fps)) return {};
  if (fps >= kMaxRate) return {static_cast<std::int64_t>(kMaxRate), 1};
  // A rate that came from a stored duration, or a multiple of one, or a
  // usual rate written short (29.97): its duration is within a unit of the
  // usual rate's.
  const double units = 1e7 / fps;
  if (units >= 1e13) return RateOfFrameDuration(kMaxDuration);
  if (const FrameRate nominal = NominalRate(units); nominal.Valid()) return nominal;
  // The object reports a file's rate as 10^7 / duration.
  if (units >= 1 && std::fabs(units - std::round(units)) < 1e-5)
    return Reduced(kUnitsPerSecond, static_cast<std::int64_t>(std::llround(units)));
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

namespace {

// The last frame of rate r whose start (ms, as time(k) gives it) is at or
// before ms: estimated in long double, then set right on the starts.
template <class Time>
std::int64_t FrameAtTime(FrameRate r, double ms, Time time) {
  if (!r.Valid() || !(ms > 0)) return 0;
  const long double estimate = static_cast<long double>(ms) * r.num / (1000.0L * r.den);
  std::int64_t k = estimate >= static_cast<long double>(kMaxPosition) ? kMaxPosition
                                                                      : static_cast<std::int64_t>(estimate);
  while (k > 0 && time(k) > ms) --k;
  while (k < kMaxPosition && time(k + 1) <= ms) ++k;
  return k;
}

}  // namespace

std::int64_t ArrayClock::FileFrameAtTime(double ms) const {
  return FrameAtTime(file_, ms, [&](std::int64_t k) { return FileFrameTime(k); });
}

std::int64_t ArrayClock::ArrayFrameAtTime(double ms) const {
  return FrameAtTime(array_, ms, [&](std::int64_t k) { return ArrayFrameTime(k); });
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

template <class Each>
std::int64_t ArrayClock::Walk(std::int64_t c, std::int64_t o, std::int64_t count, std::int64_t readable,
                              std::int64_t until, Each&& each) const {
  bool held = ArrayFaster() && o > 0;
  for (; o < until && c < count; ++o) {
    const Step step = ObjectStep(c, o, held, count);
    if (!step.repeat && step.shown >= readable) break;  // a read past the last frame gives nothing
    each(o, c, step.shown);
    c = step.next;
    held = ArrayFaster();
  }
  return o;
}

namespace {

std::int64_t SaturatedEnd(std::int64_t first, std::int64_t n) { return n > kInt64Max - first ? kInt64Max : first + n; }

// Periods longer than this many frames are walked: a jump would save little.
constexpr Wide kMaxPeriodFrames = Wide{1} << 24;

Wide Gcd(Wide a, Wide b) {
  while (b != 0) {
    const Wide t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// Frame k of rate r starts at floor(k x 1000 den / num) ms: after `frames`
// frames the starts repeat, `ms` later.
void GridPeriod(FrameRate r, Wide* frames, Wide* ms) {
  const Wide g = Gcd(r.num, Wide{1000} * r.den);
  *frames = r.num / g;
  *ms = Wide{1000} * r.den / g;
}

// The last position whose frame start is below the 32-bit top, where the
// starts are held (and at most the positions the clock holds).
std::int64_t LastUnheld(FrameRate r) {
  const Wide last = (Wide{kLongMax} * r.num - 1) / (Wide{1000} * r.den);
  return static_cast<std::int64_t>(std::min<Wide>(last, kMaxPosition));
}

}  // namespace

bool ArrayClock::StepOn(Position* at, std::int64_t count, std::int64_t readable) const {
  if (at->c >= count) return false;
  const Step step = ObjectStep(at->c, at->o, ArrayFaster() && at->o > 0, count);
  if (!step.repeat && step.shown >= readable) return false;  // a read past the last frame gives nothing
  at->c = step.next;
  ++at->o;
  return true;
}

ArrayClock::Position ArrayClock::Advance(Position at, std::int64_t count, std::int64_t readable,
                                         std::int64_t until) const {
  if (!Valid()) return at;
  // Both grids repeat after the lcm of their periods in ms.
  Wide fileGrid = 0, fileMs = 0, arrayGrid = 0, arrayMs = 0;
  GridPeriod(file_, &fileGrid, &fileMs);
  GridPeriod(array_, &arrayGrid, &arrayMs);
  const Wide ms = fileMs / Gcd(fileMs, arrayMs) * arrayMs;
  const Wide wideFile = fileGrid * (ms / fileMs), wideArray = arrayGrid * (ms / arrayMs);
  const bool periodic = wideFile <= kMaxPeriodFrames && wideArray <= kMaxPeriodFrames;
  const auto periodFile = static_cast<std::int64_t>(periodic ? wideFile : 0);
  const auto periodArray = static_cast<std::int64_t>(periodic ? wideArray : 0);
  const std::int64_t limit = std::min(count, readable);
  const std::int64_t lastFile = LastUnheld(file_), lastArray = LastUnheld(array_);
  // Where the last periods walked began, oldest first: the walk may repeat
  // only after a few periods (the slower array's skipping alternates).
  std::array<Position, 16> began;
  std::size_t walked = 0;
  while (at.o < until) {
    if (at.o > 0 && FileFrameEndMs(at.c) == kLongMax && ArrayFrameEndMs(at.o) == kLongMax) {
      // Every frame from here ends at the top: one file frame each.
      const std::int64_t n = std::max<std::int64_t>(0, std::min(until - at.o, limit - at.c));
      at.c += n;
      at.o += n;
      return at;
    }
    if (!periodic || at.o == 0 || until - at.o <= periodArray) {
      if (!StepOn(&at, count, readable)) return at;
      walked = 0;
      continue;
    }
    // One period walked. If the last j periods moved the file by j periods
    // too, every run of j periods after them is the same walk shifted, as
    // long as none reaches the end of the read or the held milliseconds.
    if (walked == began.size()) {
      std::copy(began.begin() + 1, began.end(), began.begin());
      --walked;
    }
    began[walked++] = at;
    for (std::int64_t i = 0; i < periodArray; ++i)
      if (!StepOn(&at, count, readable)) return at;
    for (std::size_t j = 1; j <= walked; ++j) {
      const Position& from = began[walked - j];
      const auto files = static_cast<std::int64_t>(j) * periodFile, arrays = static_cast<std::int64_t>(j) * periodArray;
      if (at.c - from.c != files) continue;
      std::int64_t m = (until - at.o) / arrays;
      m = std::min(m, (limit - 1 - at.c) / files);
      m = std::min(m, (lastFile - 1 - at.c) / files);
      m = std::min(m, (lastArray - at.o) / arrays);
      if (m > 0) {
        at.c += m * files;
        at.o += m * arrays;
        walked = 0;
      }
      break;
    }
  }
  return at;
}

std::vector<std::int64_t> ArrayClock::Plan(std::int64_t count, std::int64_t readable, std::int64_t first,
                                           std::int64_t n) const {
  std::vector<std::int64_t> shown;
  if (!Valid() || n <= 0 || first < 0) return shown;
  const std::int64_t last = SaturatedEnd(first, n);
  if (rule_ == Rule::OnScreen) {
    const std::int64_t end = std::min(last, ArrayFrameAt(std::min(count, readable)));
    if (end > first) shown.reserve(static_cast<std::size_t>(end - first));
    for (std::int64_t k = first; k < end; ++k) shown.push_back(OnScreen(k));
    return shown;
  }
  const Position at = Advance({}, count, readable, first);
  if (at.o < first) return shown;  // the read ends before
  Walk(at.c, at.o, count, readable, last,
       [&](std::int64_t, std::int64_t, std::int64_t frame) { shown.push_back(frame); });
  return shown;
}

std::vector<std::int64_t> ArrayClock::PlanFrom(std::int64_t c, std::int64_t first, std::int64_t count,
                                               std::int64_t readable, std::int64_t n) const {
  if (rule_ == Rule::OnScreen || first <= 0) return Plan(count, readable, first, n);
  std::vector<std::int64_t> shown;
  if (!Valid() || n <= 0 || c < 0) return shown;
  Walk(c, first, count, readable, SaturatedEnd(first, n),
       [&](std::int64_t, std::int64_t, std::int64_t frame) { shown.push_back(frame); });
  return shown;
}

std::int64_t ArrayClock::PlanLength(std::int64_t count, std::int64_t readable) const {
  if (!Valid()) return 0;
  if (rule_ == Rule::OnScreen) return ArrayFrameAt(std::min(count, readable));
  return Advance({}, count, readable, kInt64Max).o;
}

std::vector<std::int64_t> ArrayClock::Checkpoints(std::int64_t count, std::int64_t readable,
                                                  std::int64_t every) const {
  std::vector<std::int64_t> at;
  if (!Valid() || every <= 0) return at;
  if (rule_ == Rule::OnScreen) {
    const std::int64_t n = PlanLength(count, readable);
    for (std::int64_t o = 0; o < n; o += every) at.push_back(OnScreen(o));
    return at;
  }
  const std::int64_t n = PlanLength(count, readable);
  Position p;
  for (std::int64_t o = 0; o < n; o = SaturatedEnd(o, every)) {
    p = Advance(p, count, readable, o);
    at.push_back(p.c);
  }
  return at;
}

}  // namespace kolvat
