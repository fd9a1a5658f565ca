#include "platform/wmf/ffmpeg/writer_video_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/wmf/ffmpeg/writer_muxer.h"
#include "platform/threads.h"
#include "platform/wmf/ffmpeg/writer_video_groups.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace kolvat::ffmpeg {

namespace {

constexpr double kMostBucketBits = 1 << 30;

double FrameBits(DWORD bitrate, LONGLONG frameDuration) {
  return double(bitrate) * double(std::max<LONGLONG>(frameDuration, 0)) / 1e7;
}

// The bucket holds at least the bits of one frame time: the encoder refuses
// a smaller one, which a short window at a slow rate (2 s frames, a 1.5 s
// window) would give.
int BucketBits(DWORD bitrate, DWORD windowMs, LONGLONG frameDuration) {
  const double window = double(bitrate) * windowMs / 1000;
  return static_cast<int>(std::min(std::max(window, std::ceil(FrameBits(bitrate, frameDuration))), kMostBucketBits));
}

void SetRateControl(const VideoPlan& plan, AVCodecContext* c) {
  // Frames so far apart (minutes) that one frame time holds more bits than
  // a bucket can: a budget bounds nothing there, so the finest quantiser.
  const double frameBits = FrameBits(std::max(plan.bitrate, plan.peakBitrate), plan.frameDuration);
  if ((plan.vbr && plan.vbrQuality > 0) || frameBits > kMostBucketBits) {
    // Constant quality: 100 is the finest quantiser, 1 the coarsest.
    const int quality = frameBits > kMostBucketBits ? 100 : plan.vbrQuality;
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * (31 - (quality - 1) * 29 / 99);
    return;
  }
  // The rate control strays from the average by a few frame times' bits;
  // FFmpeg's default allows too few for frames seconds apart.
  c->bit_rate_tolerance = static_cast<int>(std::max<double>(c->bit_rate_tolerance, std::min(5 * frameBits, 2147483647.0)));
  if (plan.bitrate) c->bit_rate = plan.bitrate;
  if (plan.vbr) {
    // Around the average rate; a peak rate and window bound it when given.
    if (plan.peakBitrate > plan.bitrate && plan.peakWindowMs) {
      c->rc_max_rate = plan.peakBitrate;
      c->rc_buffer_size = BucketBits(plan.peakBitrate, plan.peakWindowMs, plan.frameDuration);
    }
    return;
  }
  // Constant rate: the buffer window is a leaky bucket drained at the
  // stream's rate. The average aims a little below that rate: aimed at it
  // exactly, the rate control has no room under the bucket's bound (FFmpeg
  // calls those constraints impossible).
  if (plan.bitrate && plan.bufferWindowMs) {
    c->bit_rate = plan.bitrate - plan.bitrate / 32;
    c->rc_max_rate = plan.bitrate;
    c->rc_buffer_size = BucketBits(plan.bitrate, plan.bufferWindowMs, plan.frameDuration);
  }
}

// The encoder as the plan sets it up; every encoder of one stream is set up
// alike, so they share one header.
HRESULT OpenContext(const VideoPlan& plan, AvPtr<AVCodecContext>* out) {
  const AVCodec* codec = IsOwnWmv3(plan) ? nullptr : avcodec_find_encoder_by_name(plan.encoder);
  if (!codec && !IsOwnWmv3(plan)) return NS_E_CODEC_UNAVAILABLE;
  out->reset(avcodec_alloc_context3(codec));
  if (!*out) return E_OUTOFMEMORY;

  AVCodecContext* c = out->get();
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
  if (!codec) return S_OK;  // the project's WMV3 encoder opens on it
  int err = avcodec_open2(c, codec, nullptr);
  if (err < 0) return HrFromCodecError(err, NS_E_INVALID_OUTPUT_FORMAT);
  return S_OK;
}

// Encoders that code each picture at once, with no look-ahead or
// reordering, and on one thread only: their key-frame groups are encoded
// side by side.
bool EncodesGroupsApart(const char* encoder) {
  return std::strcmp(encoder, "wmv1") == 0 || std::strcmp(encoder, "wmv2") == 0;
}

}  // namespace

VideoEncoder::VideoEncoder() = default;
VideoEncoder::~VideoEncoder() = default;

