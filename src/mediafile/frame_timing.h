#pragma once
// Frame timing that opening derives from what the runtime found: the number
// of frames that reading at the file's own rate hands out.
#include <cstdint>

#include "platform/com/types.h"

namespace kolvat {

// The frames that reading at frame rate fr hands out when the last picture
// ends at lastEndMs: frame c is read while its start on the array clock,
// lies more than the slack before that end.
LONG FramesBeforeEnd(double fr, std::uint64_t lastEndMs);

}  // namespace kolvat
