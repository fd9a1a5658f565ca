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
    std::pop_heap(pending_times_.begin(), pending_times_.end(), std::greater<>());
    LONGLONG t = pending_times_.back();
    pending_times_.pop_back();
    return t;
  };
  bool haveRaw = true;
  LONGLONG raw = 0;
  const bool reorders = decoder_.Context()->has_b_frames > 0;
  if (!reorders && frame->pts != AV_NOPTS_VALUE) {
    raw = RawTime(frame->pts);
    while (!pending_times_.empty() && pending_times_.front() <= raw) popMin();
  } else if (!pending_times_.empty()) {
    raw = popMin();
  } else if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
    raw = RawTime(frame->best_effort_timestamp);
  } else {
    haveRaw = false;
  }
  if (haveRaw && !origin_known_) SetOrigin(raw);
  LONGLONG t = haveRaw ? raw - origin_ : (last_time_ < 0 ? 0 : last_end_);
  // Never backwards, whatever the file says.
  return std::max<LONGLONG>(t, std::max<LONGLONG>(last_time_, 0));
}

// The packet's own duration where it carries one, else the stream's frame
// duration: the gap between ASF times is rounded to milliseconds. The
// demuxer fills in durations from the frame rate, rounded to its
// millisecond time base; one within a millisecond of the frame duration is
// taken for the frame duration itself.
LONGLONG ReaderStream::SampleDuration(int64_t packetDuration) const {
  if (packetDuration <= 0) return frame_duration_;
  const LONGLONG d = RawTime(packetDuration);
  return std::llabs(d - frame_duration_) <= 10000 ? frame_duration_ : d;
}

// The demuxer gives a packet stored without a duration one frame at the
// rate it guessed for the stream (rounded down to its time base): that is
// no duration of the packet's own.
bool ReaderStream::OwnDuration(int64_t packetDuration) const {
  if (packetDuration <= 0) return false;
  const AVRational r = stream_->r_frame_rate, tb = stream_->time_base;
  if (r.num <= 0 || r.den <= 0 || tb.num <= 0 || tb.den <= 0) return true;
  const int64_t guessed = av_rescale_rnd(1, int64_t{r.den} * tb.den, int64_t{r.num} * tb.num, AV_ROUND_DOWN);
  return packetDuration != guessed;
}

void ReaderStream::OnVideoFrame(AVFrame* frame, std::uint64_t sequence) {
  if (width_ <= 0 || height_ <= 0) return;
  const LONGLONG t = VideoTimeOf(frame);
  // 0: the packet gave no duration, and the picture lasts until the next.
  const LONGLONG d = OwnDuration(frame->pkt_duration) ? SampleDuration(frame->pkt_duration) : 0;
  last_time_ = t;
  last_end_ = t + (d > 0 ? d : frame_duration_);
  if (start_ >= 0 && start_exclusive_) {
    if (t <= start_) return;
    start_ = -1;
  } else if (start_ >= 0) {
    if (t <= start_) {  // may be the picture showing at start: hold it, unconverted
      av_frame_unref(candidate_.get());
      av_frame_move_ref(candidate_.get(), frame);
      candidate_time_ = t;
      candidate_duration_ = d;
      has_candidate_ = true;
      return;
    }
    start_ = -1;
    if (has_candidate_) {
      has_candidate_ = false;
      EmitVideo(candidate_.get(), candidate_time_, candidate_duration_, sequence);
      av_frame_unref(candidate_.get());
    }
  }
  EmitVideo(frame, t, d, sequence);
}

void ReaderStream::EmitVideo(AVFrame* frame, LONGLONG time, LONGLONG duration, std::uint64_t sequence) {
  if (frame->format < 0 || frame->width <= 0 || frame->height <= 0) return;
  ReaderSample s;
  s.flags = frame->key_frame ? WM_SF_CLEANPOINT : 0;
  // The picture is converted when the sample's bytes are asked for (see video_sample.h).
  s.buffer = pictures_.Take(frame, width_, height_);
  if (!s.buffer) return;
  s.time = time;
  s.duration = duration;
  s.sequence = sequence;
  PushVideo(std::move(s));
}

// Pictures come out in display order, so a held picture ends where the next
// one starts. A gap within a millisecond of the frame duration is that
// duration, rounded to the file's milliseconds.
void ReaderStream::PushVideo(ReaderSample s) {
  if (has_held_) {
    const LONGLONG gap = s.time - held_.time;
    held_.duration = gap <= 0 ? 0 : std::llabs(gap - frame_duration_) <= 10000 ? frame_duration_ : gap;
    ready_.Push(std::move(held_));
    has_held_ = false;
  }
  if (s.duration > 0) {
    ready_.Push(std::move(s));
    return;
  }
  held_ = std::move(s);
  has_held_ = true;
}

// The last picture of the stream lasts one frame.
void ReaderStream::ReleaseHeld() {
  if (!has_held_) return;
  held_.duration = frame_duration_;
  ready_.Push(std::move(held_));
  has_held_ = false;
}

}  // namespace kolvat::ffmpeg
