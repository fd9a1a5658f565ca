// FillRect, MapChannels, MapChannelsSeparate and Histogram.
#include <array>

#include "imaging/blit_rect.h"
#include "imaging/dib_image.h"

namespace kolvat {
namespace {

// Counted from the top-left of the picture; once filled by ClipToImage it is not empty and lies
// wholly inside the image.
struct Rect {
  int x, y, width, height;
};

// Clips a rectangle to one image; 64-bit so that extreme arguments cannot overflow.
bool ClipToImage(const DibImage& image, int x, int y, int w, int h, Rect& out) {
  std::int64_t cx = x, cy = y, cw = w, ch = h;
  // -1 stands for the full size and must be replaced before the clipping, where a negative size
  // counts as empty.
  if (cw == -1) cw = image.width;
  if (ch == -1) ch = image.height;
  // A negative start shortens the width by the part cut off: x = -3 with width 10 becomes x = 0
  // with width 7.
  if (cx < 0) { cw += cx; cx = 0; }
  if (cy < 0) { ch += cy; cy = 0; }
  if (cx + cw > image.width) cw = image.width - cx;
  if (cy + ch > image.height) ch = image.height - cy;
  if (cw <= 0 || ch <= 0) return false;
  out = {int(cx), int(cy), int(cw), int(ch)};
  return true;
}

// 5-bit field expanded to 8 bits, times each luminance weight.
struct Expanded555 {
  std::array<int, 32> red{}, green{}, blue{};
  constexpr Expanded555() {
    for (int f = 0; f < 32; ++f) {
      // Repeating the top bits at the bottom makes the range exact: 0 stays 0, 16 becomes 132 and
      // 31 becomes 255.
      const int e = (f << 3) | (f >> 2);
      // The weights 54, 183 and 19 add up to 256, so a shift by 8 brings their sum back to 0..255.
      red[f] = 54 * e;
      green[f] = 183 * e;
      blue[f] = 19 * e;
    }
  }
};
constexpr Expanded555 kExpanded;

void Histogram16(const DibImage& image, const Rect& r, std::int32_t* counts, std::uint32_t selector) {
  const std::uint8_t* row = image.PixelAddress(r.x, r.y + r.height - 1);
  for (int k = 0; k < r.height; ++k, row += image.stride) {
    for (int x = 0; x < r.width; ++x) {
      // Assembled low byte first: blue is in bits 0-4, green in 5-9 and red in 10-14; the top bit
      // is ignored.
      const unsigned w = unsigned(row[2 * x]) | unsigned(row[2 * x + 1]) << 8;
      const int red = kExpanded.red[(w >> 10) & 31], green = kExpanded.green[(w >> 5) & 31],
                blue = kExpanded.blue[w & 31];
      switch (selector) {
        // Adding 128 rounds to nearest; white gives (65280 + 128) >> 8 = 255, still inside 256
        // bins.
        case 0: ++counts[(red + green + blue + 128) >> 8]; break;
        case 1:
          // The weights stay applied for single channels, so a red field of 31 counts in bin (54 *
          // 255 + 128) >> 8 = 54.
          ++counts[(red + 128) >> 8];
          ++counts[(green + 128) >> 8];
          ++counts[(blue + 128) >> 8];
          break;
        case 2: ++counts[(red + 128) >> 8]; break;
        case 3: ++counts[(green + 128) >> 8]; break;
        case 4: ++counts[(blue + 128) >> 8]; break;
      }
    }
  }
}

// Bytes is the step from pixel to pixel; only the first three bytes are read, so 24- and 32-bit
// images share this code.
template <int Bytes>
void HistogramRgb(const DibImage& image, const Rect& r, std::int32_t* counts, std::uint32_t selector) {
  const std::uint8_t* row = image.PixelAddress(r.x, r.y + r.height - 1);
  for (int k = 0; k < r.height; ++k, row += image.stride) {
    const std::uint8_t* p = row;
    for (int x = 0; x < r.width; ++x, p += Bytes) {
      switch (selector) {
        // Truncates where the 16-bit version rounds: pure red gives 13770 >> 8 = 53 here and 54
        // there.
        case 0: ++counts[(54 * p[2] + 183 * p[1] + 19 * p[0]) >> 8]; break;
        case 1:
          // All three channels go into the same bins, so each pixel adds three counts.
          ++counts[p[0]];
          ++counts[p[1]];
          ++counts[p[2]];
          break;
        case 2: ++counts[p[2]]; break;
        case 3: ++counts[p[1]]; break;
        case 4: ++counts[p[0]]; break;
      }
    }
  }
}

// Copies 32-bit pixels through `map(blue, green, red)`, which returns the
// output pixel with a zero fourth byte.
template <typename Map>
bool MapPixels(DibImage& dstImage, int dx, int dy, const DibImage& srcImage, int sx, int sy, int w,
               int h, Map map) {
  // The source is read as 32-bit pixels; any other depth would be read past its rows.
  if (dstImage.bitsPerPixel != 32 || srcImage.bitsPerPixel != 32) return false;
  BlitRect r;
  if (!ClipBlitRect(dstImage, dx, dy, srcImage, sx, sy, w, h, r)) return false;
  std::uint8_t* dst = r.dst;
  const std::uint8_t* src = r.src;
  for (int k = 0; k < r.height; ++k, dst += dstImage.stride, src += srcImage.stride) {
    for (int x = 0; x < r.width; ++x) {
      const std::uint8_t* s = src + 4 * x;
      std::uint8_t* d = dst + 4 * x;
      // The source bytes are read before the destination is written, so an image can be mapped
      // onto itself at the same position.
      const std::uint32_t v = map(s[0], s[1], s[2]);
      d[0] = std::uint8_t(v);
      d[1] = std::uint8_t(v >> 8);
      d[2] = std::uint8_t(v >> 16);
      d[3] = 0;
    }
  }
  return true;
}

}  // namespace

// The low byte of value is blue, so 0x00FF0000 fills with red. Returns false for depths other than
// 32 bits or when clipping leaves nothing.
bool DibImage::FillRect(int x, int y, int w, int h, std::uint32_t value) {
  if (bitsPerPixel != 32) return false;
  Rect r;
  if (!ClipToImage(*this, x, y, w, h, r)) return false;
  std::uint8_t* row = PixelAddress(r.x, r.y + r.height - 1);
  for (int k = 0; k < r.height; ++k, row += stride) {
    std::uint8_t* p = row;
    for (int i = 0; i < r.width; ++i, p += 4) {
      p[0] = std::uint8_t(value);
      p[1] = std::uint8_t(value >> 8);
      p[2] = std::uint8_t(value >> 16);
      // The top byte of value is stored as given, whereas the mapping functions write zero here.
      p[3] = std::uint8_t(value >> 24);
    }
  }
  return true;
}

// One table serves all three channels and is indexed by a whole byte, so it needs 256 entries.
bool DibImage::MapChannels(int dx, int dy, const DibImage& src, int sx, int sy, int w, int h,
                           const std::uint8_t* table) {
  return MapPixels(*this, dx, dy, src, sx, sy, w, h, [table](unsigned b, unsigned g, unsigned r) {
    return std::uint32_t(table[b]) | std::uint32_t(table[g]) << 8 | std::uint32_t(table[r]) << 16;
  });
}

// Each of the 256 entries packs three results, already in place: if table[10] is 0x00302010, an
// input of 10 becomes 0x10 in blue, 0x20 in green and 0x30 in red. Masks therefore suffice,
// without shifts.
bool DibImage::MapChannelsSeparate(int dx, int dy, const DibImage& src, int sx, int sy, int w, int h,
                                   const std::uint32_t* table) {
  return MapPixels(*this, dx, dy, src, sx, sy, w, h, [table](unsigned b, unsigned g, unsigned r) {
    return (table[b] & 0xFFu) | (table[g] & 0xFF00u) | (table[r] & 0xFF0000u);
  });
}

// Adds to counts without clearing them, so the caller sets the 256 bins to zero first, or leaves
// them to accumulate over several calls.
bool DibImage::Histogram(int x, int y, int w, int h, std::int32_t* counts, std::uint32_t selector) const {
  if (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) return false;
  Rect r;
  if (!ClipToImage(*this, x, y, w, h, r)) return false;
  // An unlisted selector succeeds without counting, but only after the depth and rectangle have
  // passed their checks.
  if (selector > 4) return true;
  if (bitsPerPixel == 16) Histogram16(*this, r, counts, selector);
  else if (bitsPerPixel == 24) HistogramRgb<3>(*this, r, counts, selector);
  else HistogramRgb<4>(*this, r, counts, selector);
  return true;
}

}  // namespace kolvat
