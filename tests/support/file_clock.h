#pragma once
// The file's clock as the reader presents it: 0 is where the first picture
// starts, or the first decoded sound if that is earlier (so without
// pictures, the first decoded sound). ffmpeg's own decode of the sound
// starts at its first decoded sample; the difference is the silence the
// reader puts first.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_command.h"

namespace kolvat::test {

// The time (seconds) ffprobe gives the first decoded frame of the first
// stream of a kind ("v", "a"); negative when there is none or it has none.
inline double FirstFrameTime(const std::string& path, const std::string& kind) {
  std::istringstream in(RunCommand("ffprobe -v error -select_streams " + kind +
                                   ":0 -show_frames -read_intervals %+#64 -show_entries frame=pts_time -of csv=p=0 '" +
                                   path + "'"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line.rfind("N/A", 0) == 0) return -1;
    return std::atof(line.c_str());
  }
  return -1;
}

// Sample frames of silence before the first decoded sound.
inline std::size_t LeadingSilence(const std::string& path, int rate) {
  const double a = FirstFrameTime(path, "a");
  if (a < 0) return 0;
  const double start = FirstFrameTime(path, "v");
  if (start < 0 || start >= a) return 0;
  return static_cast<std::size_t>(std::llround((a - start) * rate));
}

// The same in bytes of interleaved 16-bit sound, at the file's own rate
// and channel count.
inline std::size_t LeadingSilenceBytes(const std::string& path) {
  std::istringstream in(RunCommand("ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate,channels "
                                   "-of csv=p=0 '" + path + "'"));
  int rate = 0, channels = 0;
  char comma = 0;
  in >> rate >> comma >> channels;
  return rate > 0 && channels > 0 ? LeadingSilence(path, rate) * channels * 2 : 0;
}

// ffmpeg's decode (interleaved 16-bit) with that silence put first.
template <class T>
std::vector<T> OnFileClock(const std::vector<T>& decoded, const std::string& path, int rate, int channels,
                           std::size_t bytesPerSample = sizeof(T)) {
  std::vector<T> out(LeadingSilence(path, rate) * channels * (bytesPerSample / sizeof(T)), T{});
  out.insert(out.end(), decoded.begin(), decoded.end());
  return out;
}

}  // namespace kolvat::test
