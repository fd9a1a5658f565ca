#pragma once
// Frame timing that opening derives from the stream's samples: the frame
// duration of a stream that declares none, and the number of frames that
// reading at the file's own rate hands out.
#include <cstdint>
#include <vector>

#include "mediafile/array_clock.h"
#include "platform/com/types.h"

namespace kolvat {

// The frame duration (100-ns units) of pictures at `times` (presentation
// times of the first samples, in order): the most common gap between
// neighbours, averaged over the longest run of such gaps so that times
// rounded to milliseconds still give the rate. A rate the stream itself
// reports (`reported`, 0 when none) or a common one within the measuring
// error wins. Without two distinct times: `reported`.
LONGLONG MeasureFrameDuration(const std::vector<QWORD>& times, LONGLONG reported);

// How far a sample's millisecond end may stray past the start of a frame of
// rate `file` that it only touches: stored times are whole milliseconds and
// both ends are truncated, so 1 ms. Frames shorter than 2 ms leave no room
// for it: a 1 ms frame's own sample ends just 1 ms after its start, and
// would be taken for its neighbour's.
LONG FrameTimeSlackMs(FrameRate file);

// The frames that reading at frame rate fr hands out when the last picture
// ends at lastEndMs: frame c is read while its start on the array clock
// lies more than the slack before that end.
LONG FramesBeforeEnd(double fr, std::uint64_t lastEndMs);

}  // namespace kolvat
