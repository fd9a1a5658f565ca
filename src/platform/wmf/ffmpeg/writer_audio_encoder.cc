#include "platform/wmf/ffmpeg/writer_audio_encoder.h"

#include "platform/wmf/ffmpeg/writer_muxer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace kolvat::ffmpeg {

AudioEncoder::~AudioEncoder() = default;

HRESULT AudioEncoder::Open(const AudioPlan& plan, const AudioInputFormat& input) {
  const AVCodec* codec = avcodec_find_encoder_by_name(plan.encoder);
  if (!codec) return NS_E_CODEC_UNAVAILABLE;
  ctx_.reset(avcodec_alloc_context3(codec));
  packet_.reset(av_packet_alloc());
  frame_.reset(av_frame_alloc());
  if (!ctx_ || !packet_ || !frame_) return E_OUTOFMEMORY;

  AVCodecContext* c = ctx_.get();
  c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
  c->sample_rate = plan.sampleRate;
  av_channel_layout_default(&c->ch_layout, plan.channels);
  c->bit_rate = plan.bitrate;
  c->time_base = {1, plan.sampleRate};
  c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int err = avcodec_open2(c, codec, nullptr);
  if (err < 0) return HrFromCodecError(err, NS_E_INVALID_OUTPUT_FORMAT);
  if (c->frame_size <= 0) return NS_E_INVALID_OUTPUT_FORMAT;

  AVChannelLayout inLayout;
  av_channel_layout_default(&inLayout, input.channels);
  SwrContext* swr = nullptr;
  err = swr_alloc_set_opts2(&swr, &c->ch_layout, c->sample_fmt, c->sample_rate, &inLayout, AV_SAMPLE_FMT_S16,
                            input.sampleRate, 0, nullptr);
  av_channel_layout_uninit(&inLayout);
  swr_.reset(swr);
  if (err < 0 || !swr_ || swr_init(swr_.get()) < 0) return NS_E_INVALID_INPUT_FORMAT;

  fifo_.reset(av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, 4 * c->frame_size));
  if (!fifo_) return E_OUTOFMEMORY;
  frame_->format = c->sample_fmt;
  frame_->sample_rate = c->sample_rate;
  frame_->nb_samples = c->frame_size;
  if (av_channel_layout_copy(&frame_->ch_layout, &c->ch_layout) < 0 || av_frame_get_buffer(frame_.get(), 0) < 0)
    return E_OUTOFMEMORY;

  input_ = input;
  started_ = false;
  samplesIn_ = 0;
  nextPts_ = 0;
  return S_OK;
}

HRESULT AudioEncoder::Convert(const BYTE* data, int samples) {
  const int needed = swr_get_out_samples(swr_.get(), samples);
  if (needed < 0) return E_FAIL;
  if (needed > scratchCapacity_ || scratchPlanes_.empty()) {
    const int channels = ctx_->ch_layout.nb_channels;
    const int capacity = std::max(needed, ctx_->frame_size);
    int size = av_samples_get_buffer_size(nullptr, channels, capacity, ctx_->sample_fmt, 0);
    if (size < 0) return E_OUTOFMEMORY;
    // The resampler writes at most `capacity` samples a plane.
    std::uint8_t* scratch = scratch_.Room(static_cast<std::size_t>(size));
    if (!scratch) return E_OUTOFMEMORY;
    scratchPlanes_.assign(channels, nullptr);
    if (av_samples_fill_arrays(scratchPlanes_.data(), nullptr, scratch, channels, capacity,
                               ctx_->sample_fmt, 0) < 0)
      return E_OUTOFMEMORY;
    scratchCapacity_ = capacity;
  }
  const std::uint8_t* in[1] = {data};
  int got = swr_convert(swr_.get(), scratchPlanes_.data(), scratchCapacity_, data ? in : nullptr, samples);
  if (got < 0) return E_FAIL;
  if (got > 0 &&
      av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(scratchPlanes_.data()), got) < got)
    return E_OUTOFMEMORY;
  return S_OK;
}

HRESULT AudioEncoder::Encode(const BYTE* data, DWORD length, QWORD sampleTime) {
  if (!ctx_ || !muxer_) return NS_E_INVALID_REQUEST;
  if (!data && length) return E_INVALIDARG;
  if (!started_) {
    nextPts_ = av_rescale(static_cast<std::int64_t>(sampleTime), ctx_->sample_rate, 10000000);
    started_ = true;
    startTime_ = sampleTime;
  }
  const int samples = static_cast<int>(length / input_.blockAlign);
  if (samples == 0) return S_OK;
  HRESULT hr = Convert(data, samples);
  if (FAILED(hr)) return hr;
  samplesIn_ += static_cast<std::uint64_t>(samples);
  return EncodeFrames(false);
}

QWORD AudioEncoder::ContentEnd() const {
  if (!started_ || samplesIn_ == 0) return 0;
  return startTime_ + static_cast<QWORD>(av_rescale(static_cast<std::int64_t>(samplesIn_), 10000000, input_.sampleRate));
}

HRESULT AudioEncoder::EncodeFrames(bool final) {
  const int frameSize = ctx_->frame_size;
  for (;;) {
    const int available = av_audio_fifo_size(fifo_.get());
    if (available == 0 || (!final && available < frameSize)) return S_OK;
    if (av_frame_make_writable(frame_.get()) < 0) return E_OUTOFMEMORY;
    const int take = std::min(available, frameSize);
    frame_->nb_samples = take;  // the encoder pads a short last frame
    if (av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame_->data), take) < take) return E_FAIL;
    frame_->pts = nextPts_;
    nextPts_ += take;
    int err = avcodec_send_frame(ctx_.get(), frame_.get());
    frame_->nb_samples = frameSize;
    if (err < 0) return HrFromCodecError(err, E_FAIL);
    HRESULT hr = Drain();
    if (FAILED(hr)) return hr;
  }
}

HRESULT AudioEncoder::Drain() {
  for (;;) {
    int err = avcodec_receive_packet(ctx_.get(), packet_.get());
    if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return S_OK;
    if (err < 0) return HrFromCodecError(err, E_FAIL);
    // The encoder's first packet holds only its look-ahead, stamped before
    // time 0: dropping it keeps every time stamp non-negative and the sound
    // where it was written, in step with the pictures. (A decoder gives
    // nothing for the first two packets it is fed, so the sound decodes from
    // its third frame on; readers put silence before it.)
    if (packet_->pts != AV_NOPTS_VALUE && packet_->pts < 0) {
      av_packet_unref(packet_.get());
      continue;
    }
    HRESULT hr = muxer_->WritePacket(streamIndex_, packet_.get());
    av_packet_unref(packet_.get());
    if (FAILED(hr)) return hr;
  }
}

HRESULT AudioEncoder::Flush() {
  if (!ctx_ || !muxer_) return NS_E_INVALID_REQUEST;
  HRESULT hr = Convert(nullptr, 0);
  if (SUCCEEDED(hr)) hr = EncodeFrames(true);
  if (FAILED(hr)) return hr;
  int err = avcodec_send_frame(ctx_.get(), nullptr);
  if (err < 0 && err != AVERROR_EOF) return HrFromCodecError(err, E_FAIL);
  return Drain();
}

}  // namespace kolvat::ffmpeg
