#pragma once
// A contact sheet: evenly spaced frames of a file in a grid, each with its
// time, saved as a PNG.
#include <string>

namespace kolvat::cli {

struct SheetLayout {
  int columns = 4;
  int rows = 4;
  int width = 960;  // of the whole sheet, in pixels
};

// Opens `path` itself; returns the number of frames placed.
int WriteContactSheet(const std::string& path, const std::string& output, const SheetLayout& layout);

}  // namespace kolvat::cli
