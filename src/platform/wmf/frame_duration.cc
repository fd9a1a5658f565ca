#include "platform/wmf/frame_duration.h"

#include <cmath>
#include <cstdlib>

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

}  // namespace kolvat
