#pragma once
// The frame duration of a video stream that declares none, measured on the
// presentation times of its first samples.
#include <vector>

#include "platform/com/types.h"

namespace kolvat {

// The frame duration (100-ns units) of pictures at `times` (presentation
// times of the first samples, in order): the most common gap between
// neighbours, averaged over the longest run of such gaps so that times
// rounded to milliseconds still give the rate. A rate the stream itself
// reports (`reported`, 0 when none) or a common one within the measuring
// error wins. Without two distinct times: `reported`.
LONGLONG MeasureFrameDuration(const std::vector<QWORD>& times, LONGLONG reported);

}  // namespace kolvat
