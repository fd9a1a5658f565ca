#pragma once
// WAV files of 16-bit PCM: written as they come (the sizes are filled in at
// the end when the output can be rewound; a pipe gets the "unknown length"
// sizes that streaming readers accept) and read whole.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kolvat::cli {

class WavWriter {
 public:
  // `path` "-" is standard output. Failures throw Failure naming the file.
  WavWriter(const std::string& path, long rate, long channels, bool withHeader = true);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  void Write(const std::int16_t* samples, std::size_t count);
  void Close();
  std::uint64_t SamplesWritten() const { return samplesWritten; }

 private:
  void WriteHeader(std::uint32_t dataBytes);

  std::string filePath;
  std::FILE* stream = nullptr;
  bool ownsFile = false, writesHeader = true;
  long sampleRate, channelCount;
  std::uint64_t samplesWritten = 0;
};

struct WavAudio {
  long rate = 0;
  long channels = 0;
  std::vector<std::int16_t> samples;  // interleaved
};

WavAudio ReadWavFile(const std::string& path);

}  // namespace kolvat::cli
