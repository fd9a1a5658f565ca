#include "platform/wmf/ffmpeg/writer_video_encoder.h"

#include <algorithm>
#include <cmath>

#include "platform/wmf/ffmpeg/writer_muxer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace kolvat::ffmpeg {

namespace {

int BucketBits(DWORD bitrate, DWORD windowMs) {
  return static_cast<int>(std::min<std::int64_t>(std::int64_t(bitrate) * windowMs / 1000, 1 << 30));
}

void SetRateControl(const VideoPlan& plan, AVCodecContext* c) {
  if (plan.vbr && plan.vbrQuality > 0) {
    // Constant quality: 100 is the finest quantiser, 1 the coarsest.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * (31 - (plan.vbrQuality - 1) * 29 / 99);
    return;
  }
  if (plan.bitrate) c->bit_rate = plan.bitrate;
  if (plan.vbr) {
    // Around the average rate; a peak rate and window bound it when given.
    if (plan.peakBitrate > plan.bitrate && plan.peakWindowMs) {
      c->rc_max_rate = plan.peakBitrate;
      c->rc_buffer_size = BucketBits(plan.peakBitrate, plan.peakWindowMs);
    }
    return;
  }
  // Constant rate: the buffer window is a leaky bucket drained at the
  // stream's rate.
  if (plan.bitrate && plan.bufferWindowMs) {
    c->rc_max_rate = plan.bitrate;
    c->rc_buffer_size = BucketBits(plan.bitrate, plan.bufferWindowMs);
  }
}

}  // namespace

VideoEncoder::~VideoEncoder() = default;

HRESULT VideoEncoder::Open(const VideoPlan& plan, const VideoInputFormat& input) {
  const AVCodec* codec = avcodec_find_encoder_by_name(plan.encoder);
  if (!codec) return NS_E_CODEC_UNAVAILABLE;
  ctx_.reset(avcodec_alloc_context3(codec));
  packet_.reset(av_packet_alloc());
  if (!ctx_ || !packet_) return E_OUTOFMEMORY;

  AVCodecContext* c = ctx_.get();
  c->width = plan.width;
  c->height = plan.height;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  // One tick per frame: the encoders write the rate into their headers from
  // the time base.
  av_reduce(&c->time_base.num, &c->time_base.den, plan.frameDuration, 10000000, 1 << 30);
  c->framerate = av_inv_q(c->time_base);
  c->sample_aspect_ratio = {1, 1};
  c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  c->thread_count = 1;
  SetRateControl(plan, c);
  if (plan.gopSize > 0) c->gop_size = plan.gopSize;
  // Quality (sharp frames against smooth motion) bounds the coarsest
  // quantiser a little, from 31 at 0 to 25 at 100: frames are never dropped
  // here, so a tighter bound would override the bit rate at low rates.
  if (plan.quality >= 0) c->qmax = 31 - plan.quality * 6 / 100;
  int err = avcodec_open2(c, codec, nullptr);
  if (err < 0) return HrFromCodecError(err, NS_E_INVALID_OUTPUT_FORMAT);

  for (auto& f : frames_) {
    f.reset(av_frame_alloc());
    if (!f) return E_OUTOFMEMORY;
    f->format = c->pix_fmt;
    f->width = c->width;
    f->height = c->height;
    if (av_frame_get_buffer(f.get(), 0) < 0) return E_OUTOFMEMORY;
  }

  input_ = input;
  frameDuration_ = plan.frameDuration;
  const AVPixelFormat src = input.bytesPerPixel == 4 ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_BGR24;
  sws_.reset(sws_getContext(input.width, input.height, src, c->width, c->height, c->pix_fmt, SWS_BICUBIC,
                            nullptr, nullptr, nullptr));
  if (!sws_) return NS_E_INVALID_INPUT_FORMAT;
  anyFrame_ = false;
  lastPts_ = 0;
  return S_OK;
}

AVFrame* VideoEncoder::WritableFrame() {
  for (auto& f : frames_)
    if (av_frame_is_writable(f.get())) return f.get();
  // All still held by the encoder: give one fresh buffers.
  AVFrame* f = frames_[0].get();
  return av_frame_make_writable(f) < 0 ? nullptr : f;
}

HRESULT VideoEncoder::Encode(const BYTE* data, DWORD length, QWORD sampleTime) {
  if (!ctx_ || !muxer_) return NS_E_INVALID_REQUEST;
  if (!data || length < input_.minBytes) return E_INVALIDARG;
  AVFrame* frame = WritableFrame();
  if (!frame) return E_OUTOFMEMORY;

  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(input_.stride);
  const std::uint8_t* first = data;
  int srcStride = static_cast<int>(stride);
  if (input_.bottomUp) {  // walk from the top row, which is last in memory
    first = data + stride * (input_.height - 1);
    srcStride = -srcStride;
  }
  const std::uint8_t* srcPlanes[4] = {first, nullptr, nullptr, nullptr};
  const int srcStrides[4] = {srcStride, 0, 0, 0};
  if (sws_scale(sws_.get(), srcPlanes, srcStrides, 0, input_.height, frame->data, frame->linesize) <= 0)
    return E_FAIL;

  // Frame numbers from the sample time, kept strictly increasing.
  std::int64_t pts = static_cast<std::int64_t>(std::llround(double(sampleTime) / double(frameDuration_)));
  if (anyFrame_ && pts <= lastPts_) pts = lastPts_ + 1;
  frame->pts = pts;
  frame->pict_type = AV_PICTURE_TYPE_NONE;
  frame->quality = ctx_->global_quality;  // the quantiser of constant-quality coding
  lastPts_ = pts;
  anyFrame_ = true;

  int err = avcodec_send_frame(ctx_.get(), frame);
  if (err < 0) return HrFromCodecError(err, E_FAIL);
  return Drain();
}

HRESULT VideoEncoder::Drain() {
  for (;;) {
    int err = avcodec_receive_packet(ctx_.get(), packet_.get());
    if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return S_OK;
    if (err < 0) return HrFromCodecError(err, E_FAIL);
    packet_->duration = 1;
    HRESULT hr = muxer_->WritePacket(streamIndex_, packet_.get());
    av_packet_unref(packet_.get());
    if (FAILED(hr)) return hr;
  }
}

HRESULT VideoEncoder::Flush() {
  if (!ctx_ || !muxer_) return NS_E_INVALID_REQUEST;
  int err = avcodec_send_frame(ctx_.get(), nullptr);
  if (err < 0 && err != AVERROR_EOF) return HrFromCodecError(err, E_FAIL);
  return Drain();
}

}  // namespace kolvat::ffmpeg
