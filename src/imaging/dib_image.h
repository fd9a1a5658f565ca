#pragma once
// DibImage: a non-owning view of a bottom-up device-independent bitmap, and the
// pixel operations the media pipeline and its clients use on it.
#include <cstdint>

#include "imaging/bitmap_info_header.h"

namespace kolvat {

class DibImage {
 public:
  std::uint8_t* bits = nullptr;   // first stored row = bottom row of the picture; not owned
  RGBQUAD* palette = nullptr;     // 256 entries, consulted when an 8-bit image is a source
  int bitsPerPixel = 0, width = 0, height = 0, stride = 0, rowPadding = 0, imageSize = 0;

  DibImage& AttachDib(void* pixels, const BITMAPINFOHEADER* header);
  DibImage& Attach(void* pixels, int width, int height, int bitsPerPixel);   // AlignRows8
  BITMAPINFOHEADER* GetInfoHeader(BITMAPINFOHEADER* header) const;
  BITMAPINFOHEADER* GetPlainInfoHeader(BITMAPINFOHEADER* header) const;
  DibImage& AlignRows4();
  DibImage& AlignRows8();
  bool ClipRects(int& dstX, int& dstY, const DibImage& src, int& srcX, int& srcY, int& width, int& height) const;
  void Blit(int dstX, int dstY, const DibImage& src, int srcX, int srcY, int width, int height);
  void BlitDithered16(int dstX, int dstY, const DibImage& src, int srcX, int srcY, int width, int height, bool use565);
  void BlitTo565(int dstX, int dstY, const DibImage& src, int srcX, int srcY, int width, int height);
  bool MapChannels(int dstX, int dstY, const DibImage& src, int srcX, int srcY, int width, int height, const std::uint8_t* table);
  bool MapChannelsSeparate(int dstX, int dstY, const DibImage& src, int srcX, int srcY, int width, int height, const std::uint32_t* table);
  bool StretchNearest(int dstX, int dstY, int dstWidth, int dstHeight, const DibImage& src, double srcX, double srcY, double srcWidth, double srcHeight);
  bool StretchBilinear(int dstX, int dstY, int dstWidth, int dstHeight, const DibImage& src, double srcX, double srcY, double srcWidth, double srcHeight);
  bool FillRect(int x, int y, int width, int height, std::uint32_t value);
  bool Histogram(int x, int y, int width, int height, std::int32_t* counts, std::uint32_t selector) const;
  bool BlitFromYuy2(int dstX, int dstY, const DibImage& src, int srcX, int srcY, int width, int height);
  bool BlitFromI420(int dstX, int dstY, const DibImage& src, int srcX, int srcY, int width, int height);

  // Address of pixel (x, y), y counted from the top of the picture.
  std::uint8_t* PixelAddress(int x, int y) const {
    return bits + static_cast<std::intptr_t>(height - 1 - y) * stride +
           static_cast<std::intptr_t>(x) * (bitsPerPixel / 8);
  }
};

}  // namespace kolvat
