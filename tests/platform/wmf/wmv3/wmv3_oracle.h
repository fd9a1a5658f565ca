/*
 * Draws repeatable synthetic clips, encodes them and brings the decoder's pictures back for a byte
 * comparison. EncodeClip feeds each MakeFrame picture to one encoder and keeps what came out in a
 * Coded, WriteRcv turns that into a file, DecodeWithFfmpeg cuts the command's raw output into
 * pictures, and FirstMismatch compares them with the stored reconstructions. The raw output
 * carries no sizes, so the width and height given to the decoding step must be those of the
 * encoded clip.
 */
#pragma once
// FFmpeg's own WMV3 decoder as the judge of the encoder: clips are written
// as a VC-1 test bitstream (the sequence header and each frame with its
// size), decoded by the ffmpeg command, and compared with the encoder's
// reconstruction.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/wmf/wmv3/encoder.h"
#include "support/paths.h"
#include "support/run_command.h"

namespace kolvat::test::wmv3 {

// Planar 4:2:0 with rows packed end to end. Chroma sizes round up, so 33x17 luma has 17x9 samples
// in each chroma plane.
struct Yuv {
  int width = 0, height = 0;
  std::vector<std::uint8_t> y, u, v;
  Yuv() = default;
  Yuv(int w, int h) : width(w), height(h) {
    y.resize(std::size_t(w) * h);
    u.resize(std::size_t((w + 1) / 2) * ((h + 1) / 2));
    v.resize(u.size());
  }
  int ChromaWidth() const { return (width + 1) / 2; }
  int ChromaHeight() const { return (height + 1) / 2; }
};

enum class Content { Flat, Noise, Moving, Cut, Still, Drift };

// A fixed integer mix instead of a random generator: a sample depends on its position and frame
// number alone, so a clip is the same on each run.
inline std::uint32_t Hash(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352d;
  x ^= x >> 15;
  x *= 0x846ca68b;
  return x ^ (x >> 16);
}

// Frame n of a synthetic clip.
inline Yuv MakeFrame(Content content, int w, int h, int n) {
  Yuv f(w, h);
  for (int yy = 0; yy < h; ++yy) {
    for (int xx = 0; xx < w; ++xx) {
      int value = 0;
      switch (content) {
        case Content::Flat: value = 90 + (n % 3); break;
        case Content::Noise: value = int(Hash(std::uint32_t((n * 4099 + yy) * 8191 + xx)) & 255); break;
        case Content::Still:
        case Content::Moving: {
          // Overwrites the parameter, not a copy for this pixel, so the chroma loops below also
          // see frame 0 and the whole picture stands still.
          if (content == Content::Still) n = 0;
          const int sx = xx + 3 * n, sy = yy + 2 * n;
          // A checkerboard of 8-sample cells plus a fine texture, 60 to 186, which shifts 3
          // samples left and 2 up per frame.
          value = 60 + ((sx / 8 + sy / 8) % 2) * 90 + ((sx * sx + sy * 3) % 37);
          // A bright box moves right one sample per frame, against the background, so one vector
          // cannot serve the whole picture. At 176x144 it covers columns 59 to 101 in frame 0.
          if (xx > w / 3 + n && xx < w / 3 + n + w / 4 && yy > h / 4 && yy < h / 2) value = 230 - (xx % 7);
          break;
        }
        case Content::Drift:  // smooth, moving by fractions of a sample
          // The first two waves shift by (1.5, 0.5) per frame, but the third advances 2.5 along xx
          // + yy instead of 2, so that shift alone never predicts the picture exactly. The sum
          // stays within 8 to 248 and is not clipped.
          value = int(128 + 60 * std::sin((xx + 1.5 * n) / 5.0) + 40 * std::cos((yy + 0.5 * n) / 7.0) +
                      20 * std::sin((xx + yy + 2.5 * n) / 3.0));
          break;
        case Content::Cut: {
          // A coarse texture drifting right; every 7 frames another one.
          const int scene = n / 7;
          // The scene number goes into the hash, so frames 0 to 6 share one texture and frame 7
          // starts another.
          value = int(Hash(std::uint32_t(scene * 977 + ((xx + n) / 4) * 131 + (yy / 4) * 7919)) & 255);
          break;
        }
      }
      f.y[std::size_t(yy) * w + xx] = std::uint8_t(std::clamp(value, 0, 255));
    }
  }
  // Except in Noise, chroma is a pair of moving ramps, 100 to 139 across and 150 down to 121,
  // whatever the luma does: Flat is flat in luma only, and Cut does not cut here.
  for (int yy = 0; yy < f.ChromaHeight(); ++yy)
    for (int xx = 0; xx < f.ChromaWidth(); ++xx) {
      const std::size_t i = std::size_t(yy) * f.ChromaWidth() + xx;
      f.u[i] = std::uint8_t(content == Content::Noise ? Hash(std::uint32_t(i * 7 + n)) & 255
                                                      : 100 + ((xx + n) % 40));
      f.v[i] = std::uint8_t(content == Content::Noise ? Hash(std::uint32_t(i * 13 + n + 5)) & 255
                                                      : 150 - ((yy + 2 * n) % 30));
    }
  return f;
}

// The visible part of the encoder's reconstruction.
inline Yuv Visible(const kolvat::wmv3::Picture& p, int w, int h) {
  // Copied row by row because a Yuv is packed while the encoder's planes are reached through
  // Row(); samples outside w x h stay out of the comparison.
  Yuv f(w, h);
  for (int yy = 0; yy < h; ++yy)
    std::copy_n(p.y.Row(yy), w, f.y.begin() + std::ptrdiff_t(yy) * w);
  for (int yy = 0; yy < f.ChromaHeight(); ++yy) {
    std::copy_n(p.u.Row(yy), f.ChromaWidth(), f.u.begin() + std::ptrdiff_t(yy) * f.ChromaWidth());
    std::copy_n(p.v.Row(yy), f.ChromaWidth(), f.v.begin() + std::ptrdiff_t(yy) * f.ChromaWidth());
  }
  return f;
}

// Entry i of each vector belongs to frame i. All are empty when the encoder refused the settings.
struct Coded {
  std::array<std::uint8_t, 4> header{};
  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<bool> keys;
  std::vector<Yuv> reconstructions;
  std::vector<std::array<int, 2>> acTables;  // luma, chroma
};

// Low byte first whatever the host's byte order: 0xC5000003 is written as 03 00 00 C5.
inline void Put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 255));
}

