#include "platform/wmf/wmv3/rate_control.h"

#include <algorithm>
#include <cmath>

namespace kolvat::wmv3 {

void RateControl::Open(int bitsPerSecond, double framesPerSecond, int bufferMilliseconds,
                       int fixedQuantizer) {
  rate = bitsPerSecond;
  fixedQ = std::clamp(fixedQuantizer, 1, 31);
  lastQ = fixedQ;
  fullness = 0;
  if (rate <= 0) return;
  perFrame = rate / std::max(framesPerSecond, 0.001);
  bufferBits = std::max(rate * std::max(bufferMilliseconds, 100) / 1000.0, 4 * perFrame);
  // Starting guesses, in bits x quantiser per picture, corrected after the
  // first picture of each type.
  intraComplexity = perFrame * 6 * 8;
  interComplexity = perFrame * 8;
  lastQ = 8;
}

int RateControl::NextQuantizer(bool intra) const {
  if (rate <= 0) return fixedQ;
  // Aim at the steady share, corrected so that the buffer drains (or fills)
  // over about a second.
  const double ratio = std::max(intraComplexity / std::max(interComplexity, 1.0), 1.0);
  double target = perFrame * (intra ? std::min(ratio, 8.0) * 0.6 : 1.0);
  const double framesToSettle = std::max(rate / perFrame, 4.0);
  target -= fullness / framesToSettle;
  // Never past what the buffer can hold.
  target = std::min(target, std::max(bufferBits * 0.5 - fullness, perFrame * 0.25));
  target = std::max(target, perFrame * 0.1);
  const double complexity = intra ? intraComplexity : interComplexity;
  int q = int(std::lround(complexity / target));
  // Small steps between pictures keep the quality even.
  if (!intra) q = std::clamp(q, lastQ - 2, lastQ + 3);
  return std::clamp(q, 1, 31);
}

void RateControl::Update(bool intra, long long bits, int q) {
  lastQ = q;
  if (rate <= 0) return;
  const double c = double(bits) * q;
  double& estimate = intra ? intraComplexity : interComplexity;
  estimate = estimate <= 0 ? c : 0.5 * estimate + 0.5 * c;
  fullness += double(bits) - perFrame;
  // A buffer that runs empty does not store the unused rate.
  fullness = std::max(fullness, -bufferBits * 0.5);
}

long long RateControl::Headroom() const {
  if (rate <= 0) return -1;
  return (long long)(bufferBits * 0.5 - fullness + perFrame);
}

}  // namespace kolvat::wmv3
