/*
 * Writes a picture as PNG or BMP through an OutputFile, committed only after the encoder succeeds,
 * and reads one back by its first two bytes, whatever its extension.
 */
#include "image_file.h"

#include <cstdio>

#include "bmp_file.h"
#include "failure.h"
#include "files.h"
#include "platform/image/png_file.h"

namespace kolvat::cli {

void WriteImageFile(const std::string& path, const Picture& picture, ImageFormat format, bool sync) {
  // Under a temporary name until whole: a full disk leaves no cut picture.
  OutputFile out(path, true);
  if (format == ImageFormat::Bmp) {
    try {
      WriteBmpFile(out.TemporaryPath(), picture);
    } catch (Failure& f) {
      // The BMP writer was given the temporary path; the user should see the name they asked for.
      f.file = path;
      throw;
    }
  } else {
    HRESULT hr = WritePngFile(out.TemporaryPath(), picture.width, picture.height, picture.rgb.data(), 3 * picture.width);
    if (FAILED(hr)) ThrowServiceFailure(path, hr);
  }
  out.Commit(sync);
}

Picture ReadImageFile(const std::string& path) {
  unsigned char start[2] = {0, 0};
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    // A file under two bytes must not pass as BMP; it goes to the PNG reader, whose failure is
    // reported.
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
