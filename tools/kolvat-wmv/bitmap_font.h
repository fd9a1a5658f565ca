#pragma once
// A tiny 5 x 7 bitmap font for the time labels of contact sheets: digits,
// ':' and '.'; other characters are blank.
#include <string_view>

#include "picture.h"

namespace kolvat::cli {

inline constexpr int kGlyphWidth = 5, kGlyphHeight = 7;

// Width in pixels of `text` at `scale` (one blank column between glyphs).
int TextWidth(std::string_view text, int scale);
// Draws `text` with its top-left corner at (x, y), clipped to the picture.
void DrawText(Picture* picture, int x, int y, std::string_view text, int scale, BYTE r, BYTE g, BYTE b);

}  // namespace kolvat::cli
