// Decoded pictures of a reader stream: their times, positioning to the
// picture that covers a start time, and the conversion to bottom-up BGR.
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
  // SWS_BICUBIC is what the ffmpeg command converts with by default, so
  // pictures come out byte for byte as its bgr24 output.
  sws_.reset(sws_getCachedContext(sws_.release(), frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                  width_, height_, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!sws_) return;
  // swscale's vector converters write whole groups of pixels (16 at a time
  // for BGR24 on x86) past the end of a row, and leave a row's last pixels
  // unwritten when the stride has no room for their group.
  //
  // A same-size 4:2:0 picture of even height and whole 8-pixel groups goes
  // through the unscaled converter, which maps each row on its own (chroma
  // rows in pairs): it is written straight into the sample, the source handed
  // over bottom row first, so the sample's rows are written in memory order.
  // A row's spill then lands on the next row, written after it, or in the
  // room kept after the sample's end.
  //
  // Any other picture is made top-down in a scratch whose rows have room for
  // whole groups of 64 pixels, and copied row by row.
  const std::size_t rowBytes = static_cast<std::size_t>(width_) * 3;
  const std::size_t stride = (rowBytes + 3) & ~std::size_t{3};
  const DWORD length = static_cast<DWORD>(stride * static_cast<std::size_t>(height_));
  constexpr DWORD kSpill = 64 * 3;
  const bool direct = frame->format == AV_PIX_FMT_YUV420P && frame->width == width_ && frame->height == height_ &&
                      height_ % 2 == 0 && width_ % 8 == 0;
  BYTE* data = nullptr;
  ReaderSample s;
  if (direct) {
    s.buffer = pool_->Acquire(length, &data, kSpill);
    if (!s.buffer) return;
    const uint8_t* src[4] = {};
    int srcStride[4] = {};
    for (int p = 0; p < 3; ++p) {
      const int rows = p == 0 ? frame->height : (frame->height + 1) / 2;
      src[p] = frame->data[p] + static_cast<std::ptrdiff_t>(frame->linesize[p]) * (rows - 1);
      srcStride[p] = -frame->linesize[p];
    }
    uint8_t* dst[4] = {data, nullptr, nullptr, nullptr};
    int dstStride[4] = {static_cast<int>(stride), 0, 0, 0};
    if (sws_scale(sws_.get(), src, srcStride, 0, frame->height, dst, dstStride) <= 0) return;
  } else {
    const std::size_t scratchStride = ((static_cast<std::size_t>(width_) + 63) & ~std::size_t{63}) * 3;
    uint8_t* scratch = scratch_.Room(scratchStride * static_cast<std::size_t>(height_));
    if (!scratch) return;
    uint8_t* dst[4] = {scratch, nullptr, nullptr, nullptr};
    int dstStride[4] = {static_cast<int>(scratchStride), 0, 0, 0};
    if (sws_scale(sws_.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride) <= 0) return;
    s.buffer = pool_->Acquire(length, &data);
    if (!s.buffer) return;
    for (int y = 0; y < height_; ++y)
      std::memcpy(data + stride * static_cast<std::size_t>(height_ - 1 - y),
                  scratch + scratchStride * static_cast<std::size_t>(y), rowBytes);
  }
  if (stride != rowBytes)
    for (int y = 0; y < height_; ++y) std::memset(data + stride * y + rowBytes, 0, stride - rowBytes);
  s.time = time;
  s.duration = duration;
  s.flags = frame->key_frame ? WM_SF_CLEANPOINT : 0;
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
