// Encodes raw 4:2:0 frames (as the ffmpeg command writes yuv420p rawvideo)
// with the library's WMV3 encoder on one thread, and writes them as a VC-1
// test bitstream (.rcv) that the ffmpeg command decodes.
//
// usage: wmv3_encode_bench FRAMES.yuv OUT.rcv WIDTH HEIGHT FPS BITRATE KEYSECONDS
// Prints the frames encoded, the encoding time alone and frames per second.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/wmf/wmv3/encoder.h"

namespace {

void Put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 255));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: wmv3_encode_bench FRAMES.yuv OUT.rcv WIDTH HEIGHT FPS BITRATE KEYSECONDS\n");
    return 2;
  }
  kolvat::wmv3::EncoderSettings s;
  s.width = std::atoi(argv[3]);
  s.height = std::atoi(argv[4]);
  s.framesPerSecond = std::atof(argv[5]);
  s.bitsPerSecond = std::atoi(argv[6]);
  s.bufferMilliseconds = 3000;
  s.keyFrameSpacing = int(std::atof(argv[7]) * s.framesPerSecond);
  kolvat::wmv3::Encoder encoder;
  if (!encoder.Open(s)) {
    std::fprintf(stderr, "wmv3_encode_bench: settings refused\n");
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::size_t cw = std::size_t(s.width + 1) / 2, ch = std::size_t(s.height + 1) / 2;
  const std::size_t ySize = std::size_t(s.width) * s.height, cSize = cw * ch;
  std::vector<std::uint8_t> frame(ySize + 2 * cSize);
  std::string body;
  int frames = 0;
  std::chrono::duration<double> spent{};
  while (in.read(reinterpret_cast<char*>(frame.data()), std::streamsize(frame.size()))) {
    const auto t0 = std::chrono::steady_clock::now();
    const auto out = encoder.Encode(frame.data(), s.width, frame.data() + ySize, std::ptrdiff_t(cw),
                                    frame.data() + ySize + cSize, std::ptrdiff_t(cw), false);
    spent += std::chrono::steady_clock::now() - t0;
    Put32(body, std::uint32_t(out.data.size()) | (out.keyFrame ? 0x80000000u : 0));
    Put32(body, std::uint32_t(frames * 1000.0 / s.framesPerSecond));
    body.append(reinterpret_cast<const char*>(out.data.data()), out.data.size());
    ++frames;
  }
  std::string head;
  Put32(head, std::uint32_t(frames & 0xFFFFFF) | 0xC5000000u);
  Put32(head, 4);
  const auto seq = encoder.SequenceHeader();
  head.append(reinterpret_cast<const char*>(seq.data()), 4);
  Put32(head, std::uint32_t(s.height));
  Put32(head, std::uint32_t(s.width));
  Put32(head, 0xC);
  Put32(head, 0);
  Put32(head, 0);
  Put32(head, 0xFFFFFFFFu);
  std::ofstream(argv[2], std::ios::binary) << head << body;
  std::printf("%d frames in %.3f s: %.1f frames/s\n", frames, spent.count(), frames / spent.count());
  return frames > 0 ? 0 : 1;
}
