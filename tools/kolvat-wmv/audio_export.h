#pragma once
// A file's sound as ReadAudio hands it out (16-bit PCM, interleaved), to a
// WAV file or as raw samples.
#include <optional>
#include <string>

namespace kolvat::cli {

struct AudioExport {
  std::string output;  // "-" is standard output
  bool raw = false;
  std::optional<long> rate, channels;  // the array format; default the file's
  long startMs = 0;
  std::optional<long> durationMs;
};

// Opens `path` itself; returns the number of sample frames written.
long ExportAudio(const std::string& path, const AudioExport& job);

}  // namespace kolvat::cli
