#pragma once
// One stream of an open reader: its decoder, the packets waiting for it, the
// samples ready to hand out, and the clock that turns the file's time stamps
// into sample times. Private to the runtime's .cc files (FFmpeg types).
#include <cstdint>
#include <memory>
#include <mutex>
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
  bool Empty() const { return head == items.size(); }
  std::size_t Size() const { return items.size() - head; }
  T& Front() { return items[head]; }
  void Push(T item) {
    if (Empty()) Clear();
    items.push_back(std::move(item));
  }
  void Pop() {
    items[head] = T();
    if (++head == items.size()) Clear();
  }
  void Clear() {
    items.clear();
    head = 0;
  }

 private:
  std::vector<T> items;
  std::size_t head = 0;
};

inline constexpr AVRational kHundredNs{1, 10000000};
// The longest gap in a sound stream that is filled with silence.
inline constexpr int kMaxSilenceSeconds = 30;
// How far into a sound stream (and by how much at most) its stamps may run
// ahead of its count because of the decoder's start-up rather than a gap.
inline constexpr int kStartUpSeconds = 1;
// How much of each sound stream the open decodes to learn its timeline:
// uneven stamps may show only seconds in.
inline constexpr int kProbeSoundSeconds = 3;

// A video stream's first picture, as a fresh decoder gives it from the one
// packet it was fed, with that decoder: the open's probe decodes it, and the
// reader that first decodes that same packet from a fresh decoder takes both
// instead of decoding it again. Readers opened beside each other share it;
// one of them takes it.
class FirstPicture {
 public:
  // Into `decoder` and `picture` when `packet` is the one decoded (and the
  // picture not taken yet); false otherwise.
  bool Take(const AVPacket* packet, DecodingLoop* decoder, AVFrame* picture);

 private:
  friend class ReaderStream;
  std::mutex mutex;
  bool taken = false;
  DecodingLoop decoder;
  ScopedFrame frame;
  int64_t pos = -1, pts = 0, dts = 0;
  int size = 0, flags = 0;
};

class ReaderStream {
 public:
  ReaderStream(AVStream* stream, WORD number, int output, SampleBufferPool* pool);
  ~ReaderStream();
  ReaderStream(const ReaderStream&) = delete;
  ReaderStream& operator=(const ReaderStream&) = delete;

  AVStream* Stream() const { return avStream; }
  WORD Number() const { return streamNumber; }
  int Output() const { return outputIndex; }
  void SetOutput(int output) { outputIndex = output; }  // -1: the stream is read for nothing
  bool IsVideo() const { return avStream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO; }
  bool IsAudio() const { return avStream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO; }

  DWORD MaxObjectSize() const { return maxObjectSize; }
  void SetMaxObjectSize(DWORD size) { maxObjectSize = size; }

  bool selected = true;
  bool compressed = false;

  // The decoded picture or sound format of the output.
  void SetVideoOutput(int width, int height, LONGLONG duration);
  void SetAudioOutput(int rate, int channels);
  LONGLONG FrameDuration() const { return frameDuration; }

  // The raw time (100-ns units) that is 0 on the file's clock, the same for
  // every stream of the file: the earliest first decoded sample of any
  // output. Until the file's is known, this stream's own first sample.
  bool OriginKnown() const { return originKnown; }
  void SetOrigin(LONGLONG raw) {
    origin = raw;
    originKnown = true;
  }
  LONGLONG Origin() const { return origin; }
  // The raw time of this stream's own first decoded sample, -1 when not
  // known: sound blocks lie on a grid that starts there.
  LONGLONG FirstSample() const { return firstSample; }
  void SetFirstSample(LONGLONG raw) { firstSample = raw; }

  // Sound whose time stamps do not follow its sample count (blocks of
  // several lengths, stamps that run ahead or behind by more than their
  // rounding): a time stamp cannot say where a block lies, only a decode
  // from the start can. Such a stream remembers, for every block decoded in
  // one run from the start, where it ends; MappedUntil is the end of what it
  // remembers (100-ns units on the file's clock, -1 when nothing).
  bool Irregular() const { return irregularStamps; }
  // Samples by which the stamps run ahead of the count from the decoder's
  // start-up on (stamps from raw time StartupEnd, -1 when none), as a decode
  // from the stream's start finds it.
  int64_t StartupShortfall() const { return startupShortfall; }
  LONGLONG StartupEnd() const { return startupEnd; }
  void SetStartup(LONGLONG end, int64_t shortfall) {
    startupEnd = end;
    startupShortfall = shortfall;
  }
  void SetIrregular(bool irregular) { irregularStamps = irregular; }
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
  LONGLONG KeysKnownUntil() const { return keyTimes.empty() ? -1 : keyTimes.back(); }
  // The key frames known, on the file's clock (E_OUTOFMEMORY when they do not fit).
  HRESULT CopyKeyTimes(std::vector<QWORD>* out) const;

  // While opening: whether the stream wants more packets to learn its
  // origin and, for sound, whether its time stamps follow its count.
  bool Probing() const;
  // A probe that wants the stream's origin only (sound: its first sample).
  void ProbeOriginOnly() { originOnly = true; }
  // The probe keeps a video stream's first picture (when its first packet
  // gives it) for the reader; TakeFirstPicture hands it over, with the
  // decoder, once probing is over (null when there is none).
  void KeepFirstPicture() { keepFirst = IsVideo(); }
  std::shared_ptr<FirstPicture> TakeFirstPicture();
  // The reader's stream uses it when its decoder starts on that packet.
  void OfferFirstPicture(std::shared_ptr<FirstPicture> p) { offered = std::move(p); }
  LONGLONG RawTime(int64_t ts) const;  // stream time base to 100-ns units
  // Raw time beyond which a stamp is damaged (the file ends well before),
  // -1 when the file's end is not known.
  void SetStampLimit(LONGLONG raw) { stampLimit = raw; }

