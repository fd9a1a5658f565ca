/*
 * Turns one stream's packets into samples on the file's clock. A packet comes in through Feed at
 * once, or waits in Queue until FeedQueued passes it to Feed; there its stamp is mended, packets
 * outside the wanted range are dropped, and the rest goes to FeedCompressed or Decode. Decoded
 * frames leave through TakeFrames to the picture or sound handler, and FeedCompressed puts its
 * samples straight into `ready`. Drain ends a run and Reset prepares the next, so Reset must come
 * before packets from another place in the file are fed.
 */
#include "platform/wmf/ffmpeg/reader_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kolvat::ffmpeg {

namespace {
// Packets kept for a selected stream nobody asks for; older ones are dropped.
constexpr std::size_t kMaxQueued = 64;
}  // namespace

ReaderStream::ReaderStream(AVStream* stream, WORD number, int output, SampleBufferPool* pool)
    : avStream(stream), streamNumber(number), outputIndex(output), bufferPool(pool), decodedFrame(av_frame_alloc()) {
  pendingTimes.reserve(32);
}

// Queued and spare packets are raw pointers owned by this stream, so they are freed by hand.
ReaderStream::~ReaderStream() {
  while (!queued.Empty()) {
    av_packet_free(&queued.Front().packet);
    queued.Pop();
  }
  for (AVPacket* p : sparePackets) av_packet_free(&p);
  av_channel_layout_uninit(&swrLayout);
}

void ReaderStream::SetVideoOutput(int width, int height, LONGLONG duration) {
  outputWidth = width;
  outputHeight = height;
  frameDuration = duration;
}

void ReaderStream::SetAudioOutput(int rate, int channels) {
  // ConvertAudio builds a new converter when there is none; one kept here would go on giving the
  // old rate or channel count.
  if (rate != outputRate || channels != outputChannels) swr.reset();
  outputRate = rate;
  outputChannels = channels;
}

LONGLONG ReaderStream::RawTime(int64_t ts) const { return av_rescale_q(ts, avStream->time_base, kHundredNs); }

AVPacket* ReaderStream::SparePacket() {
  if (!sparePackets.empty()) {
    AVPacket* p = sparePackets.back();
    sparePackets.pop_back();
    return p;
  }
  return av_packet_alloc();
}

// Takes over the packet's data and leaves the caller an empty packet, also when no packet can be
// allocated. With 64 waiting, the oldest is dropped and its AVPacket is reused for the new one.
void ReaderStream::Queue(AVPacket* packet, std::uint64_t sequence) {
  if (queued.Size() >= kMaxQueued) {
    AVPacket* old = queued.Front().packet;
    av_packet_unref(old);
    sparePackets.push_back(old);
    queued.Pop();
    // Pictures after a gap need their references: start again at a key frame.
    if (IsVideo() && !compressed) needKey = true;
  }
  MendStamp(packet);
  AVPacket* p = SparePacket();
  if (!p) {
    av_packet_unref(packet);
    return;
  }
  av_packet_move_ref(p, packet);
  const int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
  // Noted on arrival, so FirstKeyTime answers before the packet is fed. Any stamped sound packet
  // counts, a picture only when it is a key frame.
  if (firstKeyTime < 0 && positionTarget >= 0 && ts != AV_NOPTS_VALUE && (!IsVideo() || (p->flags & AV_PKT_FLAG_KEY)))
    firstKeyTime = RawTime(ts);
  queued.Push({p, sequence});
}

void ReaderStream::FeedQueued() {
  Queued q = queued.Front();
  queued.Pop();
  Feed(q.packet, q.sequence);
  av_packet_unref(q.packet);
  sparePackets.push_back(q.packet);
}

