// BlitDithered16: 32-bit to 16-bit with a 4 x 4 ordered dither.
#include "imaging/blit_rect.h"
#include "imaging/dib_image.h"
#include "imaging/row_converters.h"

namespace kolvat {
namespace {

constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

inline unsigned Dither5(unsigned v, unsigned t) { return (249 * v + t) >> 11; }
inline unsigned Dither6(unsigned v, unsigned t) { return (249 * v + t) >> 10; }

}  // namespace

void DibImage::BlitDithered16(int dx, int dy, const DibImage& src, int sx, int sy, int w, int h,
                              bool use565) {
  if (src.bitsPerPixel != 32 || bitsPerPixel != 16) return Blit(dx, dy, src, sx, sy, w, h);
  BlitRect r;
  if (!ClipBlitRect(*this, dx, dy, src, sx, sy, w, h, r)) return;
  // Pixels go in pairs; an odd last pixel of each row is truncated, not dithered.
  const int dithered = r.width & ~1;
  std::uint8_t* dst = r.dst;
  const std::uint8_t* s = r.src;
  for (int k = 0; k < r.height; ++k, dst += stride, s += src.stride) {
    // Rows are counted from the bottom; an odd height runs the phases backwards.
    const int row = (r.height % 2 == 0) ? k % 4 : (4 - k % 4) % 4;
    unsigned t[4];
    for (int j = 0; j < 4; ++j) t[j] = 128u * kBayer[row][j];
    for (int x = 0; x < dithered; ++x) {
      const std::uint8_t* p = s + 4 * x;
      const unsigned tj = t[x & 3];
      const unsigned blue = Dither5(p[0], tj), red = Dither5(p[2], tj);
      const unsigned word = use565 ? (red << 11 | Dither6(p[1], tj) << 5 | blue)
                                   : (red << 10 | Dither5(p[1], tj) << 5 | blue);
      dst[2 * x] = std::uint8_t(word);
      dst[2 * x + 1] = std::uint8_t(word >> 8);
    }
    if (dithered < r.width) {
      const std::uint8_t* p = s + 4 * dithered;
      const std::uint16_t word = use565 ? Pack565(p[0], p[1], p[2]) : Pack555(p[0], p[1], p[2]);
      dst[2 * dithered] = std::uint8_t(word);
      dst[2 * dithered + 1] = std::uint8_t(word >> 8);
    }
  }
}

}  // namespace kolvat