HRESULT VideoEncoder::Open(const VideoPlan& plan, const VideoInputFormat& input) {
  parallel.reset();
  packet.reset(av_packet_alloc());
  if (!packet) return E_OUTOFMEMORY;
  HRESULT hr = OpenContext(plan, &ctx);
  if (FAILED(hr)) return hr;
  AVCodecContext* c = ctx.get();
  if (IsOwnWmv3(plan)) {
    own = std::make_unique<Wmv3Stream>();
    hr = own->Open(plan, c);
    if (FAILED(hr)) return hr;
  }

  inputFormat = input;
  PlanTail();
  const int threads = DefaultThreads();
  if (threads > 1 && !own && EncodesGroupsApart(plan.encoder) && c->max_b_frames == 0) {
    // The context above stays idle: it describes the stream to the file.
    parallel = std::make_unique<GroupEncoders>();
    hr = parallel->Start(
        threads, std::max(c->gop_size, 1), input, input.bottomUp ? tailRows : input.height - tailRows, c->width,
        c->height,
        [plan](AvPtr<AVCodecContext>* out) { return OpenContext(plan, out); },
        [this](AVPacket* p) { return muxer->WritePacket(streamIndex, p); });
    if (FAILED(hr)) return hr;
    groupSpan = LONGLONG(std::max(c->gop_size, 1)) * plan.frameDuration;
    groupsInFlight = threads * 2 + 1;
  }

  for (auto& f : frames) {
    if (parallel) break;  // the group encoders hold the pictures
    f.reset(av_frame_alloc());
    if (!f) return E_OUTOFMEMORY;
    f->format = c->pix_fmt;
    f->width = c->width;
    f->height = c->height;
    if (av_frame_get_buffer(f.get(), 0) < 0) return E_OUTOFMEMORY;
  }

  frameDuration = plan.frameDuration;
  const AVPixelFormat src = input.bytesPerPixel == 4 ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_BGR24;
  scaler.reset(sws_getContext(input.width, input.height, src, c->width, c->height, c->pix_fmt, SWS_BICUBIC,
                            nullptr, nullptr, nullptr));
  if (!scaler) return NS_E_INVALID_INPUT_FORMAT;
  anyFrame = false;
  lastPts = 0;
  return S_OK;
}

// swscale's row readers may read a little past the end of a row. Rows that
// end at the sample's end are converted from a copy with room after it, so
// nothing past the sample is ever read.
constexpr std::size_t kReadSlack = 256;

void VideoEncoder::Attach(Muxer* target, int index) {
  muxer = target;
  streamIndex = index;
  // Pictures come out up to the groups in flight late: the file waits for
  // them instead of writing the other streams far ahead.
  if (parallel) muxer->AllowLag(groupSpan * groupsInFlight);
}

void VideoEncoder::PlanTail() {
  const std::size_t row = std::size_t(inputFormat.width) * inputFormat.bytesPerPixel;
  int rows = static_cast<int>(std::max<std::size_t>(1, (kReadSlack + inputFormat.stride - 1) / inputFormat.stride));
  // Slices must start on an even picture row (4:2:0 chroma rows).
  if (inputFormat.bottomUp) rows += rows % 2;
  else if ((inputFormat.height - rows) % 2) ++rows;
  tailRows = std::min(rows, inputFormat.height);
  tailBytes = inputFormat.stride * (tailRows - 1) + row;
  const std::size_t room = inputFormat.stride * tailRows + kReadSlack;
  if (std::uint8_t* bytes = tail.Room(room)) std::memset(bytes, 0, room);
}

HRESULT VideoEncoder::Slice(const std::uint8_t* top, int firstRow, int rows, AVFrame* frame) {
  if (rows <= 0) return S_OK;
  const int stride = static_cast<int>(inputFormat.stride);
  const std::uint8_t* planes[4] = {top, nullptr, nullptr, nullptr};
  const int strides[4] = {inputFormat.bottomUp ? -stride : stride, 0, 0, 0};
  return sws_scale(scaler.get(), planes, strides, firstRow, rows, frame->data, frame->linesize) < 0 ? E_FAIL : S_OK;
}

