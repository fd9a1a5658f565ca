#include "platform/wmf/ffmpeg/decoding_loop.h"

namespace kolvat::ffmpeg {

bool DecodingLoop::Open(const AVStream* stream) {
  codecContext.reset();
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return false;
  ScopedCodecContext context(avcodec_alloc_context3(codec));
  if (!context) return false;
  if ((lastError = avcodec_parameters_to_context(context.get(), stream->codecpar)) < 0) return false;
  context->pkt_timebase = stream->time_base;
  context->thread_count = 1;
  if ((lastError = avcodec_open2(context.get(), codec, nullptr)) < 0) return false;
  codecContext = std::move(context);
  parameters.reset(avcodec_parameters_alloc());
  avcodec_parameters_copy(parameters.get(), stream->codecpar);
  drained = false;
  fed = false;
  return true;
}

bool DecodingLoop::Send(const AVPacket* packet) {
  if (!codecContext || drained) return false;
  fed = true;
  int ret = avcodec_send_packet(codecContext.get(), packet);
  if (!packet) drained = true;
  if (ret < 0 && ret != AVERROR_EOF) {
    lastError = ret;
    return false;
  }
  return true;
}

bool DecodingLoop::Receive(AVFrame* frame) {
  if (!codecContext) return false;
  int ret = avcodec_receive_frame(codecContext.get(), frame);
  if (ret >= 0) return true;
  if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) lastError = ret;
  return false;
}

void DecodingLoop::Flush() {
  // A decoder given nothing since it opened is as fresh as a new one.
  if (!codecContext || !fed) return;
  // A fresh decoder rather than avcodec_flush_buffers: some decoders (WMV2
  // among them) keep state across a flush, and the pictures after a seek
  // would then differ from those of a decode from the start.
  const AVCodec* codec = codecContext->codec;
  ScopedCodecContext fresh(avcodec_alloc_context3(codec));
  if (fresh && parameters && avcodec_parameters_to_context(fresh.get(), parameters.get()) >= 0) {
    fresh->pkt_timebase = codecContext->pkt_timebase;
    fresh->thread_count = 1;
    if (avcodec_open2(fresh.get(), codec, nullptr) >= 0) {
      codecContext = std::move(fresh);
      drained = false;
      fed = false;
      return;
    }
  }
  avcodec_flush_buffers(codecContext.get());
  drained = false;
}

}  // namespace kolvat::ffmpeg
