#include "imaging/dib_image.h"
namespace kolvat {
bool DibImage::MapChannels(int, int, const DibImage&, int, int, int, int, const std::uint8_t*) { return false; }
bool DibImage::MapChannelsSeparate(int, int, const DibImage&, int, int, int, int, const std::uint32_t*) { return false; }
bool DibImage::FillRect(int, int, int, int, std::uint32_t) { return false; }
bool DibImage::Histogram(int, int, int, int, std::int32_t*, std::uint32_t) const { return false; }
}  // namespace kolvat
