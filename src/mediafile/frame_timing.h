#pragma once
// Frame timing that opening derives from what the runtime found: the number
// of frames that reading at the file's own rate hands out.
#include <cstdint>

#include "mediafile/array_clock.h"
#include "platform/com/types.h"

namespace kolvat {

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
