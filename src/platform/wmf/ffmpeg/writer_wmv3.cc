/*
 * Adapts the wmv3 encoder to FFmpeg's frames and packets. Open turns the plan into encoder
 * settings, and given a context also describes the stream there, with the sequence header as
 * extradata. Encode, called after Open, codes one three-plane picture and copies the bytes into a
 * packet.
 */
#include "platform/wmf/ffmpeg/writer_wmv3.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

namespace kolvat::ffmpeg {

bool IsOwnWmv3(const VideoPlan& plan) { return std::strcmp(plan.encoder, "wmv3") == 0; }

HRESULT Wmv3Stream::Open(const VideoPlan& plan, AVCodecContext* ctx) {
  wmv3::EncoderSettings s;
  s.width = plan.width;
  s.height = plan.height;
  s.framesPerSecond = 10000000.0 / double(plan.frameDuration);
  // Quality 100 gives quantiser 2, 50 gives 17 (49 * 29 / 99 is 14) and 1 gives 31.
  if (plan.vbr && plan.vbrQuality > 0) {
    // Constant quality: 100 is the finest quantiser, 1 the coarsest.
    s.quantizer = 31 - (plan.vbrQuality - 1) * 29 / 99;
  } else {
    // The cap keeps the DWORD rate within int; a rate of zero falls back to a fixed quantiser.
    s.bitsPerSecond = static_cast<int>(std::min<DWORD>(plan.bitrate, 1u << 30));
    if (s.bitsPerSecond == 0) s.quantizer = 6;
    // Without a window the stream may take ten seconds to even out.
    s.bufferMilliseconds = plan.bufferWindowMs ? static_cast<int>(std::min<DWORD>(plan.bufferWindowMs, 60000)) : 10000;
  }
  // Without a group size, ten seconds of pictures: a frameDuration of 400000 is 25 per second, so
  // 250.
  s.keyFrameSpacing = plan.gopSize > 0 ? plan.gopSize : std::clamp(int(std::lround(s.framesPerSecond * 10)), 1, 300);
  if (!encoder.Open(s)) return NS_E_INVALID_OUTPUT_FORMAT;
  if (!ctx) return S_OK;

  ctx->codec_type = AVMEDIA_TYPE_VIDEO;
  ctx->codec_id = AV_CODEC_ID_WMV3;
  const auto header = encoder.SequenceHeader();
  // FFmpeg frees extradata with the context, so it must come from av_malloc's family, with zeroed
  // padding for bitstream reads past the end.
  ctx->extradata = static_cast<std::uint8_t*>(av_mallocz(header.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!ctx->extradata) return E_OUTOFMEMORY;
  std::memcpy(ctx->extradata, header.data(), header.size());
  ctx->extradata_size = static_cast<int>(header.size());
  ctx->bit_rate = plan.bitrate;
  ctx->gop_size = s.keyFrameSpacing;  // the groups a threaded write encodes apart
  return S_OK;
}

HRESULT Wmv3Stream::Encode(const AVFrame* frame, std::int64_t pts, bool keyFrame, AVPacket* packet) {
  const wmv3::EncodedFrame out = encoder.Encode(frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1],
                                                frame->data[2], frame->linesize[2], keyFrame);
  if (out.data.empty()) return E_FAIL;
  if (av_new_packet(packet, static_cast<int>(out.data.size())) < 0) return E_OUTOFMEMORY;
  std::memcpy(packet->data, out.data.data(), out.data.size());
  // Packets leave in picture order, so decoding and presentation times are equal.
  packet->pts = packet->dts = pts;
  packet->duration = 1;
  if (out.keyFrame) packet->flags |= AV_PKT_FLAG_KEY;
  return S_OK;
}

}  // namespace kolvat::ffmpeg