// Judges a packet by its presentation time, or its decode time when that is absent.
void ReaderStream::MendStamp(AVPacket* packet) {
  const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
  if (ts == AV_NOPTS_VALUE) return;
  if (stampLimit < 0 || RawTime(ts) <= stampLimit) {
    lastGoodStamp = ts;
    return;
  }
  // A picture's stamp follows the one before it by a frame; a sound block
  // without a stamp carries on from the count.
  if (IsVideo() && lastGoodStamp != AV_NOPTS_VALUE && frameDuration > 0) {
    // With a time base of 1/1000, a last good stamp of 1000 and a 40 ms frame, the damaged stamp
    // becomes 1040. The result is stored, so a second damaged packet gets 1080; the minimum of one
    // tick keeps stamps rising when a frame is shorter than a tick.
    lastGoodStamp += std::max<int64_t>(av_rescale_q(frameDuration, kHundredNs, avStream->time_base), 1);
    packet->pts = packet->dts = lastGoodStamp;
  } else {
    packet->pts = packet->dts = AV_NOPTS_VALUE;
  }
}

// Leaves the packet empty on every path, so the caller can reuse it.
void ReaderStream::Feed(AVPacket* packet, std::uint64_t sequence) {
  MendStamp(packet);
  if (skipBeforeRaw >= 0) {
    const int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (at != AV_NOPTS_VALUE && RawTime(at) < skipBeforeRaw) {
      av_packet_unref(packet);
      return;
    }
    // The first packet at or after the mark ends the skipping, and so does one without a stamp,
    // which cannot be placed.
    skipBeforeRaw = -1;
  }
  if (needKey) {
    if (IsVideo() && !(packet->flags & AV_PKT_FLAG_KEY)) {
      av_packet_unref(packet);
      return;
    }
    needKey = false;
  }
  const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
  // After a Reset the gate above lets no picture through before a key frame, so the flag is not
  // tested here as it is in Queue.
  if (firstKeyTime < 0 && positionTarget >= 0 && ts != AV_NOPTS_VALUE) firstKeyTime = RawTime(ts);
  if (compressed) FeedCompressed(packet, sequence);
  else Decode(packet, sequence);
  av_packet_unref(packet);
}

void ReaderStream::FeedCompressed(AVPacket* packet, std::uint64_t sequence) {
  ReaderSample s;
  BYTE* data = nullptr;
  s.buffer = bufferPool->Acquire(static_cast<DWORD>(std::max(packet->size, 0)), &data);
  if (!s.buffer) return;
  if (packet->size > 0) std::memcpy(data, packet->data, static_cast<std::size_t>(packet->size));
  int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
  s.time = ts != AV_NOPTS_VALUE ? std::max<LONGLONG>(RawTime(ts) - origin, 0) : std::max<LONGLONG>(lastTime, 0);
  s.duration = IsVideo() ? SampleDuration(packet->duration) : (packet->duration > 0 ? RawTime(packet->duration) : 0);
  // A sound block that ends exactly at the target is dropped too: 9500000 plus 500000 against
  // 10000000. Pictures before the target are kept, since later ones may need them.
  if (positionTarget >= 0 && s.time + s.duration <= positionTarget && IsAudio()) return;
  lastTime = s.time;
  s.flags = (packet->flags & AV_PKT_FLAG_KEY) ? WM_SF_CLEANPOINT : 0;
  s.sequence = sequence;
  ready.Push(std::move(s));
}

// Each reader has its own packet object, so the same packet is recognised by position, stamps,
// size and flags. A mismatch leaves the picture for another reader.
bool FirstPicture::Take(const AVPacket* packet, DecodingLoop* into, AVFrame* picture) {
  std::lock_guard lock(mutex);
  if (taken || packet->pos != pos || packet->pts != pts || packet->dts != dts || packet->size != size ||
      packet->flags != flags)
    return false;
  taken = true;
  *into = std::move(decoder);
  av_frame_move_ref(picture, frame.get());
  return true;
}

