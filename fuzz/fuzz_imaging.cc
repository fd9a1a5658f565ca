// The imaging drivers with random geometry: images of random size and depth,
// each in a buffer of exactly its size, and random rectangles, so any read or
// write outside a picture lands outside a buffer.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <vector>

#include "imaging/dib_image.h"

namespace {

using kolvat::DibImage;

// Make points image at this struct's own pixels and palette, so a Picture must stay where it is
// once made: a copy would still refer to the original's storage.
struct Picture {
  std::vector<std::uint8_t> pixels;
  std::array<kolvat::RGBQUAD, 256> palette{};
  DibImage image;
};

int Depth(FuzzedDataProvider& in) {
  // The depths 8, 16, 24 and 32 are listed twice, so they take 8 of the 12 slots. The drawn range
  // must match the table's length.
  static constexpr int kDepths[] = {8, 16, 24, 32, 8, 16, 24, 32, 1, 4, 0, 12};
  return kDepths[in.ConsumeIntegralInRange<int>(0, 11)];
}

void Make(FuzzedDataProvider& in, Picture* p) {
  // The range starts below zero so that negative and empty sizes are tried too.
  const int width = in.ConsumeIntegralInRange<int>(-2, 40);
  const int height = in.ConsumeIntegralInRange<int>(-2, 40);
  // The image is attached without a buffer first, because the buffer's length is taken from its
  // imageSize. Row alignment has to be chosen before that size is read.
  p->image.Attach(nullptr, width, height, Depth(in));
  if (in.ConsumeBool()) p->image.AlignRows4();
  p->pixels.assign(p->image.imageSize > 0 ? static_cast<std::size_t>(p->image.imageSize) : 0, 0);
  // Once the input runs out, the provider returns zeros, so a short input still fills the picture.
  for (auto& b : p->pixels) b = in.ConsumeIntegral<std::uint8_t>();
  p->image.bits = p->pixels.empty() ? nullptr : p->pixels.data();
  p->image.palette = p->palette.data();
}

// A YUY2 source: rows of 2 x width bytes (plus a little), top-down.
void MakeYuy2(FuzzedDataProvider& in, Picture* p) {
  DibImage& s = p->image;
  s.width = in.ConsumeIntegralInRange<int>(0, 40);
  s.height = in.ConsumeIntegralInRange<int>(0, 40);
  // Rows get 0, 2, 4 or 6 spare bytes: a width of 5 gives a stride between 10 and 16.
  s.stride = 2 * s.width + 2 * in.ConsumeIntegralInRange<int>(0, 3);
  s.bitsPerPixel = 16;
  // The samples are constant, which leaves the input bytes for geometry.
  p->pixels.assign(static_cast<std::size_t>(s.stride) * s.height, 0x80);
  s.bits = p->pixels.empty() ? nullptr : p->pixels.data();
}

// An I420 source: the three planes one after the other.
void MakeI420(FuzzedDataProvider& in, Picture* p) {
  DibImage& s = p->image;
  s.width = in.ConsumeIntegralInRange<int>(0, 40);
  s.height = in.ConsumeIntegralInRange<int>(0, 40);
  s.bitsPerPixel = 12;
  const std::size_t luma = static_cast<std::size_t>(s.width) * s.height;
  // For even sides both chroma terms are equal: 6 x 6 gives 36 + 9 + 9 = 54. For odd sides they
  // can differ, since the last one halves each side first: 5 x 5 gives 25 + 6 + 4 = 35.
  p->pixels.assign(luma + luma / 4 + static_cast<std::size_t>(s.width / 2) * (s.height / 2), 0x80);
  s.bits = p->pixels.empty() ? nullptr : p->pixels.data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // The operation is drawn first because it decides which kind of source is built. Value 10 is
  // handled by the default case.
  const int op = in.ConsumeIntegralInRange<int>(0, 10);
  Picture dst, src;
  Make(in, &dst);
  if (op == 8) {
    MakeYuy2(in, &src);
  } else if (op == 9) {
    MakeI420(in, &src);
  } else {
    Make(in, &src);
  }
  // Offsets reach past the largest side of 40 in both directions, so rectangles may overlap a
  // picture, miss it, or have a negative size.
  auto coord = [&] { return in.ConsumeIntegralInRange<int>(-50, 50); };
  // Steps of 1/64 from -62.5 to 62.5, which a double holds exactly.
  auto real = [&] { return static_cast<double>(in.ConsumeIntegralInRange<int>(-4000, 4000)) / 64.0; };
  // Declarators are evaluated left to right, so a given input always yields the same six values.
  const int dx = coord(), dy = coord(), sx = coord(), sy = coord(), w = coord(), h = coord();
  DibImage& d = dst.image;
  const DibImage& s = src.image;
  switch (op) {
    case 0: d.Blit(dx, dy, s, sx, sy, w, h); break;
    case 1: d.BlitDithered16(dx, dy, s, sx, sy, w, h, in.ConsumeBool()); break;
    case 2: d.BlitTo565(dx, dy, s, sx, sy, w, h); break;
    case 3: d.StretchNearest(dx, dy, w, h, s, real(), real(), real(), real()); break;
    case 4: d.StretchBilinear(dx, dy, w, h, s, real(), real(), real(), real()); break;
    case 5: d.FillRect(dx, dy, w, h, in.ConsumeIntegral<std::uint32_t>()); break;
    case 6: {
      // There are 256 counters, and the last argument of the call runs from 0 to 4.
      std::array<std::int32_t, 256> counts{};
      d.Histogram(dx, dy, w, h, counts.data(), in.ConsumeIntegralInRange<std::uint32_t>(0, 4));
      break;
    }
    case 7: {
      std::array<std::uint8_t, 256> table{};
      d.MapChannels(dx, dy, s, sx, sy, w, h, table.data());
      break;
    }
    case 8: d.BlitFromYuy2(dx, dy, s, sx, sy, w, h); break;
    case 9: d.BlitFromI420(dx, dy, s, sx, sy, w, h); break;
    default: {
      // Entries here are 32 bits wide, against single bytes in case 7.
      std::array<std::uint32_t, 256> table{};
      d.MapChannelsSeparate(dx, dy, s, sx, sy, w, h, table.data());
      break;
    }
  }
  return 0;
}
