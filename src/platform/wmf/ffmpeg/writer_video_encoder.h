#pragma once
// One video input: converts bottom-up (or top-down) BGR samples straight
// into the encoder's YUV frame, scaling when the input size differs, and
// hands the packets to the muxer.
#include <array>
#include <vector>

#include "platform/memory/codec_memory.h"
#include "platform/wmf/ffmpeg/writer_av.h"
#include "platform/wmf/ffmpeg/writer_plan.h"

namespace kolvat::ffmpeg {

class Muxer;

class VideoEncoder {
 public:
  VideoEncoder() = default;
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;
  ~VideoEncoder();

  [[nodiscard]] HRESULT Open(const VideoPlan& plan, const VideoInputFormat& input);
  const AVCodecContext* Context() const { return ctx_.get(); }
  void Attach(Muxer* muxer, int streamIndex) {
    muxer_ = muxer;
    streamIndex_ = streamIndex;
  }

  // E_INVALIDARG when the sample is shorter than the input format needs.
  // A clean point (WM_SF_CLEANPOINT) is coded as a key frame.
  [[nodiscard]] HRESULT Encode(const BYTE* data, DWORD length, QWORD sampleTime, DWORD flags);
  [[nodiscard]] HRESULT Flush();
  // The end of the last frame taken (its slot's end), 100-ns units; 0 before any.
  QWORD ContentEnd() const { return anyFrame_ ? QWORD(lastPts_ + 1) * QWORD(frameDuration_) : 0; }

 private:
  [[nodiscard]] HRESULT Drain();
  AVFrame* WritableFrame();
  void PlanTail();
  [[nodiscard]] HRESULT Convert(const BYTE* data, AVFrame* frame);
  [[nodiscard]] HRESULT Slice(const std::uint8_t* top, int firstRow, int rows, AVFrame* frame);

  VideoInputFormat input_;
  LONGLONG frameDuration_ = 0;
  AvPtr<AVCodecContext> ctx_;
  AvPtr<SwsContext> sws_;
  AvPtr<AVPacket> packet_;
  // The encoder keeps references to recent pictures; a few frames in turn
  // spare a copy or an allocation per frame.
  std::array<AvPtr<AVFrame>, 4> frames_;
  CodecBuffer tail_;  // the rows that end the sample, with room after them
  int tailRows_ = 0;
  std::size_t tailBytes_ = 0;
  std::int64_t lastPts_ = 0;
  bool anyFrame_ = false;
  Muxer* muxer_ = nullptr;
  int streamIndex_ = -1;
};

}  // namespace kolvat::ffmpeg
