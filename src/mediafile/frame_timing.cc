#include "mediafile/frame_timing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "mediafile/array_clock.h"
#include "mediafile/time_math.h"

namespace kolvat {

namespace {

constexpr LONGLONG kMs = 10000;

// Frame durations of the usual rates: whole rates up to 120 frames per
// second, the television rates a thousandth below, and the half rates.
bool NearestCommonDuration(double measured, double tolerance, LONGLONG* duration) {
  double best = 0, bestDistance = tolerance;
  auto consider = [&](double fps) {
    const double d = 1e7 / fps;
    if (std::fabs(d - measured) <= bestDistance) {
      bestDistance = std::fabs(d - measured);
      best = d;
    }
  };
  for (int n = 1; n <= 120; ++n) consider(n);
  for (int n : {24, 30, 48, 60, 120}) consider(n * 1000.0 / 1001.0);
  for (double f : {7.5, 12.5, 2.5}) consider(f);
  if (best <= 0) return false;
  *duration = std::llround(best);
  return true;
}

}  // namespace

LONGLONG MeasureFrameDuration(const std::vector<QWORD>& times, LONGLONG reported) {
  std::vector<LONGLONG> gaps;
  for (std::size_t i = 1; i < times.size(); ++i)
    gaps.push_back(times[i] > times[i - 1] ? static_cast<LONGLONG>(times[i] - times[i - 1]) : 0);
  // Gaps within a millisecond of each other are one gap rounded two ways.
  auto near = [](LONGLONG a, LONGLONG b) { return std::llabs(a - b) <= kMs; };
  LONGLONG mode = 0;
  int modeCount = 0;
  for (LONGLONG g : gaps) {
    if (g <= 0) continue;
    int count = 0;
    for (LONGLONG h : gaps) count += h > 0 && near(g, h);
    if (count > modeCount || (count == modeCount && g < mode)) {
      mode = g;
      modeCount = count;
    }
  }
  if (modeCount == 0) return reported > 0 ? reported : 0;

  // The longest run of neighbouring gaps like the mode: its span over its
  // length is the duration, to within a millisecond over that length.
  std::size_t bestStart = 0, bestLength = 0;
  for (std::size_t i = 0; i < gaps.size();) {
    if (gaps[i] <= 0 || !near(gaps[i], mode)) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < gaps.size() && gaps[j] > 0 && near(gaps[j], mode)) ++j;
    if (j - i > bestLength) {
      bestStart = i;
      bestLength = j - i;
    }
    i = j;
  }
  const double span = static_cast<double>(times[bestStart + bestLength] - times[bestStart]);
  const double measured = span / static_cast<double>(bestLength);
  const double tolerance = static_cast<double>(kMs) / static_cast<double>(bestLength) + 1.0;
  if (reported > 0 && std::fabs(static_cast<double>(reported) - measured) <= tolerance) return reported;
  LONGLONG common = 0;
  if (NearestCommonDuration(measured, tolerance, &common)) return common;
  return std::llround(measured);
}

LONG FrameTimeSlackMs(FrameRate file) {
  // A frame lasts 1000 den / num ms.
  return file.Valid() && 1000 * static_cast<__int128>(file.den) >= 2 * static_cast<__int128>(file.num) ? 1 : 0;
}

LONG FramesBeforeEnd(double fr, std::uint64_t lastEndMs) {
  // Frame starts as reading computes them.
  const ArrayClock clock(fr, fr, ArrayClock::Rule::Object);
  if (!clock.Valid()) return 0;
  const auto slack = static_cast<std::uint64_t>(FrameTimeSlackMs(clock.FileRate()));
  auto shown = [&](LONG c) { return static_cast<std::uint64_t>(clock.FileFrameStartMs(c)) + slack < lastEndMs; };
  // Frame starts only grow with c, so the frames shown are those before the
  // first one not shown, found by halving the whole range: an end past the
  // 32-bit milliseconds where starts are held would leave a walk from any
  // estimate billions of steps to go.
  LONG first = 0, last = kLongMax;
  while (first < last) {
    const LONG middle = first + (last - first) / 2;
    if (shown(middle)) {
      first = middle + 1;
    } else {
      last = middle;
    }
  }
  return first;
}

}  // namespace kolvat
