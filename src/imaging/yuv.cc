#include "imaging/dib_image.h"
namespace kolvat {
bool DibImage::BlitFromYuy2(int, int, const DibImage&, int, int, int, int) { return false; }
bool DibImage::BlitFromI420(int, int, const DibImage&, int, int, int, int) { return false; }
}  // namespace kolvat
