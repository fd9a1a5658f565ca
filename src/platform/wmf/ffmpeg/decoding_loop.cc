#include "platform/wmf/ffmpeg/decoding_loop.h"

namespace kolvat::ffmpeg {

bool DecodingLoop::Open(const AVStream* stream) {
  context_.reset();
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return false;
  ScopedCodecContext context(avcodec_alloc_context3(codec));
  if (!context) return false;
  if ((last_error_ = avcodec_parameters_to_context(context.get(), stream->codecpar)) < 0) return false;
  context->pkt_timebase = stream->time_base;
  context->thread_count = 1;
  if ((last_error_ = avcodec_open2(context.get(), codec, nullptr)) < 0) return false;
  context_ = std::move(context);
  parameters_.reset(avcodec_parameters_alloc());
  avcodec_parameters_copy(parameters_.get(), stream->codecpar);
  drained_ = false;
  return true;
}

bool DecodingLoop::Send(const AVPacket* packet) {
  if (!context_ || drained_) return false;
  int ret = avcodec_send_packet(context_.get(), packet);
  if (!packet) drained_ = true;
  if (ret < 0 && ret != AVERROR_EOF) {
    last_error_ = ret;
    return false;
  }
  return true;
}

bool DecodingLoop::Receive(AVFrame* frame) {
  if (!context_) return false;
  int ret = avcodec_receive_frame(context_.get(), frame);
  if (ret >= 0) return true;
  if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) last_error_ = ret;
  return false;
}

void DecodingLoop::Flush() {
  if (!context_) return;
  // A fresh decoder rather than avcodec_flush_buffers: some decoders (WMV2
  // among them) keep state across a flush, and the pictures after a seek
  // would then differ from those of a decode from the start.
  const AVCodec* codec = context_->codec;
  ScopedCodecContext fresh(avcodec_alloc_context3(codec));
  if (fresh && parameters_ && avcodec_parameters_to_context(fresh.get(), parameters_.get()) >= 0) {
    fresh->pkt_timebase = context_->pkt_timebase;
    fresh->thread_count = 1;
    if (avcodec_open2(fresh.get(), codec, nullptr) >= 0) {
      context_ = std::move(fresh);
      drained_ = false;
      return;
    }
  }
  avcodec_flush_buffers(context_.get());
  drained_ = false;
}

}  // namespace kolvat::ffmpeg