  // Packets: Feed processes at once (moves the reference); Queue keeps the
  // packet for later, dropping the oldest beyond a small bound.
  void Feed(AVPacket* packet, std::uint64_t sequence);
  void Queue(AVPacket* packet, std::uint64_t sequence);
  bool HasQueued() const { return !queued.Empty(); }
  std::uint64_t QueuedSequence() { return queued.Front().sequence; }
  void FeedQueued();
  // End of file: the decoder hands out what it holds.
  void Drain();
  bool Drained() const { return drained; }

  // Forgets queued packets, decoder state and ready samples; the next
  // samples are those at `start` (100-ns units on this clock), or from the
  // beginning when start <= 0. With `exclusive`, the next pictures are
  // those that start after `start`, for going on from one already handed out.
  // With `fromStart`, the file is read again from its beginning (the
  // decoder sees what a read from the start gives it).
  void Reset(LONGLONG start, bool exclusive = false, bool fromStart = false);
  void DropReady() {
    ready.Clear();
    heldSample = ReaderSample();
    hasHeld = false;
  }
  // The time of the last sample taken from this stream, -1 when none.
  LONGLONG LastTime() const { return lastTime; }

  bool HasReady() const { return !ready.Empty(); }
  ReaderSample& Front() { return ready.Front(); }
  void Pop() { ready.Pop(); }

  // While positioning: the time of the first packet taken that a decoder can
  // start from (a key frame), or -1.
  LONGLONG FirstKeyTime() const { return firstKeyTime; }
  // While positioning video from a known key frame: packets before its raw
  // time are passed over undecoded (the demuxer's search may land a group
  // or more early). Reset forgets it.
  void SkipBefore(LONGLONG keyRaw) { skipBeforeRaw = keyRaw; }

  // Positioning by decoding on from where the decoder is, without a seek:
  // the decoder's state is that of a read through the same packets, so the
  // pictures are those a seek gives, for fewer packets decoded when the
  // target lies ahead. False (nothing changed) where that cannot be told
  // from the pictures decoded and not handed out. The raw time of the last
  // packet the decoder was given, -1 when none since the last reset:
  bool SkipForward(LONGLONG start);
  LONGLONG FedUntil() const { return fedRaw; }

 private:
  struct Queued {
    AVPacket* packet = nullptr;
    std::uint64_t sequence = 0;
  };

  // A stamp past the limit is replaced by what its neighbours say.
  void MendStamp(AVPacket* packet);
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

  AVStream* avStream;
  WORD streamNumber;
  int outputIndex;
  SampleBufferPool* bufferPool;
  DWORD maxObjectSize = 0;
  DecodingLoop decoder;
  bool decoderFailed = false;
  ScopedFrame decodedFrame;
  Fifo<Queued> queued;
  std::vector<AVPacket*> sparePackets;
  Fifo<ReaderSample> ready;
  bool drained = false;

  LONGLONG origin = 0;
  bool originKnown = false;
  LONGLONG stampLimit = -1;
  int64_t lastGoodStamp = AV_NOPTS_VALUE;  // stream time base
  LONGLONG firstSample = -1;
  LONGLONG positionTarget = -1;          // positioning target, -1 when none
  bool startExclusive = false;
  bool needKey = false;
  LONGLONG firstKeyTime = -1;
  LONGLONG skipBeforeRaw = -1;

  // Video.
  int outputWidth = 0, outputHeight = 0;
  LONGLONG frameDuration = 0;
  PictureSamples pictures;
  std::vector<LONGLONG> pendingTimes;  // min-heap of packet times (raw)
  LONGLONG lastTime = -1;
  LONGLONG lastEnd = 0;
  // While positioning: the last picture at or before start (unconverted).
  ReaderSample candidate;
  bool hasCandidate = false;
  LONGLONG fedRaw = -1;
  // A picture whose packet gave no duration, held until the next picture's
  // time (or the end of the stream) says how long it lasts.
  ReaderSample heldSample;
  bool hasHeld = false;

  // Audio.
  int outputRate = 0, outputChannels = 0;
  ScopedSwrContext swr;
  int swrFormat = -1, swrRate = 0;
  AVChannelLayout swrLayout{};
  bool anchored = false;
  int64_t nextPosition = 0;  // in samples on this clock
  bool irregularStamps = false;
  int64_t startupShortfall = 0;
  LONGLONG startupEnd = -1;
  bool mapping = true;     // decoding in one run from the start of the stream
  LONGLONG sending = -1;  // raw time of the packet being decoded, -1 when none
  // (raw time of the packet that gave a block, its end in samples on the
  // file's clock) for blocks decoded from the start, in stream order; kept
  // for irregular streams only.
  std::vector<std::pair<LONGLONG, int64_t>> blockEnds;
  bool PushSilence(int64_t from, int64_t to, std::uint64_t sequence);

  std::vector<LONGLONG> keyTimes;

  bool originOnly = false;
  // The first picture: kept while probing, offered to the reader.
  bool keepFirst = false;
  std::shared_ptr<FirstPicture> kept;
  int keptFrames = 0;  // pictures decoded since it was kept
  std::shared_ptr<FirstPicture> offered;
};

}  // namespace kolvat::ffmpeg
