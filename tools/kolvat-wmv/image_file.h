#pragma once
// Picture files by format: PNG through the platform's PNG service, BMP
// through bmp_file. Reading tells the two apart by their first bytes.
#include <string>

#include "picture.h"

namespace kolvat::cli {

enum class ImageFormat { Png, Bmp };

// Failures throw Failure naming the file. Written under a temporary name;
// `sync`: on the disk before it takes its name (false for one of many).
void WriteImageFile(const std::string& path, const Picture& picture, ImageFormat format, bool sync = true);
Picture ReadImageFile(const std::string& path);

}  // namespace kolvat::cli
