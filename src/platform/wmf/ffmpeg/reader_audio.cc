// Decoded sound of a reader stream: interleaved 16-bit PCM on a clock that
// counts samples, and the sample-exact start after positioning.
#include <algorithm>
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

LONGLONG ReaderStream::MappedUntil() const {
  return block_ends_.empty() || rate_ <= 0 ? -1 : av_rescale(block_ends_.back().second, 10000000, rate_);
}

bool ReaderStream::NeedsWholeHistory() const {
  const AVCodecParameters* par = stream_->codecpar;
  if (!IsAudio() || (par->codec_id != AV_CODEC_ID_WMAV1 && par->codec_id != AV_CODEC_ID_WMAV2)) return false;
  const int channels = par->ch_layout.nb_channels;
  if (par->bit_rate <= 0 || channels <= 0 || par->sample_rate <= 0) return true;
  // Bits per sample and channel; the decoder codes noise below about 1.16.
  return static_cast<double>(par->bit_rate) / (static_cast<double>(channels) * par->sample_rate) < 1.2;
}

// Sound is probed for its first three seconds.
bool ReaderStream::Probing() const {
  if (!origin_known_) return true;
  return IsAudio() && rate_ > 0 && !irregular_ && next_position_ - av_rescale(first_sample_ - origin_, rate_, 10000000) <
                                                      3 * static_cast<int64_t>(rate_);
}

// Silence for the samples [from, to) on this clock, in blocks of at most a
// quarter of a second.
bool ReaderStream::PushSilence(int64_t from, int64_t to, std::uint64_t sequence) {
  const int64_t block = std::max(rate_ / 4, 1);
  const std::size_t frameBytes = static_cast<std::size_t>(channels_) * 2;
  for (int64_t at = from; at < to;) {
    const int64_t n = std::min(block, to - at);
    ReaderSample s;
    BYTE* data = nullptr;
    s.buffer = pool_->Acquire(static_cast<DWORD>(static_cast<std::size_t>(n) * frameBytes), &data);
    if (!s.buffer) return false;
    std::memset(data, 0, static_cast<std::size_t>(n) * frameBytes);
    s.time = av_rescale(at, 10000000, rate_);
    s.duration = av_rescale(at + n, 10000000, rate_) - s.time;
    s.flags = WM_SF_CLEANPOINT;
    s.sequence = sequence;
    ready_.Push(std::move(s));
    at += n;
  }
  return true;
}

void ReaderStream::OnAudioFrame(AVFrame* frame, std::uint64_t sequence) {
  if (rate_ <= 0 || channels_ <= 0) return;
  const bool hasTime = frame->pts != AV_NOPTS_VALUE;
  if (!origin_known_) SetOrigin(hasTime ? RawTime(frame->pts) : 0);
  if (first_sample_ < 0) first_sample_ = hasTime ? RawTime(frame->pts) : origin_;
  ReaderSample s;
  int n = 0;
  if (!ConvertAudio(frame, &s, &n) || n <= 0) return;

  // Where this block lies, in samples on the file's clock. Time stamps are
  // whole milliseconds, so the count carries on from the previous block and
  // a time stamp is believed only at the start and across a jump. Blocks of
  // one length lie on a grid from the stream's first block: a time stamp is
  // snapped to it, so that decoding from any point of the file puts each
  // block where a decode from the start puts it.
  const int64_t stamped =
      hasTime ? av_rescale_rnd(RawTime(frame->pts) - origin_, rate_, 10000000, AV_ROUND_NEAR_INF) : next_position_;
  const int64_t grid = av_rescale_rnd(first_sample_ - origin_, rate_, 10000000, AV_ROUND_NEAR_INF);
  auto snap = [&](int64_t raw) {
    const int64_t off = raw - grid;
    const int64_t k = off >= 0 ? (off + n / 2) / n : -((n / 2 - off) / n);
    const int64_t q = grid + k * n;
    return std::llabs(q - raw) <= rate_ * 3 / 2000 ? q : raw;
  };
  // Blocks are known by the packet that gave them: a decoder's own time
  // stamps for its blocks depend on where it started.
  const LONGLONG key = sending_;
  int64_t pos;
  if (anchored_) {
    // Sound goes on where it left off; only a gap moves it on (never back:
    // what a decoder gives is all handed out, as the ffmpeg command does).
    pos = next_position_;
    const int64_t drift = stamped - next_position_;
    if (hasTime && drift > rate_ / 20) pos = snap(stamped);
    else if (hasTime && mapping_ && std::llabs(drift) > rate_ * 3 / 2000) irregular_ = true;
  } else {
    pos = snap(stamped);
    if (irregular_ && key >= 0 && !mapping_) {
      // After a jump into an irregular stream: where the decode from the
      // start ended this block. A decoder started cold can give less of it
      // (what it cannot rebuild comes first), never more.
      auto it = std::lower_bound(block_ends_.begin(), block_ends_.end(), key,
                                 [](const auto& e, LONGLONG t) { return e.first < t; });
      if (it != block_ends_.end() && it->first == key) pos = it->second - n;
    }
  }
  if (irregular_ && mapping_ && key >= 0) {
    if (block_ends_.empty() || key > block_ends_.back().first) {
      if (block_ends_.capacity() == 0) block_ends_.reserve(4096);
      block_ends_.push_back({key, pos + n});
    } else if (key == block_ends_.back().first) {
      block_ends_.back().second = std::max(block_ends_.back().second, pos + n);
    }
  }

  // The first sample to hand out: the positioning target, else time 0 (what
  // a decoder gives before the file's start is its delay, not sound).
  const int64_t from = start_ >= 0 ? std::max<int64_t>(av_rescale_rnd(start_, rate_, 10000000, AV_ROUND_NEAR_INF), 0)
                                   : 0;
  // Sound that starts late, or resumes after a gap, is preceded by silence,
  // so that sample k always lies at k / rate. A gap beyond all reason (a
  // broken time stamp) is not filled.
  const int64_t expected = std::max(anchored_ ? next_position_ : from, from);
  anchored_ = true;
  next_position_ = pos + n;
  if (pos + n <= from) return;  // wholly before the start
  if (pos > expected && pos - expected <= static_cast<int64_t>(rate_) * kMaxSilenceSeconds &&
      !PushSilence(expected, pos, sequence))
    return;
  start_ = -1;
  const int skip = pos < from ? static_cast<int>(from - pos) : 0;
  int64_t at = pos;
  if (skip > 0) {
    BYTE* data = nullptr;
    DWORD length = 0;
    s.buffer->GetBufferAndLength(&data, &length);
    const std::size_t frameBytes = static_cast<std::size_t>(channels_) * 2;
    std::memmove(data, data + skip * frameBytes, static_cast<std::size_t>(n - skip) * frameBytes);
    at += skip;
    n -= skip;
  }
  s.buffer->SetLength(static_cast<DWORD>(n) * channels_ * 2);
  s.time = av_rescale(at, 10000000, rate_);
  s.duration = av_rescale(at + n, 10000000, rate_) - s.time;
  s.flags = WM_SF_CLEANPOINT;
  s.sequence = sequence;
  ready_.Push(std::move(s));
}

}  // namespace kolvat::ffmpeg
