#pragma once
// A contact sheet: evenly spaced frames of a file in a grid, each with its
// time, saved as a PNG (or a BMP).
#include <string>

#include "image_file.h"

namespace kolvat::cli {

struct SheetLayout {
  int columns = 4;
  int rows = 4;
  int width = 960;  // of the whole sheet, in pixels
  ImageFormat format = ImageFormat::Png;
};

// The narrowest tile: room for the longest time label at the font's size.
inline constexpr int kMinTileWidth = 64;
inline constexpr int kTileGap = 8;

// Opens `path` itself; returns the number of frames placed (only those
// drawn: a frame that cannot be read leaves its tile empty and uncounted).
int WriteContactSheet(const std::string& path, const std::string& output, const SheetLayout& layout);

}  // namespace kolvat::cli
