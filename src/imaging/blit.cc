// Blit and BlitTo565: copies between 8-bit palette, 16-, 24- and 32-bit images.
#include "imaging/blit_rect.h"
#include "imaging/dib_image.h"
#include "imaging/row_converters.h"

namespace kolvat {
namespace {

bool IsDirectDepth(int bpp) { return bpp == 16 || bpp == 24 || bpp == 32; }

// Both pointers start at the bottom row of the clipped rectangle, and adding a stride moves one
// picture row up. The caller has already made sure of a palette and a 16-, 24- or 32-bit
// destination.
void BlitFromPalette(const DibImage& dstImage, const DibImage& srcImage, const BlitRect& r) {
  const RGBQUAD* palette = srcImage.palette;
  std::uint8_t* dst = r.dst;
  const std::uint8_t* src = r.src;
  for (int y = 0; y < r.height; ++y, dst += dstImage.stride, src += srcImage.stride) {
    std::uint8_t* d = dst;
    switch (dstImage.bitsPerPixel) {
      case 32:
        for (int x = 0; x < r.width; ++x, d += 4) {
          const RGBQUAD& e = palette[src[x]];
          d[0] = e.rgbBlue;
          d[1] = e.rgbGreen;
          d[2] = e.rgbRed;
          d[3] = e.rgbReserved;
        }
        break;
      case 24:
        for (int x = 0; x < r.width; ++x, d += 3) {
          const RGBQUAD& e = palette[src[x]];
          d[0] = e.rgbBlue;
          d[1] = e.rgbGreen;
          d[2] = e.rgbRed;
        }
        break;
      case 16:
        for (int x = 0; x < r.width; ++x, d += 2) {
          const RGBQUAD& e = palette[src[x]];
          // Packed to 5 bits a channel and stored low byte first, whatever the byte order of the
          // processor.
          const std::uint16_t w = Pack555(e.rgbBlue, e.rgbGreen, e.rgbRed);
          d[0] = std::uint8_t(w);
          d[1] = std::uint8_t(w >> 8);
        }
        break;
    }
  }
}

}  // namespace

void DibImage::Blit(int dx, int dy, const DibImage& src, int sx, int sy, int w, int h) {
  if (src.bitsPerPixel == 8) {
    // A palette image without its palette has no colours to copy.
    if (!src.palette || !IsDirectDepth(bitsPerPixel)) return;
    BlitRect r;
    if (ClipBlitRect(*this, dx, dy, src, sx, sy, w, h, r)) BlitFromPalette(*this, src, r);
    return;
  }
  // Must come before the table index below, which has a meaning only for 2, 3 and 4 bytes a pixel.
  if (!IsDirectDepth(bitsPerPixel) || !IsDirectDepth(src.bitsPerPixel)) return;
  BlitRect r;
  if (!ClipBlitRect(*this, dx, dy, src, sx, sy, w, h, r)) return;
  // Needs the clipped size, so it follows the clipping; the kernel then sees either many rows or
  // one long one.
  MergeContiguousRows(*this, src, r);
  // Three source depths for each destination depth: 24-bit from 32-bit gives (3 - 2) * 3 + (4 - 2)
  // = 5.
  const int index = (bitsPerPixel / 8 - 2) * 3 + (src.bitsPerPixel / 8 - 2);
  ConversionTable[index](r.dst, stride, r.src, src.stride, r.width, r.height);
}

void DibImage::BlitTo565(int dx, int dy, const DibImage& src, int sx, int sy, int w, int h) {
  // Other depth pairs take the ordinary copy, so a palette source, for instance, still arrives as
  // 555 and not 565.
  if (src.bitsPerPixel != 32 || bitsPerPixel != 16) return Blit(dx, dy, src, sx, sy, w, h);
  BlitRect r;
  if (!ClipBlitRect(*this, dx, dy, src, sx, sy, w, h, r)) return;
  std::uint8_t* dst = r.dst;
  const std::uint8_t* s = r.src;
  for (int y = 0; y < r.height; ++y, dst += stride, s += src.stride) {
    for (int x = 0; x < r.width; ++x) {
      const std::uint8_t* p = s + 4 * x;
      // Bytes 0 to 2 are blue, green and red; the fourth is ignored.
      const std::uint16_t word = Pack565(p[0], p[1], p[2]);
      dst[2 * x] = std::uint8_t(word);
      dst[2 * x + 1] = std::uint8_t(word >> 8);
    }
  }
}

}  // namespace kolvat
