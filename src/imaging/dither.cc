#include "imaging/dib_image.h"
namespace kolvat {
void DibImage::BlitDithered16(int, int, const DibImage&, int, int, int, int, bool) {}
}  // namespace kolvat