HRESULT VideoEncoder::Convert(const BYTE* data, AVFrame* frame) {
  const std::size_t stride = inputFormat.stride;
  const int h = inputFormat.height, k = tailRows;
  // The last k rows in memory go through the padded copy.
  if (!tail.Data()) return E_OUTOFMEMORY;
  std::memcpy(tail.Data(), data + stride * (h - k), tailBytes);
  if (inputFormat.bottomUp) {  // memory runs bottom row first: the picture's top rows are the tail
    HRESULT hr = Slice(tail.Data() + stride * (k - 1), 0, k, frame);
    if (FAILED(hr)) return hr;
    return Slice(data + stride * (h - 1 - k), k, h - k, frame);
  }
  HRESULT hr = Slice(data, 0, h - k, frame);
  if (FAILED(hr)) return hr;
  return Slice(tail.Data(), h - k, k, frame);
}

AVFrame* VideoEncoder::WritableFrame() {
  for (auto& f : frames)
    if (av_frame_is_writable(f.get())) return f.get();
  // All still held by the encoder: give one fresh buffers.
  AVFrame* f = frames[0].get();
  return av_frame_make_writable(f) < 0 ? nullptr : f;
}

HRESULT VideoEncoder::Encode(const BYTE* data, DWORD length, QWORD sampleTime, DWORD flags) {
  if (!ctx || !muxer) return NS_E_INVALID_REQUEST;
  if (!data || length < inputFormat.minBytes) return E_INVALIDARG;
  // The frame's slot on the profile's frame grid. Samples come faster than
  // the profile's rate when two fall into one slot: the later one is dropped,
  // as the encoder runs at the profile's rate and the sound must stay in step.
  const std::int64_t pts = static_cast<std::int64_t>(std::llround(double(sampleTime) / double(frameDuration)));
  if (anyFrame && pts <= lastPts) return S_OK;

  AVFrame* frame = parallel ? parallel->TakePicture() : WritableFrame();
  if (!frame) {
    HRESULT failed = parallel ? parallel->Failure() : S_OK;
    return FAILED(failed) ? failed : E_OUTOFMEMORY;
  }
  frame->pts = pts;
  frame->pict_type = flags & WM_SF_CLEANPOINT ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  frame->quality = ctx->global_quality;  // the quantiser of constant-quality coding
  if (parallel) {
    // A copy as it came: the worker that encodes it converts it.
    std::uint8_t* input = parallel->Input(frame);
    if (!input) return E_UNEXPECTED;
    std::memcpy(input, data, inputFormat.minBytes);
    HRESULT hr = parallel->Submit(frame, (flags & WM_SF_CLEANPOINT) != 0);
    if (FAILED(hr)) return hr;
    lastPts = pts;
    anyFrame = true;
    return S_OK;
  }
  HRESULT hr = Convert(data, frame);
  if (FAILED(hr)) return hr;
  lastPts = pts;
  anyFrame = true;

  if (own) {
    hr = own->Encode(frame, pts, flags & WM_SF_CLEANPOINT, packet.get());
    if (FAILED(hr)) return hr;
    hr = muxer->WritePacket(streamIndex, packet.get());
    av_packet_unref(packet.get());
    return hr;
  }
  int err = avcodec_send_frame(ctx.get(), frame);
  if (err < 0) return HrFromCodecError(err, E_FAIL);
  return Drain();
}

HRESULT VideoEncoder::Drain() {
  for (;;) {
    int err = avcodec_receive_packet(ctx.get(), packet.get());
    if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return S_OK;
    if (err < 0) return HrFromCodecError(err, E_FAIL);
    packet->duration = 1;
    HRESULT hr = muxer->WritePacket(streamIndex, packet.get());
    av_packet_unref(packet.get());
    if (FAILED(hr)) return hr;
  }
}

HRESULT VideoEncoder::Flush() {
  if (!ctx || !muxer) return NS_E_INVALID_REQUEST;
  if (parallel) return parallel->Finish();
  if (own) return S_OK;  // it holds no pictures back
  int err = avcodec_send_frame(ctx.get(), nullptr);
  if (err < 0 && err != AVERROR_EOF) return HrFromCodecError(err, E_FAIL);
  return Drain();
}

}  // namespace kolvat::ffmpeg
