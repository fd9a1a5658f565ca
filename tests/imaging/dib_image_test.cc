/*
 * Pins down the geometry that DibImage derives from its fields, using small literal tables instead
 * of pixel data. Attaching sets up a view whose rows are padded to eight bytes, a separate step
 * repads them to four, and the header and clipping tests then check what follows from stride,
 * width and height.
 */
#include "imaging/dib_image.h"

#include <gtest/gtest.h>

namespace kolvat {
namespace {

TEST(DibImage, RowAlignment) {
  // At 321 pixels of 24 bits a row holds 963 bytes, so it grows to 964 or 968 and rowPadding is 1
  // or 5.
  struct Case {
    int width, bpp, stride4, stride8;
  } cases[] = {
      {321, 24, 964, 968}, {11, 24, 36, 40}, {16, 24, 48, 48}, {1, 8, 4, 8},
      {3, 16, 8, 8},       {5, 32, 20, 24},  {0, 32, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.bpp);
    DibImage image;
    image.Attach(nullptr, c.width, 7, c.bpp);
    EXPECT_EQ(image.stride, c.stride8);
    EXPECT_EQ(image.rowPadding, c.stride8 - (c.width * c.bpp + 7) / 8);
    EXPECT_EQ(image.imageSize, c.stride8 * 7);
    EXPECT_EQ(image.palette, nullptr);
    image.AlignRows4();
    EXPECT_EQ(image.stride, c.stride4);
    EXPECT_EQ(image.rowPadding, c.stride4 - (c.width * c.bpp + 7) / 8);
  }
}

TEST(DibImage, AttachDibTakesPaletteAfterTheHeaderAndAlignsToFour) {
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
  } dib{};
  dib.header.biSize = 1234;  // not consulted
  dib.header.biWidth = 321;
  dib.header.biHeight = 5;
  dib.header.biBitCount = 24;
  // One byte is enough, since only the address is compared.
  std::uint8_t pixels[1];
  DibImage image;
  image.AttachDib(pixels, &dib.header);
  EXPECT_EQ(image.bits, pixels);
  EXPECT_EQ(image.palette, dib.colours);
  EXPECT_EQ(image.width, 321);
  EXPECT_EQ(image.height, 5);
  EXPECT_EQ(image.stride, 964);
  EXPECT_EQ(image.rowPadding, 1);
  EXPECT_EQ(image.imageSize, 964 * 5);
}

TEST(DibImage, InfoHeaders) {
  struct Case {
    // GetInfoHeader reports the whole pixels that fit in the stride: 11 pixels give a 40-byte row,
    // and 40 * 8 / 24 is 13. GetPlainInfoHeader keeps the real width and pads rows to four bytes,
    // here 36.
    int width, reportedWidth, plainSize;
  } cases[] = {{11, 13, 36}, {12, 13, 36}, {16, 16, 48}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    DibImage image;
    image.Attach(nullptr, c.width, 3, 24);
    BITMAPINFOHEADER h;
    h.biXPelsPerMeter = 99;
    EXPECT_EQ(image.GetInfoHeader(&h), &h);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, c.reportedWidth);
    EXPECT_EQ(h.biHeight, 3);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biCompression, BI_RGB);
    EXPECT_EQ(h.biSizeImage, std::uint32_t(image.stride * 3));
    EXPECT_EQ(h.biXPelsPerMeter, 0);
    EXPECT_EQ(h.biClrUsed, 0u);
    EXPECT_EQ(image.GetPlainInfoHeader(&h), &h);
    EXPECT_EQ(h.biWidth, c.width);
    EXPECT_EQ(h.biSizeImage, std::uint32_t(c.plainSize * 3));
  }
}

TEST(DibImage, InfoHeaderOfAnImageWithoutDepthDoesNotDivideByZero) {
  DibImage image;
  image.Attach(nullptr, 10, 2, 0);
  // A nonzero stride with zero depth gives no width to derive, so the image's own width is
  // expected.
  image.stride = 8;
  BITMAPINFOHEADER h;
  image.GetInfoHeader(&h);
  EXPECT_EQ(h.biWidth, 10);
}

TEST(DibImage, ClipRectsAppliesTheBoundsInOrder) {
  // The rectangle is in-out, and adjusted values are expected even when the call returns false. A
  // size of -1 becomes the source size before the origins are shifted: with sx -5, width 8 drops
  // to 3 and dx moves to 5.
  struct Case {
    const char* what;
    int dx, dy, sx, sy, w, h;  // in
    bool ok;
    int odx, ody, osx, osy, ow, oh;  // out
  } cases[] = {
      // destination 20x10, source 8x6
      {"whole source", 0, 0, 0, 0, -1, -1, true, 0, 0, 0, 0, 8, 6},
      {"negative source origin", 0, 0, -5, -3, -1, -1, true, 5, 3, 0, 0, 3, 3},
      {"negative destination origin", -2, -4, 1, 1, -1, -1, true, 0, 0, 3, 5, 5, 1},
      {"source bound before destination bound", 15, 0, 2, 0, 10, 3, true, 15, 0, 2, 0, 5, 3},
      {"past the destination", 18, 8, 0, 0, 5, 5, true, 18, 8, 0, 0, 2, 2},
      {"wholly left of the destination", -8, 0, 0, 0, 8, 6, false, 0, 0, 8, 0, 0, 6},
      {"wholly outside the source", 0, 0, 8, 0, 3, 3, false, 0, 0, 8, 0, 0, 3},
      {"negative size other than -1", 0, 0, 0, 0, -2, 3, false, 0, 0, 0, 0, -2, 3},
      {"extreme values do not overflow", 2147483647, 0, 0, 0, 2147483647, 1, false, 2147483647, 0, 0, 0, -2147483627, 1},
  };
  DibImage dst, src;
  dst.Attach(nullptr, 20, 10, 32);
  src.Attach(nullptr, 8, 6, 32);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int dx = c.dx, dy = c.dy, sx = c.sx, sy = c.sy, w = c.w, h = c.h;
    EXPECT_EQ(dst.ClipRects(dx, dy, src, sx, sy, w, h), c.ok);
    EXPECT_EQ(dx, c.odx);
    EXPECT_EQ(dy, c.ody);
    EXPECT_EQ(sx, c.osx);
    EXPECT_EQ(sy, c.osy);
    EXPECT_EQ(w, c.ow);
    EXPECT_EQ(h, c.oh);
  }
}

}  // namespace
}  // namespace kolvat
