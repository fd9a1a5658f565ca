// Decoded pictures of a reader stream: their times, positioning to the
// picture that covers a start time, and the samples that carry them.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/wmf/ffmpeg/reader_stream.h"

namespace kolvat::ffmpeg {

// Pictures come out in display order. A decoder that does not reorder gives
// each picture its own packet's time. One that reorders (B-frames) gets the
// smallest packet time not yet used: ASF often stores decode times only for
// such streams, and the smallest pending time is the display time either way.
LONGLONG ReaderStream::VideoTimeOf(AVFrame* frame) {
  auto popMin = [this] {
    std::pop_heap(pendingTimes.begin(), pendingTimes.end(), std::greater<>());
    LONGLONG t = pendingTimes.back();
    pendingTimes.pop_back();
    return t;
  };
  bool haveRaw = true;
  LONGLONG raw = 0;
  const bool reorders = decoder.Context()->has_b_frames > 0;
  if (!reorders && frame->pts != AV_NOPTS_VALUE) {
    raw = RawTime(frame->pts);
    while (!pendingTimes.empty() && pendingTimes.front() <= raw) popMin();
  } else if (!pendingTimes.empty()) {
    raw = popMin();
  } else if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
    raw = RawTime(frame->best_effort_timestamp);
  } else {
    haveRaw = false;
  }
  if (haveRaw && !originKnown) SetOrigin(raw);
  LONGLONG t = haveRaw ? raw - origin : (lastTime < 0 ? 0 : lastEnd);
  // Never backwards, whatever the file says.
  return std::max<LONGLONG>(t, std::max<LONGLONG>(lastTime, 0));
}

// The packet's own duration where it carries one, else the stream's frame
// duration: the gap between ASF times is rounded to milliseconds. The
// demuxer fills in durations from the frame rate, rounded to its
// millisecond time base; one within a millisecond of the frame duration is
// taken for the frame duration itself.
LONGLONG ReaderStream::SampleDuration(int64_t packetDuration) const {
  if (packetDuration <= 0) return frameDuration;
  const LONGLONG d = RawTime(packetDuration);
  return std::llabs(d - frameDuration) <= 10000 ? frameDuration : d;
}

// The demuxer gives a packet stored without a duration one frame at the
// rate it guessed for the stream (rounded down to its time base): that is
// no duration of the packet's own.
bool ReaderStream::OwnDuration(int64_t packetDuration) const {
  if (packetDuration <= 0) return false;
  const AVRational r = avStream->r_frame_rate, tb = avStream->time_base;
  if (r.num <= 0 || r.den <= 0 || tb.num <= 0 || tb.den <= 0) return true;
  const int64_t guessed = av_rescale_rnd(1, int64_t{r.den} * tb.den, int64_t{r.num} * tb.num, AV_ROUND_DOWN);
  return packetDuration != guessed;
}

void ReaderStream::OnVideoFrame(AVFrame* frame, std::uint64_t sequence) {
  if (outputWidth <= 0 || outputHeight <= 0) return;
  const LONGLONG t = VideoTimeOf(frame);
  // 0: the packet gave no duration, and the picture lasts until the next.
  const LONGLONG d = OwnDuration(frame->pkt_duration) ? SampleDuration(frame->pkt_duration) : 0;
  lastTime = t;
  lastEnd = t + (d > 0 ? d : frameDuration);
  if (positionTarget >= 0 && startExclusive) {
    if (t <= positionTarget) return;
    positionTarget = -1;
  } else if (positionTarget >= 0) {
    if (t <= positionTarget) {  // may be the picture showing at start: hold it, unconverted
      ReaderSample c = VideoSample(frame, t, d, sequence);
      if (c.buffer) {
        candidate = std::move(c);
        hasCandidate = true;
      }
      return;
    }
    positionTarget = -1;
    if (hasCandidate) EmitCandidate(sequence);
  }
  EmitVideo(frame, t, d, sequence);
}

ReaderSample ReaderStream::VideoSample(AVFrame* frame, LONGLONG time, LONGLONG duration, std::uint64_t sequence) {
  ReaderSample s;
  if (frame->format < 0 || frame->width <= 0 || frame->height <= 0) return s;
  s.flags = frame->key_frame ? WM_SF_CLEANPOINT : 0;
  // Concealed damage: the picture shows what the decoder held before it.
  if (frame->decode_error_flags || (frame->flags & AV_FRAME_FLAG_CORRUPT)) s.flags |= WM_SF_DATALOSS;
  // The picture is converted when the sample's bytes are asked for (see video_sample.h).
  s.buffer = pictures.Take(frame, outputWidth, outputHeight);
  s.time = time;
  s.duration = duration;
  s.sequence = sequence;
  return s;
}

void ReaderStream::EmitVideo(AVFrame* frame, LONGLONG time, LONGLONG duration, std::uint64_t sequence) {
  ReaderSample s = VideoSample(frame, time, duration, sequence);
  if (s.buffer) PushVideo(std::move(s));
}

void ReaderStream::EmitCandidate(std::uint64_t sequence) {
  hasCandidate = false;
  candidate.sequence = sequence;
  PushVideo(std::move(candidate));
  candidate = ReaderSample();
}

bool ReaderStream::SkipForward(LONGLONG start) {
  if (start < 0 || compressed || drained || !decoder.IsOpen() || (positionTarget >= 0 && startExclusive)) return false;
  if (hasCandidate) {  // still positioning: nothing after the candidate is decoded yet
    if (candidate.time > start) return false;
    positionTarget = start;
    return true;
  }
  // Reading one stream, the picture after the last one handed out waits
  // here for the next picture's time to give its duration. When it starts
  // at or before the target it is where positioning goes on from; when it
  // starts after it, or is not known, the picture showing at the target may
  // be one handed out already, and only a seek gives it again.
  if (positionTarget >= 0 || !ready.Empty() || !hasHeld || heldSample.time > start) return false;
  candidate = std::move(heldSample);
  heldSample = ReaderSample();
  hasHeld = false;
  hasCandidate = true;
  positionTarget = start;
  startExclusive = false;
  return true;
}

// Pictures come out in display order, so a held picture ends where the next
// one starts. A gap within a millisecond of the frame duration is that
// duration, rounded to the file's milliseconds.
void ReaderStream::PushVideo(ReaderSample s) {
  if (hasHeld) {
    const LONGLONG gap = s.time - heldSample.time;
    heldSample.duration = gap <= 0 ? 0 : std::llabs(gap - frameDuration) <= 10000 ? frameDuration : gap;
    ready.Push(std::move(heldSample));
    hasHeld = false;
  }
  if (s.duration > 0) {
    ready.Push(std::move(s));
    return;
  }
  heldSample = std::move(s);
  hasHeld = true;
}

// The last picture of the stream lasts one frame.
void ReaderStream::ReleaseHeld() {
  if (!hasHeld) return;
  heldSample.duration = frameDuration;
  ready.Push(std::move(heldSample));
  hasHeld = false;
}

}  // namespace kolvat::ffmpeg
