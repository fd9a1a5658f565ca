// Decoded sound of a reader stream: interleaved 16-bit PCM on a clock that
// counts samples, and the sample-exact start after positioning.
#include <cstdlib>
#include <cstring>

#include "platform/wmf/ffmpeg/reader_stream.h"

namespace kolvat::ffmpeg {

bool ReaderStream::ConvertAudio(AVFrame* frame, ReaderSample* sample, int* produced) {
  if (frame->ch_layout.nb_channels <= 0) return false;
  if (!swr_ || frame->format != swr_format_ || frame->sample_rate != swr_rate_ ||
      av_channel_layout_compare(&frame->ch_layout, &swr_layout_) != 0) {
    swr_.reset();
    AVChannelLayout out{};
    // Same channel count: keep the decoder's order; otherwise a default layout.
    if (frame->ch_layout.nb_channels == channels_) av_channel_layout_copy(&out, &frame->ch_layout);
    else av_channel_layout_default(&out, channels_);
    SwrContext* s = nullptr;
    int ret = swr_alloc_set_opts2(&s, &out, AV_SAMPLE_FMT_S16, rate_, &frame->ch_layout,
                                  static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&out);
    if (ret < 0 || !s) return false;
    swr_.reset(s);
    if (swr_init(s) < 0) {
      swr_.reset();
      return false;
    }
    swr_format_ = frame->format;
    swr_rate_ = frame->sample_rate;
    av_channel_layout_uninit(&swr_layout_);
    av_channel_layout_copy(&swr_layout_, &frame->ch_layout);
  }
  const int room = swr_get_out_samples(swr_.get(), frame->nb_samples);
  if (room <= 0) return false;
  BYTE* data = nullptr;
  sample->buffer = pool_->Acquire(static_cast<DWORD>(room) * channels_ * 2, &data);
  if (!sample->buffer) return false;
  uint8_t* out[1] = {data};
  int n = swr_convert(swr_.get(), out, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
  if (n < 0) return false;
  *produced = n;
  return true;
}

void ReaderStream::OnAudioFrame(AVFrame* frame, std::uint64_t sequence) {
  if (rate_ <= 0 || channels_ <= 0) return;
  const bool hasTime = frame->pts != AV_NOPTS_VALUE;
  if (!origin_known_) SetOrigin(hasTime ? RawTime(frame->pts) : 0);
  ReaderSample s;
  int n = 0;
  if (!ConvertAudio(frame, &s, &n) || n <= 0) return;

  // Where this block lies, in samples. Time stamps are whole milliseconds,
  // so the count carries on from the previous block; a time stamp is
  // believed only at the start and across a jump. Blocks have a fixed
  // length, so a time stamp is snapped to a whole number of blocks.
  const int64_t stamped =
      hasTime ? av_rescale_rnd(RawTime(frame->pts) - origin_, rate_, 10000000, AV_ROUND_NEAR_INF) : next_position_;
  auto snap = [&](int64_t raw) {
    const int64_t q = ((raw + n / 2) / n) * n;
    return std::llabs(q - raw) <= rate_ * 3 / 2000 ? q : raw;
  };
  int64_t pos;
  if (!anchored_) pos = snap(stamped);
  else if (std::llabs(stamped - next_position_) > rate_ / 20) pos = snap(stamped);
  else pos = next_position_;
  anchored_ = true;
  if (pos < 0) pos = 0;
  next_position_ = pos + n;

  int skip = 0;
  if (start_ >= 0) {
    const int64_t first = av_rescale_rnd(start_, rate_, 10000000, AV_ROUND_NEAR_INF);
    if (pos + n <= first) return;  // wholly before the start
    if (pos < first) skip = static_cast<int>(first - pos);
    start_ = -1;
  }
  if (skip > 0) {
    BYTE* data = nullptr;
    DWORD length = 0;
    s.buffer->GetBufferAndLength(&data, &length);
    const std::size_t frameBytes = static_cast<std::size_t>(channels_) * 2;
    std::memmove(data, data + skip * frameBytes, static_cast<std::size_t>(n - skip) * frameBytes);
    pos += skip;
    n -= skip;
  }
  s.buffer->SetLength(static_cast<DWORD>(n) * channels_ * 2);
  s.time = av_rescale(pos, 10000000, rate_);
  s.duration = av_rescale(pos + n, 10000000, rate_) - s.time;
  s.flags = WM_SF_CLEANPOINT;
  s.sequence = sequence;
  ready_.Push(std::move(s));
}

}  // namespace kolvat::ffmpeg
