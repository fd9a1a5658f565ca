#pragma once
// BMP files: written as 24-bit uncompressed bitmaps; read when they are
// uncompressed 24- or 32-bit, stored either way up.
#include <string>

#include "picture.h"

namespace kolvat::cli {

// Failures throw Failure naming the file.
void WriteBmpFile(const std::string& path, const Picture& picture);
Picture ReadBmpFile(const std::string& path);

}  // namespace kolvat::cli
