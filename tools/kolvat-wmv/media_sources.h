#pragma once
// Where the frames and samples that encode writes come from. A video source
// hands out video arrays (any size: WriteVideo resizes them to the array
// format); an audio source fills interleaved 16-bit sample frames.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "library.h"
#include "options.h"
#include "wav_file.h"

namespace kolvat::cli {

class VideoSource {
 public:
  virtual ~VideoSource() = default;
  virtual long FrameCount() const = 0;  // -1 when not known in advance
  // The next frame, owned by the source until the next call; null at the end.
  virtual SAFEARRAY* Next() = 0;
};

class AudioSource {
 public:
  virtual ~AudioSource() = default;
  virtual long Rate() const = 0;
  virtual long Channels() const = 0;
  // Up to `frames` sample frames into `out`; 0 at the end.
  virtual long Read(std::int16_t* out, long frames) = 0;
};

// The moving test picture, `count` frames.
std::unique_ptr<VideoSource> PatternVideo(int width, int height, double rate, long count);
// PNG and BMP files of a folder, in name order.
std::unique_ptr<VideoSource> FolderVideo(const std::string& folder);
// The size of the first of those pictures.
FrameSize FirstPictureSize(const std::string& folder);
// Frames of 4 bytes a pixel (blue, green, red, unused), bottom row first, one
// after another; "-" reads standard input.
std::unique_ptr<VideoSource> RawVideo(const std::string& path, FrameSize size);

// The test tone, or silence, for `frames` sample frames.
std::unique_ptr<AudioSource> ToneAudio(long rate, long channels, std::int64_t frames);
std::unique_ptr<AudioSource> SilentAudio(long rate, long channels, std::int64_t frames);
std::unique_ptr<AudioSource> WavFileAudio(const std::string& path);

}  // namespace kolvat::cli
