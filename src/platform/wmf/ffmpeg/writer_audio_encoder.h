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
  const AVCodecContext* Context() const { return ctx.get(); }
  void Attach(Muxer* target, int index) {
    muxer = target;
    streamIndex = index;
  }

  // A trailing partial sample frame is ignored. The first sample's time
  // places the stream; later samples follow on without gaps. Packets may
  // carry times below the first sample's (the encoder's start-up).
  [[nodiscard]] HRESULT Encode(const BYTE* data, DWORD length, QWORD sampleTime);
  // Resampler tail, the last short frame, a frame of silence that completes
  // it, then the encoder's own delay.
  [[nodiscard]] HRESULT Flush();
  // The end of the last sound taken, 100-ns units (the encoder's padding and
  // lead not counted); 0 before any.
  QWORD ContentEnd() const;

 private:
  [[nodiscard]] HRESULT EncodeSilence(std::int64_t pts);
  [[nodiscard]] HRESULT Convert(const BYTE* data, int samples);
  [[nodiscard]] HRESULT EncodeFrames(bool final);
  [[nodiscard]] HRESULT Drain();

  AudioInputFormat inputFormat;
  AvPtr<AVCodecContext> ctx;
  AvPtr<SwrContext> resampler;
  AvPtr<AVAudioFifo> fifo;
  AvPtr<AVFrame> frame;
  AvPtr<AVPacket> packet;
  std::vector<std::uint8_t*> scratchPlanes;  // resampler output, grown on demand
  CodecBuffer scratchBuffer;
  int scratchCapacity = 0;  // samples per plane
  std::int64_t nextPts = 0;
  bool started = false;
  QWORD startTime = 0;       // the first sample's time
  std::uint64_t samplesIn = 0;  // input sample frames taken
  Muxer* muxer = nullptr;
  int streamIndex = -1;
};

}  // namespace kolvat::ffmpeg
