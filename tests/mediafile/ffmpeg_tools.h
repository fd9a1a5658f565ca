#pragma once
// The ffmpeg and ffprobe commands as references for the real-file tests.
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/com/types.h"
#include "support/run_command.h"

namespace kolvat::test {

inline std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// key=value pairs ffprobe reports for the first stream of a kind ("v", "a")
// or, with kind "format", for the container.
inline std::map<std::string, std::string> Probe(const std::string& path, const std::string& kind) {
  const std::string what = kind == "format" ? "-show_entries format=duration,bit_rate"
                                            : "-select_streams " + kind +
                                                  ":0 -show_entries stream=width,height,avg_frame_rate,"
                                                  "sample_rate,channels,bit_rate,codec_name";
  std::istringstream in(RunCommand("ffprobe -v error " + what + " -of default=nw=1 " + Quoted(path)));
  std::map<std::string, std::string> out;
  for (std::string line; std::getline(in, line);)
    if (auto eq = line.find('='); eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  return out;
}

inline double Rational(const std::string& text) {
  double num = 0, den = 1;
  char slash = 0;
  std::istringstream(text) >> num >> slash >> den;
  return den ? num / den : 0;
}

// Every frame ffmpeg decodes, flipped to bottom-up BGRA: the layout of a video
// array whose fourth bytes carry no colour.
inline std::vector<std::vector<BYTE>> DecodeWithFfmpeg(const std::string& path, int width, int height,
                                                       const std::string& extraFilter = "") {
  const std::string raw = RunCommand("ffmpeg -nostdin -loglevel error -i " + Quoted(path) +
                                     " -map 0:v:0 -fps_mode passthrough -vf " + extraFilter +
                                     "vflip -pix_fmt bgra -f rawvideo -");
  const size_t frame = 4u * width * height;
  std::vector<std::vector<BYTE>> frames;
  for (size_t at = 0; frame && at + frame <= raw.size(); at += frame)
    frames.emplace_back(raw.begin() + at, raw.begin() + at + frame);
  return frames;
}

// PSNR over blue, green and red; infinity when they agree exactly.
inline double ColourPsnr(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (i % 4 == 3) continue;
    const double d = double(a[i]) - double(b[i]);
    sum += d * d;
    ++n;
  }
  if (sum == 0) return INFINITY;
  return 10 * std::log10(255.0 * 255.0 / (sum / n));
}

}  // namespace kolvat::test
