#include "wav_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "failure.h"

namespace kolvat::cli {
namespace {

void Put16(unsigned char* p, unsigned v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void Put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
// The top byte is widened to unsigned first, since shifting it as an int could run into the sign
// bit.
std::uint32_t Get32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
unsigned Get16(const unsigned char* p) { return p[0] | (p[1] << 8); }

constexpr std::uint32_t kUnknownLength = 0xFFFFFFFFu;

// Skips `bytes` by reading them, so that a pipe skips as a file does.
bool Skip(std::FILE* f, std::uint64_t bytes) {
  unsigned char block[4096];
  while (bytes) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, sizeof block));
    if (std::fread(block, 1, n, f) != n) return false;
    bytes -= n;
  }
  return true;
}

}  // namespace

WavWriter::WavWriter(std::FILE* out, std::string name, long rate, long channels, bool withHeader)
    : stream(out), filePath(std::move(name)), writesHeader(withHeader), sampleRate(rate), channelCount(channels) {
  if (writesHeader) WriteHeader(kUnknownLength);
}

void WavWriter::WriteHeader(std::uint32_t dataBytes) {
  unsigned char h[44];
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes, so it is the remaining 36 header bytes plus
  // the data: 1000 samples make 2000 data bytes and a size of 2036.
  Put32(h + 4, dataBytes == kUnknownLength ? kUnknownLength : 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, static_cast<unsigned>(channelCount));
  Put32(h + 24, static_cast<std::uint32_t>(sampleRate));
  Put32(h + 28, static_cast<std::uint32_t>(sampleRate * channelCount * 2));
  Put16(h + 32, static_cast<unsigned>(channelCount * 2));
  Put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, dataBytes);
  if (std::fwrite(h, 1, sizeof h, stream) != sizeof h) ThrowErrnoFailure(filePath);
}

void WavWriter::Write(const std::int16_t* samples, std::size_t count) {
  // The data are little-endian on disk, as on every machine the tool builds for.
  if (count && std::fwrite(samples, sizeof(std::int16_t), count, stream) != count) ThrowErrnoFailure(filePath);
  // Counts single values over all channels, not sample frames: one second of 44100 Hz stereo adds
  // 88200.
  samplesWritten += count;
}

void WavWriter::Finish() {
  // A failed write may have been buffered: the flush and the error flag say.
  errno = 0;
  if (std::fflush(stream) != 0 || std::ferror(stream)) {
    if (!errno) errno = EIO;
    ThrowErrnoFailure(filePath);
  }
  const std::uint64_t dataBytes = samplesWritten * 2;
  // A pipe cannot be rewound: it keeps the "unknown length" sizes.
  if (!writesHeader || dataBytes + 36 >= kUnknownLength || std::fseek(stream, 0, SEEK_SET) != 0) return;
  WriteHeader(static_cast<std::uint32_t>(dataBytes));
  if (std::fflush(stream) != 0 || std::fseek(stream, 0, SEEK_END) != 0) ThrowErrnoFailure(filePath);
}

WavReader::WavReader(const std::string& path) : filePath(path), file(std::fopen(path.c_str(), "rb"), std::fclose) {
  if (!file) ThrowErrnoFailure(path);
  std::FILE* f = file.get();
  unsigned char riff[12];
  if (std::fread(riff, 1, 12, f) != 12 || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
    ThrowToolFailure(path, "not a WAV file");
  bool haveFormat = false;
  unsigned char chunk[8];
  while (std::fread(chunk, 1, 8, f) == 8) {
    const std::uint32_t size = Get32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      unsigned char fmt[16];
      if (size < 16 || std::fread(fmt, 1, 16, f) != 16) ThrowToolFailure(path, "bad WAV format chunk");
      const unsigned tag = Get16(fmt);
      channelCount = Get16(fmt + 2);
      sampleRate = static_cast<long>(Get32(fmt + 4));
      // 0xFFFE (extensible) carries PCM in its sub-format; the bit depth decides.
      if ((tag != 1 && tag != 0xFFFE) || Get16(fmt + 14) != 16 || channelCount < 1 || sampleRate < 1)
        ThrowToolFailure(path, "only 16-bit PCM WAV files are read");
      haveFormat = true;
      if (!Skip(f, std::uint64_t{size} - 16 + (size & 1))) break;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) ThrowToolFailure(path, "WAV data before its format");
      // A streamed file says "unknown length": read to the end.
      bytesLeft = size == kUnknownLength ? UINT64_MAX : size;
      return;
    } else if (!Skip(f, std::uint64_t{size} + (size & 1))) {
      break;
    }
  }
  if (std::ferror(f)) ThrowErrnoFailure(path);
  ThrowToolFailure(path, "WAV file without audio data");
}

long WavReader::Read(std::int16_t* out, long frames) {
  const std::uint64_t frameBytes = 2 * static_cast<std::uint64_t>(channelCount);
  const std::uint64_t want = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(frames, 0L)), bytesLeft / frameBytes);
  if (want == 0) return 0;
  const std::size_t got = std::fread(out, static_cast<std::size_t>(frameBytes), static_cast<std::size_t>(want), file.get());
  if (got < want && std::ferror(file.get())) ThrowErrnoFailure(filePath);
  // What a short read left of a sample frame is dropped with the rest.
  bytesLeft = got < want ? 0 : bytesLeft - got * frameBytes;
  return static_cast<long>(got);
}

}  // namespace kolvat::cli
