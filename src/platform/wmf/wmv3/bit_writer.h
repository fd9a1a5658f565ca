#pragma once
// Most-significant-bit-first writer into a buffer the encoder keeps: the
// buffer grows while the first pictures are written and is reused after.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kolvat::wmv3 {

class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : buffer(out) { buffer.clear(); }

  // count is 0..32; value holds at least count bits (higher bits ignored).
  void Put(std::uint32_t value, int count) {
    if (count <= 0) return;
    if (count < 32) value &= (std::uint32_t(1) << count) - 1;
    if (count > 24) {
      Put(value >> 16, count - 16);
      Put(value & 0xFFFF, 16);
      return;
    }
    acc = (acc << count) | value;
    used += count;
    while (used >= 8) {
      used -= 8;
      buffer.push_back(std::uint8_t(acc >> used));
    }
    total += std::size_t(count);
  }
  void Bit(bool b) { Put(b ? 1 : 0, 1); }
  // Pads the last byte with zeros.
  void Finish() {
    if (used > 0) {
      buffer.push_back(std::uint8_t(acc << (8 - used)));
      used = 0;
    }
  }
  std::size_t BitCount() const { return total; }

 private:
  std::vector<std::uint8_t>& buffer;
  std::uint64_t acc = 0;
  int used = 0;
  std::size_t total = 0;
};

}  // namespace kolvat::wmv3
