/*
 * Converts pictures row by row between the two layouts, reversing the row order and swapping red
 * with blue. Neither function allocates or checks sizes, so both buffers must already fit the
 * picture's width and height.
 */
#include "picture.h"

namespace kolvat::cli {

void PictureFromVideoArray(const BYTE* bgrxBottomUp, Picture* picture) {
  const std::size_t w = static_cast<std::size_t>(picture->width);
  for (int y = 0; y < picture->height; ++y) {
    // Rows run in opposite directions: with height 3, picture row 0 comes from array row 2.
    const BYTE* source = bgrxBottomUp + 4 * w * static_cast<std::size_t>(picture->height - 1 - y);
    BYTE* target = picture->Row(y);
    for (std::size_t x = 0; x < w; ++x, source += 4, target += 3) {
      target[0] = source[2];
      target[1] = source[1];
      target[2] = source[0];
    }
  }
}

void VideoArrayFromPicture(const Picture& picture, BYTE* bgrxBottomUp) {
  const std::size_t w = static_cast<std::size_t>(picture.width);
  for (int y = 0; y < picture.height; ++y) {
    const BYTE* source = picture.Row(y);
    BYTE* target = bgrxBottomUp + 4 * w * static_cast<std::size_t>(picture.height - 1 - y);
    for (std::size_t x = 0; x < w; ++x, source += 3, target += 4) {
      target[0] = source[2];
      target[1] = source[1];
      target[2] = source[0];
      // Written for each pixel so that a reused array keeps no old bytes here.
      target[3] = 0;
    }
  }
}

}  // namespace kolvat::cli
