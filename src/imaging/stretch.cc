#include "imaging/dib_image.h"
namespace kolvat {
bool DibImage::StretchNearest(int, int, int, int, const DibImage&, double, double, double, double) { return false; }
bool DibImage::StretchBilinear(int, int, int, int, const DibImage&, double, double, double, double) { return false; }
}  // namespace kolvat
