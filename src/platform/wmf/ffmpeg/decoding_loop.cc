#include "platform/wmf/ffmpeg/decoding_loop.h"

namespace kolvat::ffmpeg {

namespace {

// Pictures of a decoder opened after a flush, from the pool of the one
// first opened (its `opaque`), laid out for the decoding one's format.
int PooledPicture(AVCodecContext* ctx, AVFrame* frame, int flags) {
  auto* owner = static_cast<AVCodecContext*>(ctx->opaque);
  owner->pix_fmt = ctx->pix_fmt;
  owner->width = ctx->width;
  owner->height = ctx->height;
  owner->coded_width = ctx->coded_width;
  owner->coded_height = ctx->coded_height;
  return avcodec_default_get_buffer2(owner, frame, flags);
}

// Decoders that take their pictures from get_buffer2 as FFmpeg's own does.
bool PoolsPictures(const AVCodecContext* ctx) {
  return ctx->codec_type == AVMEDIA_TYPE_VIDEO && (ctx->codec->capabilities & AV_CODEC_CAP_DR1) &&
         ctx->get_buffer2 == avcodec_default_get_buffer2 && !ctx->hw_frames_ctx;
}

}  // namespace

bool DecodingLoop::Open(const AVStream* stream) {
  codecContext.reset();
  poolOwner.reset();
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
  // EAGAIN (more input needed) and EOF (drain finished) are normal ends of the receive loop, so
  // they leave lastError alone.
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
    AVCodecContext* owner =
        poolOwner ? poolOwner.get() : PoolsPictures(codecContext.get()) ? codecContext.get() : nullptr;
    if (owner) {
      fresh->get_buffer2 = PooledPicture;
      fresh->opaque = owner;
      // One thread decodes (above); no frame threading is asked for either,
      // which FFmpeg refuses, warning, with a callback of one's own.
      fresh->thread_type = 0;
    }
    if (avcodec_open2(fresh.get(), codec, nullptr) >= 0) {
      if (owner && !poolOwner) {
        // Its own pictures go back to the pool; it decodes nothing more.
        avcodec_flush_buffers(codecContext.get());
        poolOwner = std::move(codecContext);
      }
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
