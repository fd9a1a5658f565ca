#pragma once
// One stream of an open reader: its decoder, the packets waiting for it, the
// samples ready to hand out, and the clock that turns the file's time stamps
// into sample times. Private to the runtime's .cc files (FFmpeg types).
#include <cstdint>
#include <vector>

#include "platform/wmf/ffmpeg/decoding_loop.h"
#include "platform/wmf/model/sample_buffer.h"
#include "platform/wmf/ffmpeg/video_sample.h"
#include "platform/wmf/media_types.h"

namespace kolvat::ffmpeg {

struct ReaderSample {
  ComPtr<INSSBuffer> buffer;
  LONGLONG time = 0;      // 100-ns units on the stream's clock
  LONGLONG duration = 0;
  DWORD flags = 0;
  std::uint64_t sequence = 0;  // order of the packet it came from
};

// First-in first-out over a vector that keeps its storage between uses.
template <class T>
class Fifo {
 public:
  bool Empty() const { return head_ == items_.size(); }
  std::size_t Size() const { return items_.size() - head_; }
  T& Front() { return items_[head_]; }
  void Push(T item) {
    if (Empty()) Clear();
    items_.push_back(std::move(item));
  }
  void Pop() {
    items_[head_] = T();
    if (++head_ == items_.size()) Clear();
  }
  void Clear() {
    items_.clear();
    head_ = 0;
  }

 private:
  std::vector<T> items_;
  std::size_t head_ = 0;
};

inline constexpr AVRational kHundredNs{1, 10000000};
// The longest gap in a sound stream that is filled with silence.
inline constexpr int kMaxSilenceSeconds = 30;

class ReaderStream {
 public:
  ReaderStream(AVStream* stream, WORD number, int output, SampleBufferPool* pool);
  ~ReaderStream();
  ReaderStream(const ReaderStream&) = delete;
  ReaderStream& operator=(const ReaderStream&) = delete;

  AVStream* Stream() const { return stream_; }
  WORD Number() const { return number_; }
  int Output() const { return output_; }
  void SetOutput(int output) { output_ = output; }  // -1: the stream is read for nothing
  bool IsVideo() const { return stream_->codecpar->codec_type == AVMEDIA_TYPE_VIDEO; }
  bool IsAudio() const { return stream_->codecpar->codec_type == AVMEDIA_TYPE_AUDIO; }

  DWORD MaxObjectSize() const { return max_object_size_; }
  void SetMaxObjectSize(DWORD size) { max_object_size_ = size; }

  bool selected = true;
  bool compressed = false;

  // The decoded picture or sound format of the output.
  void SetVideoOutput(int width, int height, LONGLONG frameDuration);
  void SetAudioOutput(int rate, int channels);
  LONGLONG FrameDuration() const { return frame_duration_; }

  // The raw time (100-ns units) that is 0 on the file's clock, the same for
  // every stream of the file: the earliest first decoded sample of any
  // output. Until the file's is known, this stream's own first sample.
  bool OriginKnown() const { return origin_known_; }
  void SetOrigin(LONGLONG raw) {
    origin_ = raw;
    origin_known_ = true;
  }
  LONGLONG Origin() const { return origin_; }
  // The raw time of this stream's own first decoded sample, -1 when not
  // known: sound blocks lie on a grid that starts there.
  LONGLONG FirstSample() const { return first_sample_; }
  void SetFirstSample(LONGLONG raw) { first_sample_ = raw; }

  // Sound whose time stamps do not follow its sample count (blocks of
  // several lengths, stamps that run ahead or behind by more than their
  // rounding): a time stamp cannot say where a block lies, only a decode
  // from the start can. Such a stream remembers, for every block decoded in
  // one run from the start, where it ends; MappedUntil is the end of what it
  // remembers (100-ns units on the file's clock, -1 when nothing).
  bool Irregular() const { return irregular_; }
  void SetIrregular(bool irregular) { irregular_ = irregular; }
  LONGLONG MappedUntil() const;
  // WMA at low bit rates fills bands with noise from a generator whose state
  // is everything decoded since the start: only a decode from the start
  // gives the same samples.
  bool NeedsWholeHistory() const;
  // In WMV2 files from other encoders, pictures after a key frame, as
  // FFmpeg decodes them, depend on pictures before it, so a decoder started
  // at the key frame does not give a decode from the start. Their sequence
  // headers turn the loop filter on, which ffmpeg-made files (exact from any
  // key frame) leave off by default: such streams are decoded from the key
  // frame before, its pictures discarded. The key frames seen by a walk
  // over the stream's packets, in raw times:
  bool DependsOnEarlierPictures() const;
  LONGLONG KeyAtOrBefore(LONGLONG raw) const;  // -1 when none is known
  void NoteKey(LONGLONG keyRaw);
  LONGLONG KeysKnownUntil() const { return key_times_.empty() ? -1 : key_times_.back(); }

  // While opening: whether the stream wants more packets to learn its
  // origin and, for sound, whether its time stamps follow its count.
  bool Probing() const;
  LONGLONG RawTime(int64_t ts) const;  // stream time base to 100-ns units