// The clip as a VC-1 test bitstream (RCV): frames with millisecond stamps.
inline std::string WriteRcv(const Coded& c, int w, int h, const std::string& path) {
  std::string s;
  // The frame count has only the low 24 bits; the mask keeps it out of the top byte.
  Put32(s, std::uint32_t(c.frames.size() & 0xFFFFFF) | 0xC5000000u);
  Put32(s, 4);
  s.append(reinterpret_cast<const char*>(c.header.data()), 4);
  // This layout puts height before width.
  Put32(s, std::uint32_t(h));
  Put32(s, std::uint32_t(w));
  Put32(s, 0xC);
  Put32(s, 0);
  Put32(s, 0);
  Put32(s, 0xFFFFFFFFu);
  for (std::size_t i = 0; i < c.frames.size(); ++i) {
    // The top bit marks a key frame and the rest is the size: a key frame of 1000 bytes gives
    // 0x800003E8.
    Put32(s, std::uint32_t(c.frames[i].size()) | (c.keys[i] ? 0x80000000u : 0));
    // 40 ms a frame, whatever frame rate the encoder was set to.
    Put32(s, std::uint32_t(i * 40));
    s.append(reinterpret_cast<const char*>(c.frames[i].data()), c.frames[i].size());
  }
  // The temporary stream closes at the end of this statement, so the file is complete before a
  // decoder opens it.
  std::ofstream(path, std::ios::binary) << s;
  return path;
}

struct Decoded {
  std::vector<Yuv> frames;
  std::string messages;  // what the decoder said at warning level and above
};

