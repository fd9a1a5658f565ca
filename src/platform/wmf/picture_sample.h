#pragma once
// Decoded video samples that can write their picture in 32 bits straight into
// memory the caller names, so that a picture bound for a 32-bit image is
// converted once instead of through the 24-bit buffer. QueryInterface on a
// reader's decoded video sample gives it where the runtime offers it.
#include "platform/com/unknown.h"

namespace kolvat {

struct IWMPictureSample : IUnknown {
  static constexpr IID iid = MakeGuid("6B1C0E3A-5D8F-4F2B-9A61-3C7E2D90B4A1");
  // Writes the picture as 32-bit pixels: each 24-bit pixel of the sample's
  // buffer (blue, green, red) followed by a zero byte, the bottom row at
  // `bits` and each row above it `stride` bytes further on, exactly
  // 4 x width bytes per row. E_INVALIDARG unless width and height are the
  // picture's and stride holds a row; E_OUTOFMEMORY when memory runs out.
  virtual HRESULT WritePicture32(BYTE* bits, LONG stride, LONG width, LONG height) = 0;

 protected:
  ~IWMPictureSample() = default;
};

}  // namespace kolvat