  // Packets: Feed processes at once (moves the reference); Queue keeps the
  // packet for later, dropping the oldest beyond a small bound.
  void Feed(AVPacket* packet, std::uint64_t sequence);
  void Queue(AVPacket* packet, std::uint64_t sequence);
  bool HasQueued() const { return !queued_.Empty(); }
  std::uint64_t QueuedSequence() { return queued_.Front().sequence; }
  void FeedQueued();
  // End of file: the decoder hands out what it holds.
  void Drain();
  bool Drained() const { return drained_; }

  // Forgets queued packets, decoder state and ready samples; the next
  // samples are those at `start` (100-ns units on this clock), or from the
  // beginning when start <= 0. With `exclusive`, the next pictures are
  // those that start after `start`, for going on from one already handed out.
  // With `fromStart`, the file is read again from its beginning (the
  // decoder sees what a read from the start gives it).
  void Reset(LONGLONG start, bool exclusive = false, bool fromStart = false);
  void DropReady() {
    ready_.Clear();
    held_ = ReaderSample();
    has_held_ = false;
  }
  // The time of the last sample taken from this stream, -1 when none.
  LONGLONG LastTime() const { return last_time_; }

  bool HasReady() const { return !ready_.Empty(); }
  ReaderSample& Front() { return ready_.Front(); }
  void Pop() { ready_.Pop(); }

  // While positioning: the time of the first packet taken that a decoder can
  // start from (a key frame), or -1.
  LONGLONG FirstKeyTime() const { return first_key_time_; }

  // Positioning by decoding on from where the decoder is, without a seek:
  // the decoder's state is that of a read through the same packets, so the
  // pictures are those a seek gives, for fewer packets decoded when the
  // target lies ahead. False (nothing changed) where that cannot be told
  // from the pictures decoded and not handed out. The raw time of the last
  // packet the decoder was given, -1 when none since the last reset:
  bool SkipForward(LONGLONG start);
  LONGLONG FedUntil() const { return fed_raw_; }

 private:
  struct Queued {
    AVPacket* packet = nullptr;
    std::uint64_t sequence = 0;
  };

  void FeedCompressed(AVPacket* packet, std::uint64_t sequence);
  void Decode(AVPacket* packet, std::uint64_t sequence);
  void TakeFrames(std::uint64_t sequence);
  void OnVideoFrame(AVFrame* frame, std::uint64_t sequence);
  ReaderSample VideoSample(AVFrame* frame, LONGLONG time, LONGLONG duration, std::uint64_t sequence);
  void EmitVideo(AVFrame* frame, LONGLONG time, LONGLONG duration, std::uint64_t sequence);
  void EmitCandidate(std::uint64_t sequence);
  void OnAudioFrame(AVFrame* frame, std::uint64_t sequence);
  bool ConvertAudio(AVFrame* frame, ReaderSample* sample, int* produced);
  LONGLONG VideoTimeOf(AVFrame* frame);
  LONGLONG SampleDuration(int64_t packetDuration) const;
  bool OwnDuration(int64_t packetDuration) const;
  void PushVideo(ReaderSample s);
  void ReleaseHeld();
  AVPacket* SparePacket();

  AVStream* stream_;
  WORD number_;
  int output_;
  SampleBufferPool* pool_;
  DWORD max_object_size_ = 0;
  DecodingLoop decoder_;
  bool decoder_failed_ = false;
  ScopedFrame frame_;
  Fifo<Queued> queued_;
  std::vector<AVPacket*> spare_packets_;
  Fifo<ReaderSample> ready_;
  bool drained_ = false;

  LONGLONG origin_ = 0;
  bool origin_known_ = false;
  LONGLONG first_sample_ = -1;
  LONGLONG start_ = -1;          // positioning target, -1 when none
  bool start_exclusive_ = false;
  bool need_key_ = false;
  LONGLONG first_key_time_ = -1;

  // Video.
  int width_ = 0, height_ = 0;
  LONGLONG frame_duration_ = 0;
  PictureSamples pictures_;
  std::vector<LONGLONG> pending_times_;  // min-heap of packet times (raw)
  LONGLONG last_time_ = -1;
  LONGLONG last_end_ = 0;
  // While positioning: the last picture at or before start (unconverted).
  ReaderSample candidate_;
  bool has_candidate_ = false;
  LONGLONG fed_raw_ = -1;
  // A picture whose packet gave no duration, held until the next picture's
  // time (or the end of the stream) says how long it lasts.
  ReaderSample held_;
  bool has_held_ = false;

  // Audio.
  int rate_ = 0, channels_ = 0;
  ScopedSwrContext swr_;
  int swr_format_ = -1, swr_rate_ = 0;
  AVChannelLayout swr_layout_{};
  bool anchored_ = false;
  int64_t next_position_ = 0;  // in samples on this clock
  bool irregular_ = false;
  bool mapping_ = true;     // decoding in one run from the start of the stream
  LONGLONG sending_ = -1;  // raw time of the packet being decoded, -1 when none
  // (raw time of the packet that gave a block, its end in samples on the
  // file's clock) for blocks decoded from the start, in stream order; kept
  // for irregular streams only.
  std::vector<std::pair<LONGLONG, int64_t>> block_ends_;
  bool PushSilence(int64_t from, int64_t to, std::uint64_t sequence);

  std::vector<LONGLONG> key_times_;
};

}  // namespace kolvat::ffmpeg
