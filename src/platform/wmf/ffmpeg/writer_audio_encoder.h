#pragma once
// One audio input: 16-bit PCM of any rate and channel count is resampled to
// the encoder's format and gathered in whole encoder frames.
#include <vector>

#include "platform/memory/codec_memory.h"
#include "platform/wmf/ffmpeg/writer_av.h"
#include "platform/wmf/ffmpeg/writer_plan.h"

namespace kolvat::ffmpeg {

class Muxer;

class AudioEncoder {
 public:
  AudioEncoder() = default;
  AudioEncoder(const AudioEncoder&) = delete;
  AudioEncoder& operator=(const AudioEncoder&) = delete;
  ~AudioEncoder();

  [[nodiscard]] HRESULT Open(const AudioPlan& plan, const AudioInputFormat& input);
  const AVCodecContext* Context() const { return ctx_.get(); }
  void Attach(Muxer* muxer, int streamIndex) {
    muxer_ = muxer;
    streamIndex_ = streamIndex;
  }

  // A trailing partial sample frame is ignored. The first sample's time
  // places the stream; later samples follow on without gaps.
  [[nodiscard]] HRESULT Encode(const BYTE* data, DWORD length, QWORD sampleTime);
  // Resampler tail, the last short frame, then the encoder's own delay.
  [[nodiscard]] HRESULT Flush();
  // The end of the last sound taken, 100-ns units (the encoder's padding and
  // lead not counted); 0 before any.
  QWORD ContentEnd() const;

 private:
  [[nodiscard]] HRESULT Convert(const BYTE* data, int samples);
  [[nodiscard]] HRESULT EncodeFrames(bool final);
  [[nodiscard]] HRESULT Drain();

  AudioInputFormat input_;
  AvPtr<AVCodecContext> ctx_;
  AvPtr<SwrContext> swr_;
  AvPtr<AVAudioFifo> fifo_;
  AvPtr<AVFrame> frame_;
  AvPtr<AVPacket> packet_;
  std::vector<std::uint8_t*> scratchPlanes_;  // resampler output, grown on demand
  CodecBuffer scratch_;
  int scratchCapacity_ = 0;  // samples per plane
  std::int64_t nextPts_ = 0;
  bool started_ = false;
  QWORD startTime_ = 0;       // the first sample's time
  std::uint64_t samplesIn_ = 0;  // input sample frames taken
  Muxer* muxer_ = nullptr;
  int streamIndex_ = -1;
};

}  // namespace kolvat::ffmpeg
