#pragma once
// The project's own WMV3 encoder behind the writer's video input: it takes
// the converted 4:2:0 frames and gives packets the muxer writes, and it
// fills the codec context the muxer describes the stream from.
#include <cstdint>

#include "platform/com/hresult.h"
#include "platform/wmf/ffmpeg/writer_plan.h"
#include "platform/wmf/wmv3/encoder.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace kolvat::ffmpeg {

// Whether a plan names the project's own encoder rather than an FFmpeg one.
bool IsOwnWmv3(const VideoPlan& plan);

class Wmv3Stream {
 public:
  // ctx: allocated without a codec; gets the stream's description. Null
  // for one more encoder of a stream already described.
  [[nodiscard]] HRESULT Open(const VideoPlan& plan, AVCodecContext* ctx);
  // One picture at frame slot pts; a clean point is coded as a key frame.
  [[nodiscard]] HRESULT Encode(const AVFrame* frame, std::int64_t pts, bool keyFrame, AVPacket* packet);
  // After pictures coded only to learn them: the stream's buffer starts even.
  void RestartBuffer() { encoder.RestartBuffer(); }

 private:
  wmv3::Encoder encoder;
};

}  // namespace kolvat::ffmpeg
