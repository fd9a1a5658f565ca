#pragma once
// Picture planes with a border around them, so that motion compensation can
// read past the edges, where a decoder repeats the edge samples.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kolvat::wmv3 {

struct Plane {
  std::vector<std::uint8_t> storage;
  int width = 0, height = 0, border = 0;
  std::ptrdiff_t stride = 0;

  void Allocate(int w, int h, int b) {
    width = w;
    height = h;
    border = b;
    stride = w + 2 * b;
    storage.assign(std::size_t(stride) * std::size_t(h + 2 * b), 0);
  }
  std::uint8_t* Row(int y) { return storage.data() + (y + border) * stride + border; }
  const std::uint8_t* Row(int y) const { return storage.data() + (y + border) * stride + border; }
  // Repeats the edge samples into the border.
  void ExtendEdges() {
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = Row(y);
      std::memset(row - border, row[0], std::size_t(border));
      std::memset(row + width, row[width - 1], std::size_t(border));
    }
    for (int y = 1; y <= border; ++y) {
      std::memcpy(Row(-y) - border, Row(0) - border, std::size_t(stride));
      std::memcpy(Row(height - 1 + y) - border, Row(height - 1) - border, std::size_t(stride));
    }
  }
};

struct Picture {
  Plane y, u, v;
  void Allocate(int lumaWidth, int lumaHeight, int border) {
    y.Allocate(lumaWidth, lumaHeight, border);
    u.Allocate(lumaWidth / 2, lumaHeight / 2, border / 2);
    v.Allocate(lumaWidth / 2, lumaHeight / 2, border / 2);
  }
  void ExtendEdges() {
    y.ExtendEdges();
    u.ExtendEdges();
    v.ExtendEdges();
  }
};

}  // namespace kolvat::wmv3
