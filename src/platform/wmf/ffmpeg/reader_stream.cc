#include "platform/wmf/ffmpeg/reader_stream.h"

#include <algorithm>
#include <cstring>

namespace kolvat::ffmpeg {

namespace {
// Packets kept for a selected stream nobody asks for; older ones are dropped.
constexpr std::size_t kMaxQueued = 64;
}  // namespace

ReaderStream::ReaderStream(AVStream* stream, WORD number, int output, SampleBufferPool* pool)
    : stream_(stream), number_(number), output_(output), pool_(pool), frame_(av_frame_alloc()),
      candidate_(av_frame_alloc()) {
  pending_times_.reserve(32);
}

ReaderStream::~ReaderStream() {
  while (!queued_.Empty()) {
    av_packet_free(&queued_.Front().packet);
    queued_.Pop();
  }
  for (AVPacket* p : spare_packets_) av_packet_free(&p);
  av_channel_layout_uninit(&swr_layout_);
}

void ReaderStream::SetVideoOutput(int width, int height, LONGLONG frameDuration) {
  width_ = width;
  height_ = height;
  frame_duration_ = frameDuration;
}

void ReaderStream::SetAudioOutput(int rate, int channels) {
  if (rate != rate_ || channels != channels_) swr_.reset();
  rate_ = rate;
  channels_ = channels;
}

LONGLONG ReaderStream::RawTime(int64_t ts) const { return av_rescale_q(ts, stream_->time_base, kHundredNs); }

AVPacket* ReaderStream::SparePacket() {
  if (!spare_packets_.empty()) {
    AVPacket* p = spare_packets_.back();
    spare_packets_.pop_back();
    return p;
  }
  return av_packet_alloc();
}

void ReaderStream::Queue(AVPacket* packet, std::uint64_t sequence) {
  if (queued_.Size() >= kMaxQueued) {
    AVPacket* old = queued_.Front().packet;
    av_packet_unref(old);
    spare_packets_.push_back(old);
    queued_.Pop();
    // Pictures after a gap need their references: start again at a key frame.
    if (IsVideo() && !compressed) need_key_ = true;
  }
  AVPacket* p = SparePacket();
  if (!p) {
    av_packet_unref(packet);
    return;
  }
  av_packet_move_ref(p, packet);
  const int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
  if (first_key_time_ < 0 && start_ >= 0 && ts != AV_NOPTS_VALUE && (!IsVideo() || (p->flags & AV_PKT_FLAG_KEY)))
    first_key_time_ = RawTime(ts);
  queued_.Push({p, sequence});
}

void ReaderStream::FeedQueued() {
  Queued q = queued_.Front();
  queued_.Pop();
  Feed(q.packet, q.sequence);
  av_packet_unref(q.packet);
  spare_packets_.push_back(q.packet);
}

void ReaderStream::Feed(AVPacket* packet, std::uint64_t sequence) {
  if (need_key_) {
    if (IsVideo() && !(packet->flags & AV_PKT_FLAG_KEY)) {
      av_packet_unref(packet);
      return;
    }
    need_key_ = false;
  }
  const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
  if (first_key_time_ < 0 && start_ >= 0 && ts != AV_NOPTS_VALUE) first_key_time_ = RawTime(ts);
  if (compressed) FeedCompressed(packet, sequence);
  else Decode(packet, sequence);
  av_packet_unref(packet);
}

void ReaderStream::FeedCompressed(AVPacket* packet, std::uint64_t sequence) {
  ReaderSample s;
  BYTE* data = nullptr;
  s.buffer = pool_->Acquire(static_cast<DWORD>(std::max(packet->size, 0)), &data);
  if (!s.buffer) return;
  if (packet->size > 0) std::memcpy(data, packet->data, static_cast<std::size_t>(packet->size));
  int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
  s.time = ts != AV_NOPTS_VALUE ? std::max<LONGLONG>(RawTime(ts) - origin_, 0) : std::max<LONGLONG>(last_time_, 0);
  s.duration = IsVideo() ? SampleDuration(packet->duration) : (packet->duration > 0 ? RawTime(packet->duration) : 0);
  if (start_ >= 0 && s.time + s.duration <= start_ && IsAudio()) return;
  last_time_ = s.time;
  s.flags = (packet->flags & AV_PKT_FLAG_KEY) ? WM_SF_CLEANPOINT : 0;
  s.sequence = sequence;
  ready_.Push(std::move(s));
}

void ReaderStream::Decode(AVPacket* packet, std::uint64_t sequence) {
  if (output_ < 0) return;
  if (!decoder_.IsOpen()) {
    if (decoder_failed_ || !decoder_.Open(stream_)) {
      decoder_failed_ = true;
      return;
    }
  }
  // Streams with B-frames often carry decode times only.
  const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
  if (IsVideo() && ts != AV_NOPTS_VALUE) {
    pending_times_.push_back(RawTime(ts));
    std::push_heap(pending_times_.begin(), pending_times_.end(), std::greater<>());
  }
  sending_ = ts != AV_NOPTS_VALUE ? RawTime(ts) : -1;
  decoder_.Send(packet);  // a refused packet is dropped; reading goes on
  TakeFrames(sequence);
}

void ReaderStream::TakeFrames(std::uint64_t sequence) {
  while (decoder_.Receive(frame_.get())) {
    if (IsVideo()) OnVideoFrame(frame_.get(), sequence);
    else OnAudioFrame(frame_.get(), sequence);
    av_frame_unref(frame_.get());
  }
  // Times of packets that gave no picture (refused or dropped by the
  // decoder) must not shift later pictures; a reordering decoder holds
  // has_b_frames pictures at most.
  if (IsVideo() && decoder_.IsOpen()) {
    const std::size_t held = static_cast<std::size_t>(std::max(decoder_.Context()->has_b_frames, 0));
    while (pending_times_.size() > held) {
      std::pop_heap(pending_times_.begin(), pending_times_.end(), std::greater<>());
      pending_times_.pop_back();
    }
  }
}

bool ReaderStream::DependsOnEarlierPictures() const {
  const AVCodecParameters* par = stream_->codecpar;
  if (!IsVideo() || par->codec_id != AV_CODEC_ID_WMV2) return false;
  // The loop filter's flag: bit 17 of the sequence header, after 5 bits of
  // frame rate, 11 of bit rate and the sub-pel flag. Without a header, be safe.
  if (!par->extradata || par->extradata_size < 4) return true;
  return (par->extradata[2] & 0x40) != 0;
}

LONGLONG ReaderStream::KeyAtOrBefore(LONGLONG raw) const {
  auto it = std::upper_bound(key_times_.begin(), key_times_.end(), raw);
  return it == key_times_.begin() ? -1 : *std::prev(it);
}

void ReaderStream::NoteKey(LONGLONG keyRaw) {
  if (key_times_.empty() || keyRaw > key_times_.back()) key_times_.push_back(keyRaw);
}

void ReaderStream::Drain() {
  drained_ = true;
  if (!compressed && decoder_.IsOpen()) {
    sending_ = -1;
    decoder_.Send(nullptr);
    TakeFrames(UINT64_MAX);
  }
  if (has_candidate_) {
    has_candidate_ = false;
    start_ = -1;
    EmitVideo(candidate_.get(), candidate_time_, candidate_duration_, UINT64_MAX);
    av_frame_unref(candidate_.get());
  }
  ReleaseHeld();
}

void ReaderStream::Reset(LONGLONG start, bool exclusive, bool fromStart) {
  while (!queued_.Empty()) {
    AVPacket* p = queued_.Front().packet;
    av_packet_unref(p);
    spare_packets_.push_back(p);
    queued_.Pop();
  }
  DropReady();
  decoder_.Flush();
  drained_ = false;
  pending_times_.clear();
  last_time_ = -1;
  last_end_ = 0;
  has_candidate_ = false;
  av_frame_unref(candidate_.get());
  anchored_ = false;
  next_position_ = 0;
  start_ = start > 0 || exclusive ? start : -1;
  start_exclusive_ = exclusive;
  mapping_ = fromStart || start <= 0;
  need_key_ = true;
  first_key_time_ = -1;
  if (swr_) swr_init(swr_.get());  // drops what it buffered
}

}  // namespace kolvat::ffmpeg
