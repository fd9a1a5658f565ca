// Attaching, row alignment, self-description and the clipping rule shared by
// every two-image operation.
#include "imaging/dib_image.h"

#include <algorithm>
#include <climits>

namespace kolvat {
namespace {

// Bytes that one row's pixels occupy; 64-bit so that wide rows cannot overflow.
std::int64_t RowBytes(int width, int bitsPerPixel) {
  return (std::int64_t{width} * bitsPerPixel + 7) / 8;
}

std::int64_t AlignedRowBytes(int width, int bitsPerPixel, int alignBytes) {
  const std::int64_t alignBits = std::int64_t{alignBytes} * 8;
  return (std::int64_t{width} * bitsPerPixel + alignBits - 1) / alignBits * alignBytes;
}

int ToInt(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
}

}  // namespace

DibImage& DibImage::AttachDib(void* pixels, const BITMAPINFOHEADER* header) {
  bits = static_cast<std::uint8_t*>(pixels);
  // A packed DIB keeps its colour table right after the 40-byte header.
  palette = reinterpret_cast<RGBQUAD*>(
      const_cast<std::uint8_t*>(reinterpret_cast<const std::uint8_t*>(header) + 40));
  bitsPerPixel = header->biBitCount;
  width = header->biWidth;
  height = header->biHeight;
  return AlignRows4();
}

DibImage& DibImage::Attach(void* pixels, int w, int h, int bpp) {
  bits = static_cast<std::uint8_t*>(pixels);
  palette = nullptr;
  bitsPerPixel = bpp;
  width = w;
  height = h;
  return AlignRows8();
}

DibImage& DibImage::AlignRows4() {
  stride = ToInt(AlignedRowBytes(width, bitsPerPixel, 4));
  rowPadding = ToInt(stride - RowBytes(width, bitsPerPixel));
  imageSize = ToInt(std::int64_t{stride} * height);
  return *this;
}

DibImage& DibImage::AlignRows8() {
  stride = ToInt(AlignedRowBytes(width, bitsPerPixel, 8));
  rowPadding = ToInt(stride - RowBytes(width, bitsPerPixel));
  imageSize = ToInt(std::int64_t{stride} * height);
  return *this;
}

BITMAPINFOHEADER* DibImage::GetPlainInfoHeader(BITMAPINFOHEADER* header) const {
  *header = BITMAPINFOHEADER{};
  header->biSize = 40;
  header->biBitCount = static_cast<std::uint16_t>(bitsPerPixel);
  header->biPlanes = 1;
  header->biCompression = BI_RGB;
  header->biWidth = width;
  header->biHeight = height;
  header->biSizeImage =
      static_cast<std::uint32_t>(AlignedRowBytes(width, bitsPerPixel, 4) * height);
  return header;
}

BITMAPINFOHEADER* DibImage::GetInfoHeader(BITMAPINFOHEADER* header) const {
  GetPlainInfoHeader(header);
  // Report a width from which a reader assuming 4-byte rows arrives at our stride.
  if (bitsPerPixel > 0 && AlignedRowBytes(width, bitsPerPixel, 4) != stride)
    header->biWidth = ToInt(std::int64_t{stride} * 8 / bitsPerPixel);
  header->biSizeImage = static_cast<std::uint32_t>(std::int64_t{stride} * height);
  return header;
}

bool DibImage::ClipRects(int& dstX, int& dstY, const DibImage& src, int& srcX, int& srcY,
                         int& w, int& h) const {
  // 64-bit throughout so that extreme arguments cannot overflow; a successful
  // result lies inside both images and therefore fits back into int.
  std::int64_t dx = dstX, dy = dstY, sx = srcX, sy = srcY, cw = w, ch = h;
  if (cw == -1) cw = src.width;
  if (ch == -1) ch = src.height;
  if (sx < 0) { cw += sx; dx -= sx; sx = 0; }
  if (sy < 0) { ch += sy; dy -= sy; sy = 0; }
  if (sx + cw > src.width) cw = src.width - sx;
  if (sy + ch > src.height) ch = src.height - sy;
  if (dx < 0) { cw += dx; sx -= dx; dx = 0; }
  if (dy < 0) { ch += dy; sy -= dy; dy = 0; }
  if (dx + cw > width) cw = width - dx;
  if (dy + ch > height) ch = height - dy;
  dstX = ToInt(dx);
  dstY = ToInt(dy);
  srcX = ToInt(sx);
  srcY = ToInt(sy);
  w = ToInt(cw);
  h = ToInt(ch);
  return cw > 0 && ch > 0;
}

}  // namespace kolvat
