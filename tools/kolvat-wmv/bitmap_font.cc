/*
 * Draws short time labels by stamping fixed bit patterns into an RGB picture. Each character is
 * looked up as seven row masks, and each set bit becomes a block of scale x scale pixels, while
 * clear bits leave the picture as it was. Measuring and drawing share the same step of one glyph
 * width plus one column, so a label placed by its measured width ends where the caller expects.
 */
#include "bitmap_font.h"

#include <cstdint>

namespace kolvat::cli {
namespace {

// Rows top to bottom; bit 4 is the leftmost column.
constexpr std::uint8_t kDigits[10][kGlyphHeight] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
};
constexpr std::uint8_t kColon[kGlyphHeight] = {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00};
constexpr std::uint8_t kPoint[kGlyphHeight] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C};
constexpr std::uint8_t kBlank[kGlyphHeight] = {};

// Falls back to a blank glyph, not to null, so DrawText can index the result unchecked and an
// unknown character still takes up its cell.
const std::uint8_t* Glyph(char c) {
  if (c >= '0' && c <= '9') return kDigits[c - '0'];
  if (c == ':') return kColon;
  if (c == '.') return kPoint;
  return kBlank;
}

}  // namespace

// The gap after the last glyph is taken off: "1:23" at scale 2 is 4 * 6 * 2 - 2 = 46 pixels. Empty
// text is handled apart, as the formula would give -scale.
int TextWidth(std::string_view text, int scale) {
  return text.empty() ? 0 : static_cast<int>(text.size()) * (kGlyphWidth + 1) * scale - scale;
}

void DrawText(Picture* picture, int x, int y, std::string_view text, int scale, BYTE r, BYTE g, BYTE b) {
  for (char c : text) {
    const std::uint8_t* glyph = Glyph(c);
    for (int row = 0; row < kGlyphHeight * scale; ++row) {
      const int py = y + row;
      if (py < 0 || py >= picture->height) continue;
      for (int column = 0; column < kGlyphWidth * scale; ++column) {
        const int px = x + column;
        if (px < 0 || px >= picture->width) continue;
        // Dividing by scale maps a pixel back to its font cell: at scale 2, columns 6 and 7 both
        // give 3, and 0x10 >> 3 = 0x02 tests the fourth column.
        if (!(glyph[row / scale] & (0x10 >> (column / scale)))) continue;
        BYTE* p = picture->Row(py) + 3 * px;
        p[0] = r;
        p[1] = g;
        p[2] = b;
      }
    }
    x += (kGlyphWidth + 1) * scale;
  }
}

}  // namespace kolvat::cli
