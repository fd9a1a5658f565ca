#pragma once
// PNG files for the command-line tools: written and read with FFmpeg's PNG
// codec, so no image library beyond the chosen dependencies is needed.
// Pixels cross this boundary as plain 24-bit RGB, top row first.
#include <string>
#include <vector>

#include "platform/com/hresult.h"
#include "platform/com/types.h"

namespace kolvat {

// Writes a width x height picture; rows of 3 * width bytes (red, green,
// blue) start `stride` bytes apart. E_INVALIDARG for a bad size or stride,
// E_ACCESSDENIED / E_FILE_NOT_FOUND when the file cannot be created,
// NS_E_FILE_WRITE when it cannot be written, NS_E_CODEC_UNAVAILABLE when
// FFmpeg has no PNG encoder.
[[nodiscard]] HRESULT WritePngFile(const std::string& path, int width, int height, const BYTE* rgb24TopDown, int stride);

// Reads any PNG FFmpeg decodes (grey, palette, 16-bit, alpha dropped) into
// rows of exactly 3 * width bytes. E_FILE_NOT_FOUND / E_ACCESSDENIED when the
// file cannot be opened, NS_E_INVALID_DATA when it is not a readable PNG.
[[nodiscard]] HRESULT ReadPngFile(const std::string& path, int* width, int* height, std::vector<BYTE>* rgb24TopDown);

}  // namespace kolvat
