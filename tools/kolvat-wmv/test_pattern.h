#pragma once
// The moving test picture and tone that encode --pattern and demo write:
// colour bars with a sweeping bar and a ball that bounces, so that both
// motion and colour survive a look at any frame; a 440 Hz tone that beeps
// higher at every whole second.
#include <cstdint>

#include "platform/com/types.h"

namespace kolvat::cli {

// Frame `index` of a picture at `rate` frames per second, as a video array
// (4 bytes a pixel, bottom row first).
void DrawTestPicture(long index, double rate, int width, int height, BYTE* bgrxBottomUp);

// `frames` sample frames of the tone from sample frame `first` on.
void MakeTestTone(std::int64_t first, long frames, long rate, long channels, std::int16_t* interleaved);

}  // namespace kolvat::cli
