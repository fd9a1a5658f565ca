/*
 * Converts between a picture's top-down RGB rows and the padded, blue-first rows of a BMP file.
 * Both directions move one row at a time through a buffer and handle the 54-byte header byte by
 * byte, so neither host byte order nor struct packing matters. Writing produces a single form,
 * with the bottom row first, while reading brings the accepted forms to the same picture layout.
 */
#include "bmp_file.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "failure.h"

namespace kolvat::cli {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using ScopedFile = std::unique_ptr<std::FILE, FileCloser>;

void Put16(BYTE* p, unsigned v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
void Put32(BYTE* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}
std::uint32_t Get32(const BYTE* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
unsigned Get16(const BYTE* p) { return p[0] | (p[1] << 8); }

constexpr std::size_t kHeaderBytes = 14 + 40;

}  // namespace

void WriteBmpFile(const std::string& path, const Picture& picture) {
  // Rows are padded to a multiple of 4 bytes: a width of 5 gives 15, and (15 + 3) & ~3 = 16. The
  // pixel loop never reaches the padding, so it stays zero.
  const std::size_t rowBytes = (3 * static_cast<std::size_t>(picture.width) + 3) & ~std::size_t{3};
  const std::size_t imageBytes = rowBytes * static_cast<std::size_t>(picture.height);
  // The header states the file's length in 32 bits, so a larger file could not be described.
  if (imageBytes + kHeaderBytes > 0xFFFFFFFFu) ThrowToolFailure(path, "picture too large for BMP");
  // Fields not set below stay zero, among them the compression field at offset 30, where 0 means
  // uncompressed.
  BYTE header[kHeaderBytes] = {'B', 'M'};
  Put32(header + 2, static_cast<std::uint32_t>(kHeaderBytes + imageBytes));
  Put32(header + 10, kHeaderBytes);
  Put32(header + 14, 40);
  Put32(header + 18, static_cast<std::uint32_t>(picture.width));
  Put32(header + 22, static_cast<std::uint32_t>(picture.height));  // positive: bottom row first
  Put16(header + 26, 1);
  Put16(header + 28, 24);
  Put32(header + 34, static_cast<std::uint32_t>(imageBytes));

  ScopedFile file(std::fopen(path.c_str(), "wb"));
  if (!file) ThrowErrnoFailure(path);
  std::vector<BYTE> row(rowBytes, 0);
  bool ok = std::fwrite(header, 1, sizeof header, file.get()) == sizeof header;
  for (int y = picture.height - 1; ok && y >= 0; --y) {
    const BYTE* source = picture.Row(y);
    for (int x = 0; x < picture.width; ++x) {
      row[3 * x] = source[3 * x + 2];
      row[3 * x + 1] = source[3 * x + 1];
      row[3 * x + 2] = source[3 * x];
    }
    ok = std::fwrite(row.data(), 1, rowBytes, file.get()) == rowBytes;
  }
  // release() makes this the only close, and its result counts because buffered data may fail to
  // reach the disk only now. After a failed write the test stops early and the destructor closes
  // the file.
  if (!ok || std::fclose(file.release()) != 0) ThrowErrnoFailure(path);
}

Picture ReadBmpFile(const std::string& path) {
  ScopedFile file(std::fopen(path.c_str(), "rb"));
  if (!file) ThrowErrnoFailure(path);
  BYTE header[kHeaderBytes];
  if (std::fread(header, 1, sizeof header, file.get()) != sizeof header || header[0] != 'B' || header[1] != 'M')
    ThrowToolFailure(path, "not a BMP file");
  const std::uint32_t offset = Get32(header + 10);
  const std::int32_t width = static_cast<std::int32_t>(Get32(header + 18));
  const std::int32_t rawHeight = static_cast<std::int32_t>(Get32(header + 22));
  const unsigned bits = Get16(header + 28);
  const std::uint32_t compression = Get32(header + 30);
  const bool bitfields32 = compression == 3 && bits == 32;  // plain BGRx with masks
  // A header size below 40 marks the older short header, whose width and height are laid out
  // differently.
  if (Get32(header + 14) < 40 || (compression != 0 && !bitfields32) || (bits != 24 && bits != 32))
    ThrowToolFailure(path, "only uncompressed 24- and 32-bit BMP files are read");
  const bool topDown = rawHeight < 0;
  // Widened before negating, since the negative of the smallest 32-bit value does not fit in 32
  // bits; the range test then refuses it.
  const std::int64_t height = topDown ? -static_cast<std::int64_t>(rawHeight) : rawHeight;
  if (width < 1 || height < 1 || width > 16384 || height > 16384) ThrowToolFailure(path, "bad BMP picture size");

  const std::size_t pixelBytes = bits / 8;
  const std::size_t rowBytes = (pixelBytes * static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
  // Seeking past the end usually succeeds, so a cut-off file is mostly found by the short read in
  // the loop.
  if (std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) != 0) ThrowToolFailure(path, "truncated BMP file");
  Picture picture;
  picture.Resize(width, static_cast<int>(height));
  std::vector<BYTE> row(rowBytes);
  for (int i = 0; i < picture.height; ++i) {
    if (std::fread(row.data(), 1, rowBytes, file.get()) != rowBytes) ThrowToolFailure(path, "truncated BMP file");
    // Stored bottom-up with height 3, file rows 0, 1, 2 go to picture rows 2, 1, 0.
    BYTE* target = picture.Row(topDown ? i : picture.height - 1 - i);
    for (int x = 0; x < width; ++x) {
      const BYTE* p = row.data() + pixelBytes * static_cast<std::size_t>(x);
      target[3 * x] = p[2];
      target[3 * x + 1] = p[1];
      target[3 * x + 2] = p[0];
    }
  }
  return picture;
}

}  // namespace kolvat::cli
