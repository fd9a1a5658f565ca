#pragma once
// WAV files of 16-bit PCM, both ways as streams: written as they come (the
// sizes are filled in at the end when the output can be rewound; a pipe gets
// the "unknown length" sizes that streaming readers accept) and read block
// by block, so that an hour of sound costs no more memory than a second.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace kolvat::cli {

class WavWriter {
 public:
  // Writes to `stream` (standard output, or a file the caller opened and
  // closes); `name` names it in failures, which throw Failure.
  WavWriter(std::FILE* stream, std::string name, long rate, long channels, bool withHeader = true);
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  void Write(const std::int16_t* samples, std::size_t count);
  // The sizes filled in where the stream can be rewound; every write
  // checked. The stream stays open.
  void Finish();
  std::uint64_t SamplesWritten() const { return samplesWritten; }

 private:
  void WriteHeader(std::uint32_t dataBytes);

  std::FILE* stream;
  std::string filePath;
  bool writesHeader;
  long sampleRate, channelCount;
  std::uint64_t samplesWritten = 0;
};

class WavReader {
 public:
  // Reads the header up to the sound; throws Failure when `path` is not a
  // 16-bit PCM WAV file.
  explicit WavReader(const std::string& path);
  long Rate() const { return sampleRate; }
  long Channels() const { return channelCount; }
  // Up to `frames` sample frames (interleaved) into `out`; 0 at the end. A
  // trailing part of a sample frame is no sample.
  long Read(std::int16_t* out, long frames);

 private:
  std::string filePath;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file;
  long sampleRate = 0, channelCount = 0;
  std::uint64_t bytesLeft = 0;  // of the sound, as the file says
};

}  // namespace kolvat::cli