std::shared_ptr<FirstPicture> ReaderStream::TakeFirstPicture() {
  keepFirst = false;
  std::shared_ptr<FirstPicture> p = std::move(kept);
  // Only a decoder fed that one packet, which gave that one picture, is in
  // the state a fresh decoder reaches on it.
  if (!p || keptFrames != 1 || decoder.Drained()) return nullptr;
  p->decoder = std::move(decoder);
  return p;
}

void ReaderStream::Decode(AVPacket* packet, std::uint64_t sequence) {
  if (outputIndex < 0) return;
  if (offered && IsVideo() && !decoder.Fed()) {
    // The probe decoded this packet already: its picture and decoder stand
    // for a decode of it here.
    std::shared_ptr<FirstPicture> p = std::move(offered);
    // Offered once only: when Take refuses, the offer is gone and the packet is decoded in the
    // ordinary way below.
    if (p->Take(packet, &decoder, decodedFrame.get())) {
      const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
      if (ts != AV_NOPTS_VALUE) {
        fedRaw = RawTime(ts);
        pendingTimes.push_back(fedRaw);
        std::push_heap(pendingTimes.begin(), pendingTimes.end(), std::greater<>());
      }
      sending = ts != AV_NOPTS_VALUE ? RawTime(ts) : -1;
      OnVideoFrame(decodedFrame.get(), sequence);
      av_frame_unref(decodedFrame.get());
      TakeFrames(sequence);
      return;
    }
  }
  if (!decoder.IsOpen()) {
    if (decoderFailed || !decoder.Open(avStream)) {
      // Remembered for good, even across Reset: later packets are dropped without another try at
      // opening.
      decoderFailed = true;
      return;
    }
  }
  // Streams with B-frames often carry decode times only.
  const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
  if (IsVideo() && ts != AV_NOPTS_VALUE) {
    fedRaw = RawTime(ts);
    pendingTimes.push_back(fedRaw);
    // With std::greater the heap's front is the earliest time, whatever order the packets came in.
    std::push_heap(pendingTimes.begin(), pendingTimes.end(), std::greater<>());
  }
  // OnAudioFrame files sound blocks under this time; -1 keeps a block out of that record.
  sending = ts != AV_NOPTS_VALUE ? RawTime(ts) : -1;
  if (keepFirst && IsVideo() && !decoder.Fed()) {
    kept = std::make_shared<FirstPicture>();
    kept->pos = packet->pos;
    kept->pts = packet->pts;
    kept->dts = packet->dts;
    kept->size = packet->size;
    kept->flags = packet->flags;
  } else if (kept) {
    keptFrames = 2;  // fed more than that packet: nothing to hand over
  }
  decoder.Send(packet);  // a refused packet is dropped; reading goes on
  TakeFrames(sequence);
}

void ReaderStream::TakeFrames(std::uint64_t sequence) {
  while (decoder.Receive(decodedFrame.get())) {
    if (kept && ++keptFrames == 1) {
      kept->frame.reset(av_frame_alloc());
      // The reference is taken before the handler sees the frame and the loop releases it. A
      // failure sets the count to 2, which makes TakeFirstPicture return null.
      if (!kept->frame || av_frame_ref(kept->frame.get(), decodedFrame.get()) < 0) keptFrames = 2;
    }
    if (IsVideo()) OnVideoFrame(decodedFrame.get(), sequence);
    else OnAudioFrame(decodedFrame.get(), sequence);
    av_frame_unref(decodedFrame.get());
  }
  // Times of packets that gave no picture (refused or dropped by the
  // decoder) must not shift later pictures; a reordering decoder holds
  // has_b_frames pictures at most.
  if (IsVideo() && decoder.IsOpen()) {
    const std::size_t held = static_cast<std::size_t>(std::max(decoder.Context()->has_b_frames, 0));
    // The earliest times go first: with has_b_frames at 1 and 0, 400000 and 800000 pending, only
    // 800000 stays.
    while (pendingTimes.size() > held) {
      std::pop_heap(pendingTimes.begin(), pendingTimes.end(), std::greater<>());
      pendingTimes.pop_back();
    }
  }
}

