/*
 * Passes pictures to the BMP code or the PNG service, by the format asked for when writing and by
 * content when reading, so a wrong extension does no harm.
 */
#include "image_file.h"

#include <cstdio>

#include "bmp_file.h"
#include "failure.h"
#include "platform/image/png_file.h"

namespace kolvat::cli {

void WriteImageFile(const std::string& path, const Picture& picture, ImageFormat format) {
  if (format == ImageFormat::Bmp) return WriteBmpFile(path, picture);
  // Rows are packed without padding: 640 pixels take 1920 bytes.
  HRESULT hr = WritePngFile(path, picture.width, picture.height, picture.rgb.data(), 3 * picture.width);
  if (FAILED(hr)) ThrowServiceFailure(path, hr);
}

Picture ReadImageFile(const std::string& path) {
  unsigned char start[2] = {0, 0};
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    // A file under two bytes cannot pass for BMP and goes to the PNG reader.
    if (std::fread(start, 1, 2, f) != 2) start[0] = 0;
    std::fclose(f);
  } else {
    ThrowErrnoFailure(path);
  }
  if (start[0] == 'B' && start[1] == 'M') return ReadBmpFile(path);
  Picture picture;
  HRESULT hr = ReadPngFile(path, &picture.width, &picture.height, &picture.rgb);
  if (FAILED(hr)) ThrowServiceFailure(path, hr);
  return picture;
}

}  // namespace kolvat::cli
