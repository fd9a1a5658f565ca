#include "mediafile/frame_timing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "mediafile/array_clock.h"
#include "mediafile/time_math.h"

namespace kolvat {

LONG FramesBeforeEnd(double fr, std::uint64_t lastEndMs) {
  if (!(fr > 0) || lastEndMs <= static_cast<std::uint64_t>(kFrameTimeSlackMs)) return 0;
  // Frame starts as reading computes them.
  const ArrayClock clock(fr, fr, ArrayClock::Rule::Object);
  auto shown = [&](LONG c) {
    return static_cast<std::uint64_t>(clock.FileFrameStartMs(c)) + kFrameTimeSlackMs < lastEndMs;
  };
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
