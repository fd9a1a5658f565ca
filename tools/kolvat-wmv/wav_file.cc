/*
 * Writes and reads RIFF/WAVE sound as 16-bit samples. A WavWriter puts out its header at once with
 * unknown sizes, appends whatever Write gets, and in Close goes back to fill in the real sizes if
 * it opened the file itself. ReadWavFile walks the chunks until the sound data, accepts the
 * unknown size too, and so can read what the writer sent through a pipe.
 */
#include "wav_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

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

}  // namespace

WavWriter::WavWriter(const std::string& path, long rate, long channels, bool withHeader)
    : filePath(path), writesHeader(withHeader), sampleRate(rate), channelCount(channels) {
  if (path == "-") {
    if (isatty(STDOUT_FILENO)) ThrowToolFailure("-", "not writing sound to a terminal");
    stream = stdout;
  } else {
    stream = std::fopen(path.c_str(), "wb");
    if (!stream) ThrowErrnoFailure(path);
    // Only a stream opened here is closed or rewound; standard output belongs to the process and
    // is just flushed.
    ownsFile = true;
  }
  if (writesHeader) WriteHeader(kUnknownLength);
}

// Closes without touching the header or reporting errors. Call Close to get the real sizes and to
// learn of a failed last write.
WavWriter::~WavWriter() {
  if (ownsFile && stream) std::fclose(stream);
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

void WavWriter::Close() {
  if (!stream) return;
  const std::uint64_t dataBytes = samplesWritten * 2;
  // Sizes that do not fit 32 bits stay "unknown", as does the header on standard output. The
  // rewrite has the same 44 bytes as the first header, so no sound is overwritten.
  if (writesHeader && ownsFile && dataBytes + 36 < kUnknownLength && std::fseek(stream, 0, SEEK_SET) == 0)
    WriteHeader(static_cast<std::uint32_t>(dataBytes));
  bool ok = std::fflush(stream) == 0;
  // fclose comes first in the condition so that the file is closed even when the flush failed.
  // Clearing stream before the throw keeps the destructor from closing it again and makes a second
  // Close do nothing.
  if (ownsFile) ok = std::fclose(stream) == 0 && ok;
  stream = nullptr;
  if (!ok) ThrowErrnoFailure(filePath);
}

WavAudio ReadWavFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) ThrowErrnoFailure(path);
  // Closes the file on each way out from here, the throws included.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(f, std::fclose);
  unsigned char riff[12];
  if (std::fread(riff, 1, 12, f) != 12 || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
    ThrowToolFailure(path, "not a WAV file");
  WavAudio audio;
  bool haveFormat = false;
  unsigned char chunk[8];
  while (std::fread(chunk, 1, 8, f) == 8) {
    const std::uint32_t size = Get32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      unsigned char fmt[16];
      if (size < 16 || std::fread(fmt, 1, 16, f) != 16) ThrowToolFailure(path, "bad WAV format chunk");
      const unsigned tag = Get16(fmt);
      audio.channels = Get16(fmt + 2);
      audio.rate = static_cast<long>(Get32(fmt + 4));
      // 0xFFFE (extensible) carries PCM in its sub-format; the bit depth decides.
      if ((tag != 1 && tag != 0xFFFE) || Get16(fmt + 14) != 16 || audio.channels < 1 || audio.rate < 1)
        ThrowToolFailure(path, "only 16-bit PCM WAV files are read");
      haveFormat = true;
      // Skips the rest of a longer format chunk and the pad byte after an odd size: size 18 skips
      // 2 bytes, size 19 skips 4.
      if (std::fseek(f, static_cast<long>(size - 16 + (size & 1)), SEEK_CUR) != 0) break;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) ThrowToolFailure(path, "WAV data before its format");
      // A streamed file says "unknown length": read to the end.
      std::int16_t block[8192];
      std::size_t got;
      // left counts 16-bit values, not bytes. The loop also stops when the file ends early, and
      // the samples read so far are returned.
      std::uint64_t left = size == kUnknownLength ? UINT64_MAX : size / 2;
      while (left && (got = std::fread(block, 2, std::min<std::uint64_t>(left, 8192), f)) > 0) {
        audio.samples.insert(audio.samples.end(), block, block + got);
        left -= got;
      }
      return audio;
    } else if (std::fseek(f, static_cast<long>(size + (size & 1)), SEEK_CUR) != 0) {
      break;
    }
  }
  ThrowToolFailure(path, "WAV file without audio data");
}

}  // namespace kolvat::cli