bool ReaderStream::DependsOnEarlierPictures() const {
  const AVCodecParameters* par = avStream->codecpar;
  if (!IsVideo() || par->codec_id != AV_CODEC_ID_WMV2) return false;
  // The loop filter's flag: bit 17 of the sequence header, after 5 bits of
  // frame rate, 11 of bit rate and the sub-pel flag. Without a header, be safe.
  if (!par->extradata || par->extradata_size < 4) return true;
  // Bit 17, counted from the top of the first byte, is the second bit of byte 2, hence the mask
  // 0x40.
  return (par->extradata[2] & 0x40) != 0;
}

// The binary search relies on the rising order NoteKey keeps. With keys at 0 and 50000000, a query
// of 70000000 or of 50000000 itself gives 50000000.
LONGLONG ReaderStream::KeyAtOrBefore(LONGLONG raw) const {
  auto it = std::upper_bound(keyTimes.begin(), keyTimes.end(), raw);
  return it == keyTimes.begin() ? -1 : *std::prev(it);
}

HRESULT ReaderStream::CopyKeyTimes(std::vector<QWORD>* out) const {
  try {
    out->reserve(keyTimes.size());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  for (LONGLONG raw : keyTimes) {
    const LONGLONG t = raw - origin;
    // A key frame before the clock's 0 (an encoder's look-ahead) shows at 0.
    const QWORD at = static_cast<QWORD>(std::max<LONGLONG>(t, 0));
    // Several keys before the origin all become 0 and are listed once. With origin 30000000, keys
    // 10000000, 20000000 and 40000000 give 0 and 10000000.
    if (out->empty() || at > out->back()) out->push_back(at);
  }
  return S_OK;
}

void ReaderStream::NoteKey(LONGLONG keyRaw) {
  // Walking over the same packets again adds nothing, and the list stays strictly rising.
  if (keyTimes.empty() || keyRaw > keyTimes.back()) keyTimes.push_back(keyRaw);
}

void ReaderStream::Drain() {
  drained = true;
  if (!compressed && decoder.IsOpen()) {
    sending = -1;
    decoder.Send(nullptr);
    // The largest sequence number places what the decoder still held after the samples of every
    // packet.
    TakeFrames(UINT64_MAX);
  }
  if (hasCandidate) {
    // No later picture can come, so the best one found so far answers the positioning request.
    positionTarget = -1;
    EmitCandidate(UINT64_MAX);
  }
  ReleaseHeld();
}

// Clears what belongs to the place in the file. The origin, first sample, start-up shortfall,
// block ends and key times describe the file itself and stay.
void ReaderStream::Reset(LONGLONG start, bool exclusive, bool fromStart) {
  while (!queued.Empty()) {
    AVPacket* p = queued.Front().packet;
    av_packet_unref(p);
    sparePackets.push_back(p);
    queued.Pop();
  }
  DropReady();
  decoder.Flush();
  drained = false;
  pendingTimes.clear();
  lastTime = -1;
  lastEnd = 0;
  hasCandidate = false;
  candidate = ReaderSample();
  fedRaw = -1;
  // A damaged stamp after the jump must not be continued from a stamp before it.
  lastGoodStamp = AV_NOPTS_VALUE;
  anchored = false;
  nextPosition = 0;
  // A start of 0 sets no target unless it is exclusive, when the picture at 0 has to be passed
  // over.
  positionTarget = start > 0 || exclusive ? start : -1;
  startExclusive = exclusive;
  // Only a run from the beginning may add to blockEnds; after a jump the counts are looked up
  // there instead.
  mapping = fromStart || start <= 0;
  needKey = true;
  firstKeyTime = -1;
  skipBeforeRaw = -1;
  if (swr) swr_init(swr.get());  // drops what it buffered
}

}  // namespace kolvat::ffmpeg
