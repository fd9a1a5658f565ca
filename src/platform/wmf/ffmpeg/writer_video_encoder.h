#pragma once
// One video input: converts bottom-up (or top-down) BGR samples straight
// into the encoder's YUV frame, scaling when the input size differs, and
// hands the packets to the muxer.
#include <array>
#include <memory>
#include <vector>

#include "platform/memory/codec_memory.h"
#include "platform/wmf/ffmpeg/writer_av.h"
#include "platform/wmf/ffmpeg/writer_plan.h"
#include "platform/wmf/ffmpeg/writer_wmv3.h"

namespace kolvat::ffmpeg {

class GroupEncoders;
class Muxer;

class VideoEncoder {
 public:
  VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;
  ~VideoEncoder();

  [[nodiscard]] HRESULT Open(const VideoPlan& plan, const VideoInputFormat& input);
  const AVCodecContext* Context() const { return ctx.get(); }
  void Attach(Muxer* target, int index);

  // E_INVALIDARG when the sample is shorter than the input format needs.
  // A clean point (WM_SF_CLEANPOINT) is coded as a key frame.
  [[nodiscard]] HRESULT Encode(const BYTE* data, DWORD length, QWORD sampleTime, DWORD flags);
  [[nodiscard]] HRESULT Flush();
  // The end of the last frame taken (its slot's end), 100-ns units; 0 before any.
  QWORD ContentEnd() const { return anyFrame ? QWORD(lastPts + 1) * QWORD(frameDuration) : 0; }

 private:
  [[nodiscard]] HRESULT Drain();
  AVFrame* WritableFrame();
  void PlanTail();
  [[nodiscard]] HRESULT Convert(const BYTE* data, AVFrame* frame);
  [[nodiscard]] HRESULT Slice(const std::uint8_t* top, int firstRow, int rows, AVFrame* frame);

  VideoInputFormat inputFormat;
  LONGLONG frameDuration = 0;
  AvPtr<AVCodecContext> ctx;
  AvPtr<SwsContext> scaler;
  AvPtr<AVPacket> packet;
  // The encoder keeps references to recent pictures; a few frames in turn
  // spare a copy or an allocation per frame.
  std::array<AvPtr<AVFrame>, 4> frames;
  CodecBuffer tail;  // the rows that end the sample, with room after them
  int tailRows = 0;
  std::size_t tailBytes = 0;
  std::int64_t lastPts = 0;
  bool anyFrame = false;
  std::unique_ptr<Wmv3Stream> own;  // the project's WMV3 encoder, in place of FFmpeg's
  Muxer* muxer = nullptr;
  int streamIndex = -1;
  // With more than one writing thread: the key-frame groups encoded side by
  // side (the context above then only describes the stream).
  std::unique_ptr<GroupEncoders> parallel;
  LONGLONG groupSpan = 0;  // 100-ns units
  int groupsInFlight = 0;
};

}  // namespace kolvat::ffmpeg
