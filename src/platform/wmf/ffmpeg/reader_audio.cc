// Decoded sound of a reader stream: interleaved 16-bit PCM on a clock that
// counts samples, and the sample-exact start after positioning.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/wmf/ffmpeg/reader_stream.h"

namespace kolvat::ffmpeg {

bool ReaderStream::ConvertAudio(AVFrame* frame, ReaderSample* sample, int* produced) {
  if (frame->ch_layout.nb_channels <= 0) return false;
  if (!swr || frame->format != swrFormat || frame->sample_rate != swrRate ||
      av_channel_layout_compare(&frame->ch_layout, &swrLayout) != 0) {
    swr.reset();
    AVChannelLayout out{};
    // Same channel count: keep the decoder's order; otherwise a default layout.
    if (frame->ch_layout.nb_channels == outputChannels) av_channel_layout_copy(&out, &frame->ch_layout);
    else av_channel_layout_default(&out, outputChannels);
    SwrContext* s = nullptr;
    int ret = swr_alloc_set_opts2(&s, &out, AV_SAMPLE_FMT_S16, outputRate, &frame->ch_layout,
                                  static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&out);
    if (ret < 0 || !s) return false;
    swr.reset(s);
    if (swr_init(s) < 0) {
      swr.reset();
      return false;
    }
    swrFormat = frame->format;
    swrRate = frame->sample_rate;
    av_channel_layout_uninit(&swrLayout);
    av_channel_layout_copy(&swrLayout, &frame->ch_layout);
  }
  const int room = swr_get_out_samples(swr.get(), frame->nb_samples);
  if (room <= 0) return false;
  BYTE* data = nullptr;
  sample->buffer = bufferPool->Acquire(static_cast<DWORD>(room) * outputChannels * 2, &data);
  if (!sample->buffer) return false;
  uint8_t* out[1] = {data};
  int n = swr_convert(swr.get(), out, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
  if (n < 0) return false;
  *produced = n;
  return true;
}

LONGLONG ReaderStream::MappedUntil() const {
  return blockEnds.empty() || outputRate <= 0 ? -1 : av_rescale(blockEnds.back().second, 10000000, outputRate);
}

bool ReaderStream::NeedsWholeHistory() const {
  const AVCodecParameters* par = avStream->codecpar;
  // A WMA Voice decoder started inside the stream gives other samples than
  // a decode from the start for longer than any lead-in measured.
  if (IsAudio() && par->codec_id == AV_CODEC_ID_WMAVOICE) return true;
  if (IsAudio() && (par->codec_id == AV_CODEC_ID_MP1 || par->codec_id == AV_CODEC_ID_MP2 ||
                    par->codec_id == AV_CODEC_ID_MP3)) {
    // The fixed-point MPEG audio decoders carry each output sample's
    // rounding into the next, for as long as the stream runs.
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    return codec && std::string_view(codec->name).find("float") == std::string_view::npos;
  }
  if (!IsAudio() || (par->codec_id != AV_CODEC_ID_WMAV1 && par->codec_id != AV_CODEC_ID_WMAV2)) return false;
  const int channels = par->ch_layout.nb_channels;
  if (par->bit_rate <= 0 || channels <= 0 || par->sample_rate <= 0) return true;
  // Bits per sample and channel; the decoder codes noise below about 1.16.
  return static_cast<double>(par->bit_rate) / (static_cast<double>(channels) * par->sample_rate) < 1.2;
}

// Sound is probed for its first seconds.
bool ReaderStream::Probing() const {
  if (!originKnown) return true;
  if (originOnly) return false;
  return IsAudio() && outputRate > 0 && !irregularStamps &&
         nextPosition - av_rescale(firstSample - origin, outputRate, 10000000) <
             kProbeSoundSeconds * static_cast<int64_t>(outputRate);
}

// Silence for the samples [from, to) on this clock, in blocks of at most a
// quarter of a second.
bool ReaderStream::PushSilence(int64_t from, int64_t to, std::uint64_t sequence) {
  const int64_t block = std::max(outputRate / 4, 1);
  const std::size_t frameBytes = static_cast<std::size_t>(outputChannels) * 2;
  for (int64_t at = from; at < to;) {
    const int64_t n = std::min(block, to - at);
    ReaderSample s;
    BYTE* data = nullptr;
    s.buffer = bufferPool->Acquire(static_cast<DWORD>(static_cast<std::size_t>(n) * frameBytes), &data);
    if (!s.buffer) return false;
    std::memset(data, 0, static_cast<std::size_t>(n) * frameBytes);
    s.time = av_rescale(at, 10000000, outputRate);
    s.duration = av_rescale(at + n, 10000000, outputRate) - s.time;
    s.flags = WM_SF_CLEANPOINT;
    s.sequence = sequence;
    ready.Push(std::move(s));
    at += n;
  }
  return true;
}

void ReaderStream::OnAudioFrame(AVFrame* frame, std::uint64_t sequence) {
  if (outputRate <= 0 || outputChannels <= 0) return;
  const bool hasTime = frame->pts != AV_NOPTS_VALUE;
  if (!originKnown) SetOrigin(hasTime ? RawTime(frame->pts) : 0);
  if (firstSample < 0) firstSample = hasTime ? RawTime(frame->pts) : origin;
  ReaderSample s;
  int n = 0;
  if (!ConvertAudio(frame, &s, &n) || n <= 0) return;

  // Where this block lies, in samples on the file's clock. Time stamps are
  // whole milliseconds, so the count carries on from the previous block and
  // a time stamp is believed only at the start and across a jump. Blocks of
  // one length lie on a grid from the stream's first block: a time stamp is
  // snapped to it, so that decoding from any point of the file puts each
  // block where a decode from the start puts it.
  // A decoder's start-up (the blocks it needs before it gives sound) makes
  // the stamps run ahead of the count by a fixed amount from then on.
  const LONGLONG rawTime = hasTime ? RawTime(frame->pts) : 0;
  const int64_t stamped =
      hasTime ? av_rescale_rnd(rawTime - origin, outputRate, 10000000, AV_ROUND_NEAR_INF) -
                    (startupEnd >= 0 && rawTime >= startupEnd ? startupShortfall : 0)
              : nextPosition;
  const int64_t grid = av_rescale_rnd(firstSample - origin, outputRate, 10000000, AV_ROUND_NEAR_INF);
  auto snap = [&](int64_t raw) {
    const int64_t off = raw - grid;
    const int64_t k = off >= 0 ? (off + n / 2) / n : -((n / 2 - off) / n);
    const int64_t q = grid + k * n;
    return std::llabs(q - raw) <= outputRate * 3 / 2000 ? q : raw;
  };
  // Blocks are known by the packet that gave them: a decoder's own time
  // stamps for its blocks depend on where it started.
  const LONGLONG key = sending;
  int64_t pos;
  if (anchored) {
    // Sound goes on where it left off; only a gap moves it on (never back:
    // what a decoder gives is all handed out, as the ffmpeg command does).
    pos = nextPosition;
    const int64_t drift = stamped - nextPosition;
    // Early in a decode from the stream's start, stamps ahead of the count
    // are the decoder's start-up, which is no gap in the sound: the samples
    // go on from the count and the shortfall moves every later stamp.
    const bool startUp = mapping && nextPosition - grid < outputRate * kStartUpSeconds &&
                         drift <= outputRate * kStartUpSeconds;
    if (hasTime && drift > outputRate / 20 && startUp && startupEnd < 0) {
      startupShortfall = drift;
      startupEnd = rawTime;
    } else if (hasTime && drift > outputRate / 20 && startUp && rawTime >= startupEnd) {
      startupShortfall += drift;
    }
    else if (hasTime && drift > outputRate / 20) pos = snap(stamped);
    else if (hasTime && mapping && std::llabs(drift) > outputRate * 3 / 2000) irregularStamps = true;
  } else {
    pos = snap(stamped);
    if (irregularStamps && key >= 0 && !mapping) {
      // After a jump into an irregular stream: where the decode from the
      // start ended this block. A decoder started cold can give less of it
      // (what it cannot rebuild comes first), never more.
      auto it = std::lower_bound(blockEnds.begin(), blockEnds.end(), key,
                                 [](const auto& e, LONGLONG t) { return e.first < t; });
      if (it != blockEnds.end() && it->first == key) pos = it->second - n;
    }
  }
  if (irregularStamps && mapping && key >= 0) {
    if (blockEnds.empty() || key > blockEnds.back().first) {
      if (blockEnds.capacity() == 0) blockEnds.reserve(4096);
      blockEnds.push_back({key, pos + n});
    } else if (key == blockEnds.back().first) {
      blockEnds.back().second = std::max(blockEnds.back().second, pos + n);
    }
  }

  // The first sample to hand out: the positioning target, else time 0 (what
  // a decoder gives before the file's start is its delay, not sound).
  const int64_t from =
      positionTarget >= 0
          ? std::max<int64_t>(av_rescale_rnd(positionTarget, outputRate, 10000000, AV_ROUND_NEAR_INF), 0)
          : 0;
  // Sound that starts late, or resumes after a gap, is preceded by silence,
  // so that sample k always lies at k / rate. A gap beyond all reason (a
  // broken time stamp) is not filled.
  const int64_t expected = std::max(anchored ? nextPosition : from, from);
  anchored = true;
  nextPosition = pos + n;
  if (pos + n <= from) return;  // wholly before the start
  if (pos > expected && pos - expected <= static_cast<int64_t>(outputRate) * kMaxSilenceSeconds &&
      !PushSilence(expected, pos, sequence))
    return;
  positionTarget = -1;
  const int skip = pos < from ? static_cast<int>(from - pos) : 0;
  int64_t at = pos;
  if (skip > 0) {
    BYTE* data = nullptr;
    DWORD length = 0;
    s.buffer->GetBufferAndLength(&data, &length);
    const std::size_t frameBytes = static_cast<std::size_t>(outputChannels) * 2;
    std::memmove(data, data + skip * frameBytes, static_cast<std::size_t>(n - skip) * frameBytes);
    at += skip;
    n -= skip;
  }
  s.buffer->SetLength(static_cast<DWORD>(n) * outputChannels * 2);
  s.time = av_rescale(at, 10000000, outputRate);
  s.duration = av_rescale(at + n, 10000000, outputRate) - s.time;
  s.flags = WM_SF_CLEANPOINT;
  s.sequence = sequence;
  ready.Push(std::move(s));
}

}  // namespace kolvat::ffmpeg
