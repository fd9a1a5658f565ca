#include "imaging/dib_image.h"
namespace kolvat {
void DibImage::Blit(int, int, const DibImage&, int, int, int, int) {}
void DibImage::BlitTo565(int, int, const DibImage&, int, int, int, int) {}
}  // namespace kolvat
