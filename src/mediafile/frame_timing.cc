#include "mediafile/frame_timing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "mediafile/array_clock.h"
#include "mediafile/time_math.h"

namespace kolvat {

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
