#pragma once
// An ordinary picture in memory (24-bit RGB, top row first, rows of exactly
// 3 * width bytes) and the conversions to and from the library's video
// arrays (4 bytes a pixel: blue, green, red, unused; bottom row first).
#include <vector>

#include "platform/com/types.h"

namespace kolvat::cli {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<BYTE> rgb;

  void Resize(int w, int h) {
    width = w;
    height = h;
    rgb.resize(3 * static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  }
  BYTE* Row(int y) { return rgb.data() + 3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(y); }
  const BYTE* Row(int y) const { return rgb.data() + 3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(y); }
};

// `picture` must already have the array's size.
void PictureFromVideoArray(const BYTE* bgrxBottomUp, Picture* picture);
void VideoArrayFromPicture(const Picture& picture, BYTE* bgrxBottomUp);

}  // namespace kolvat::cli
