#pragma once
// The clipped rectangle of a two-image operation, as start pointers at the
// bottom-left corners of the two rectangles.
#include <climits>
#include <cstdint>

#include "imaging/dib_image.h"

namespace kolvat {

struct BlitRect {
  std::uint8_t* dst = nullptr;
  const std::uint8_t* src = nullptr;
  int width = 0, height = 0;
};

// Runs ClipRects and locates the bottom rows. False when nothing remains.
inline bool ClipBlitRect(const DibImage& dstImage, int dx, int dy, const DibImage& srcImage, int sx,
                         int sy, int w, int h, BlitRect& rect) {
  if (!dstImage.ClipRects(dx, dy, srcImage, sx, sy, w, h)) return false;
  rect.dst = dstImage.PixelAddress(dx, dy + h - 1);
  rect.src = srcImage.PixelAddress(sx, sy + h - 1);
  rect.width = w;
  rect.height = h;
  return true;
}

// When both rectangles span whole, unpadded rows, the rows are one long run and
// a kernel can take them in a single pass.
inline void MergeContiguousRows(const DibImage& dstImage, const DibImage& srcImage, BlitRect& rect) {
  const std::int64_t dstRow = std::int64_t{rect.width} * (dstImage.bitsPerPixel / 8);
  const std::int64_t srcRow = std::int64_t{rect.width} * (srcImage.bitsPerPixel / 8);
  if (rect.height > 1 && dstRow == dstImage.stride && srcRow == srcImage.stride &&
      std::int64_t{rect.width} * rect.height <= INT_MAX) {
    rect.width *= rect.height;
    rect.height = 1;
  }
}

}  // namespace kolvat