// The test bitstream has no end marker: the demuxer reports an input error
// when asked past the last frame, so the count is given.
inline Decoded DecodeWithFfmpeg(const std::string& rcv, int w, int h, std::size_t frames) {
  const std::string yuv = rcv + ".yuv", log = rcv + ".log";
  // Passthrough keeps ffmpeg from repeating or dropping pictures to even out the timing, so output
  // picture i stays coded frame i.
  RunCommand("ffmpeg -nostdin -y -v warning -i '" + rcv + "' -frames:v " + std::to_string(frames) + " -fps_mode passthrough -f rawvideo -pix_fmt yuv420p '" +
             yuv + "' 2> '" + log + "'");
  Decoded d;
  std::ifstream logIn(log);
  d.messages.assign(std::istreambuf_iterator<char>(logIn), {});
  std::ifstream in(yuv, std::ios::binary);
  std::vector<char> all((std::istreambuf_iterator<char>(in)), {});
  Yuv probe(w, h);
  // Taken from a Yuv so that odd sizes round alike: 33x17 gives 561 + 2 * 153 = 867 bytes.
  const std::size_t size = probe.y.size() + 2 * probe.u.size();
  // An incomplete picture at the end is left out, so cut-off output shows as a lower frame count.
  for (std::size_t off = 0; off + size <= all.size(); off += size) {
    Yuv f(w, h);
    std::copy_n(all.begin() + std::ptrdiff_t(off), f.y.size(), f.y.begin());
    std::copy_n(all.begin() + std::ptrdiff_t(off + f.y.size()), f.u.size(), f.u.begin());
    std::copy_n(all.begin() + std::ptrdiff_t(off + f.y.size() + f.u.size()), f.v.size(), f.v.begin());
    d.frames.push_back(std::move(f));
  }
  return d;
}

inline Coded EncodeClip(const kolvat::wmv3::EncoderSettings& settings, Content content, int frames) {
  kolvat::wmv3::Encoder encoder;
  Coded c;
  // The empty result makes a caller's check of the frame count fail.
  if (!encoder.Open(settings)) return c;
  c.header = encoder.SequenceHeader();
  for (int n = 0; n < frames; ++n) {
    const Yuv f = MakeFrame(content, settings.width, settings.height, n);
    const auto out = encoder.Encode(f.y.data(), f.width, f.u.data(), f.ChromaWidth(), f.v.data(),
                                    f.ChromaWidth(), false);
    c.frames.emplace_back(out.data.begin(), out.data.end());
    c.keys.push_back(out.keyFrame);
    // The reconstruction and the tables are those of the latest picture, so both are taken before
    // the next Encode.
    c.reconstructions.push_back(Visible(encoder.Reconstruction(), settings.width, settings.height));
    c.acTables.push_back(encoder.LastAcTables());
  }
  return c;
}

// Index of the first frame where decoder and encoder differ, or -1.
inline int FirstMismatch(const Coded& c, const Decoded& d) {
  // A picture the decoder did not deliver counts as a mismatch at its index. Surplus decoded
  // pictures go unnoticed and an empty clip gives -1, which is why callers compare the counts as
  // well.
  for (std::size_t i = 0; i < c.reconstructions.size(); ++i) {
    if (i >= d.frames.size()) return int(i);
    const Yuv& a = c.reconstructions[i];
    const Yuv& b = d.frames[i];
    if (a.y != b.y || a.u != b.u || a.v != b.v) return int(i);
  }
  return -1;
}

// Needs b at least as long as a. A mean squared error of 1 gives about 48.1 dB, and 38 dB is an
// error of about 10.3.
inline double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  double se = 0;
  for (std::size_t i = 0; i < a.size(); ++i) se += double(int(a[i]) - int(b[i])) * (int(a[i]) - int(b[i]));
  // Equal planes would divide by zero; 99 stands for a perfect match.
  if (se == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * double(a.size()) / se);
}

}  // namespace kolvat::test::wmv3
