#pragma once
// Test images: pixel memory that owns itself, optionally fenced by an
// inaccessible page so that a kernel reading or writing past it crashes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "imaging/dib_image.h"

namespace kolvat::test {

// `size` bytes that end exactly at an inaccessible page (or, with
// guardBefore, start right after one).
class GuardedBuffer {
 public:
  explicit GuardedBuffer(std::size_t size, bool guardBefore = false) : byteCount(size) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    dataPages = (size + page - 1) / page * page;
    total = dataPages + page;
    base = static_cast<std::uint8_t*>(
        mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (base == MAP_FAILED) std::abort();
    if (guardBefore) {
      mprotect(base, page, PROT_NONE);
      usable = base + page;
    } else {
      mprotect(base + dataPages, page, PROT_NONE);
      usable = base + dataPages - size;
    }
  }
  ~GuardedBuffer() { munmap(base, total); }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  std::uint8_t* data() { return usable; }
  std::size_t size() const { return byteCount; }

 private:
  std::size_t byteCount, dataPages = 0, total = 0;
  std::uint8_t* base = nullptr;
  std::uint8_t* usable = nullptr;
};

// An image attached with Attach over memory it owns.
struct TestImage {
  std::vector<std::uint8_t> pixels;
  DibImage image;

  TestImage(int width, int height, int bpp, std::uint8_t fill = 0) {
    DibImage probe;
    probe.Attach(nullptr, width, height, bpp);
    pixels.assign(static_cast<std::size_t>(probe.imageSize), fill);
    image.Attach(pixels.data(), width, height, bpp);
  }
  std::uint8_t* At(int x, int y) { return image.PixelAddress(x, y); }
  void Randomize(std::mt19937& rng) {
    for (auto& b : pixels) b = static_cast<std::uint8_t>(rng());
  }
};

// An image whose rows follow each other without padding in a buffer that
// ends at (or, with guardBefore, starts after) a guard page.
struct FencedImage {
  GuardedBuffer buffer;
  DibImage image;

  static int RowBytes(int width, int bpp) { return (width * bpp + 7) / 8; }
  FencedImage(int width, int height, int bpp, bool guardBefore = false)
      : buffer(std::size_t(RowBytes(width, bpp)) * height, guardBefore) {
    image.Attach(buffer.data(), width, height, bpp);
    image.stride = RowBytes(width, bpp);
    image.rowPadding = 0;
    image.imageSize = image.stride * height;
  }
  void Randomize(std::mt19937& rng) {
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer.data()[i] = static_cast<std::uint8_t>(rng());
  }
};

inline std::uint16_t Word(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

inline std::uint32_t Pixel32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

}  // namespace kolvat::test
