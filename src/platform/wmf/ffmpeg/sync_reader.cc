// The synchronous reader over FFmpeg's ASF demuxer and decoders.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/wmf/ffmpeg/asf_probe.h"
#include "platform/wmf/ffmpeg/factories.h"
#include "platform/wmf/ffmpeg/ffmpeg_deleters.h"
#include "platform/wmf/ffmpeg/header_info.h"
#include "platform/wmf/ffmpeg/output_props.h"
#include "platform/wmf/ffmpeg/reader_media_types.h"
#include "platform/wmf/ffmpeg/reader_profile.h"
#include "platform/wmf/ffmpeg/reader_stream.h"

namespace kolvat::ffmpeg {

namespace {

using Clock = std::chrono::steady_clock;
// No single call may block for longer than this on the file's input.
constexpr auto kIoBudget = std::chrono::seconds(30);
// Packets read at open to learn each output's first sample time.
constexpr int kOriginProbePackets = 4096;
// Audio is positioned from a little before the target, so that the decoder
// has warmed up (overlapping transforms) by the first sample kept.
constexpr LONGLONG kAudioLeadIn = 2000000;  // 200 ms

class SyncReader final : public ComImpl<IWMSyncReader> {
 public:
  SyncReader() : packet_(av_packet_alloc()) {}
  ~SyncReader() override { Close(); }

  HRESULT Open(const WCHAR* fileName) override;
  HRESULT Close() override;
  HRESULT SetRange(QWORD start, LONGLONG duration) override;
  HRESULT GetNextSample(WORD streamNumber, INSSBuffer** sample, QWORD* sampleTime, QWORD* duration, DWORD* flags,
                        DWORD* outputNumber, WORD* sampleStreamNumber) override;
  HRESULT SetStreamsSelected(WORD count, const WORD* streamNumbers, const WMT_STREAM_SELECTION* selections) override;
  HRESULT GetStreamSelected(WORD streamNumber, WMT_STREAM_SELECTION* selection) override;
  HRESULT SetReadStreamSamples(WORD streamNumber, BOOL compressed) override;
  HRESULT GetReadStreamSamples(WORD streamNumber, BOOL* compressed) override;
  HRESULT GetOutputCount(DWORD* count) override;
  HRESULT GetOutputProps(DWORD output, IWMOutputMediaProps** props) override;
  HRESULT SetOutputProps(DWORD output, IWMOutputMediaProps* props) override;
  HRESULT GetOutputFormatCount(DWORD output, DWORD* count) override;
  HRESULT GetOutputFormat(DWORD output, DWORD format, IWMOutputMediaProps** props) override;
  HRESULT GetOutputNumberForStream(WORD streamNumber, DWORD* output) override;
  HRESULT GetStreamNumberForOutput(DWORD output, WORD* streamNumber) override;
  HRESULT GetMaxOutputSampleSize(DWORD output, DWORD* size) override;
  HRESULT GetMaxStreamSampleSize(WORD streamNumber, DWORD* size) override;

 protected:
  HRESULT QueryExtra(REFIID riid, void** ppv) override {
    if (riid == IidOf<IWMHeaderInfo>() && header_) return header_.As<IWMHeaderInfo>().CopyTo(reinterpret_cast<IWMHeaderInfo**>(ppv));
    if (riid == IidOf<IWMProfile>() && profile_) return profile_.As<IWMProfile>().CopyTo(reinterpret_cast<IWMProfile**>(ppv));
    return E_NOINTERFACE;
  }

 private:
  struct Output {
    ReaderStream* stream = nullptr;
    MediaTypeBuffer type;
  };

  static int Interrupt(void* opaque) {
    return Clock::now() > static_cast<SyncReader*>(opaque)->deadline_ ? 1 : 0;
  }
  void StartIo() { deadline_ = Clock::now() + kIoBudget; }
  bool IsOpen() const { return format_ != nullptr; }
  ReaderStream* Find(WORD number) const {
    for (const auto& s : streams_)
      if (s->Number() == number) return s.get();
    return nullptr;
  }
  ReaderStream* ForPacket(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < by_index_.size() ? by_index_[index] : nullptr;
  }
  void UpdateDiscard(ReaderStream* s) {
    const bool wanted = s->selected && (s->compressed || s->Output() >= 0);
    s->Stream()->discard = wanted ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  }
  bool ReadPacket();
  void Dispatch(ReaderStream* target, bool any);
  void ProbeOrigins(const std::string& path, bool scanDuration, LONGLONG* lastEnd);
  void ApplyOutputTo(const Output& o, ReaderStream* s);
  void ApplyOutputType(Output& o) { ApplyOutputTo(o, o.stream); }
  HRESULT Seek(LONGLONG start, ReaderStream* focus, bool exclusive = false);
  HRESULT ResetAll(LONGLONG start, bool exclusive = false);

  std::unique_ptr<SampleBufferPool> pool_;  // outlives the streams
  ScopedInputFormat format_;
  std::vector<std::unique_ptr<ReaderStream>> streams_;
  std::vector<ReaderStream*> by_index_;
  std::vector<Output> outputs_;
  ComPtr<IWMHeaderInfo> header_;
  ComPtr<IWMProfile> profile_;
  ScopedPacket packet_;
  std::uint64_t sequence_ = 0;
  bool eof_ = false;
  ReaderStream* last_asked_ = nullptr;
  LONGLONG range_end_ = -1;
  Clock::time_point deadline_ = Clock::now() + kIoBudget;
};

HRESULT SyncReader::Open(const WCHAR* fileName) {
  if (!fileName) return E_POINTER;
  if (IsOpen()) Close();
  if (!packet_) return E_OUTOFMEMORY;
  const std::string path = Utf16ToUtf8(std::u16string_view(fileName));
  AsfHeader asf;
  if (HRESULT hr = ReadAsfHeader(path, &asf); FAILED(hr)) return hr;
  // Nothing here can decrypt protected content.
  if (asf.protectedContent) return NS_E_PROTECTED_CONTENT;

  StartIo();
  AVFormatContext* ctx = avformat_alloc_context();
  if (!ctx) return E_OUTOFMEMORY;
  ctx->interrupt_callback = {&SyncReader::Interrupt, this};
  if (avformat_open_input(&ctx, path.c_str(), av_find_input_format("asf"), nullptr) < 0) return NS_E_INVALID_DATA;
  ScopedInputFormat format(ctx);
  avformat_find_stream_info(ctx, nullptr);  // what it cannot find stays unknown
  if (ctx->nb_streams == 0) return NS_E_INVALID_DATA;

  pool_ = std::make_unique<SampleBufferPool>(16);
  format_ = std::move(format);

  // The demuxer keeps the header's stream order; cover art it adds as a
  // picture stream is no stream of the file.
  std::vector<AVStream*> real;
  by_index_.assign(ctx->nb_streams, nullptr);
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    AVStream* st = ctx->streams[i];
    st->discard = AVDISCARD_ALL;
    if (!(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) real.push_back(st);
  }
  // Each demuxer stream takes the first header stream of its type not yet
  // taken: the demuxer does not tell the ASF stream numbers.
  std::vector<bool> taken(asf.streams.size(), false);
  auto headerStream = [&](const AVStream* st) -> const AsfStreamInfo* {
    const AVMediaType t = st->codecpar->codec_type;
    for (std::size_t j = 0; j < asf.streams.size(); ++j) {
      const GUID& m = asf.streams[j].majorType;
      const bool same = t == AVMEDIA_TYPE_VIDEO   ? m == WMMEDIATYPE_Video
                        : t == AVMEDIA_TYPE_AUDIO ? m == WMMEDIATYPE_Audio
                                                  : !(m == WMMEDIATYPE_Video) && !(m == WMMEDIATYPE_Audio);
      if (!taken[j] && same) {
        taken[j] = true;
        return &asf.streams[j];
      }
    }
    return nullptr;
  };
  std::vector<ReaderStreamInfo> profileStreams;
  WORD spareNumber = 64;  // numbers the header does not use, for streams it does not describe
  for (std::size_t k = 0; k < real.size(); ++k) {
    AVStream* st = real[k];
    const AsfStreamInfo* info = headerStream(st);
    WORD number = info ? info->number : 0;
    if (!info) {
      do --spareNumber;
      while (spareNumber > 1 && (asf.Stream(spareNumber) || Find(spareNumber)));
      number = spareNumber;
    }
    const AVCodecParameters* par = st->codecpar;
    const bool decodable = avcodec_find_decoder(par->codec_id) != nullptr;
    int output = -1;
    if (decodable && ((par->codec_type == AVMEDIA_TYPE_VIDEO && par->width > 0 && par->height > 0) ||
                      (par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate > 0 && par->ch_layout.nb_channels > 0)))
      output = static_cast<int>(outputs_.size());
    auto stream = std::make_unique<ReaderStream>(st, number, output, pool_.get());
    if (output >= 0) {
      Output o;
      o.stream = stream.get();
      o.type = par->codec_type == AVMEDIA_TYPE_VIDEO
                   ? VideoOutputType(par->width, par->height, DeclaredFrameDuration(st, info ? info->timePerFrame : 0))
                   : AudioOutputType(par->sample_rate, par->ch_layout.nb_channels);
      outputs_.push_back(std::move(o));
    }
    GUID major = par->codec_type == AVMEDIA_TYPE_VIDEO   ? WMMEDIATYPE_Video
                 : par->codec_type == AVMEDIA_TYPE_AUDIO ? WMMEDIATYPE_Audio
                 : info                                  ? info->majorType
                                                         : WMMEDIATYPE_Script;
    // Bit rates as ffprobe reports them: audio the rate its format declares
    // (the header's may differ for VBR and lossless streams), other streams
    // the header's; else whichever is known.
    const DWORD codecRate = static_cast<DWORD>(std::clamp<int64_t>(par->bit_rate, 0, UINT32_MAX));
    DWORD bitrate = par->codec_type == AVMEDIA_TYPE_AUDIO && codecRate ? codecRate : info ? info->bitrate : 0;
    if (!bitrate) bitrate = codecRate;
    if (!bitrate && info) bitrate = info->dataBitrate;
    std::u16string language;
    if (const AVDictionaryEntry* e = av_dict_get(st->metadata, "language", nullptr, 0)) language = Utf8ToUtf16(e->value);
    profileStreams.push_back({number, major, bitrate, std::move(language)});
    by_index_[st->index] = stream.get();
    streams_.push_back(std::move(stream));
  }
  for (Output& o : outputs_) ApplyOutputType(o);

  // The header's play duration, less the preroll; live captures do not
  // know it, and then it is the end of the last sample.
  const QWORD preroll = asf.prerollMs * 10000;
  const bool headerKnows = asf.hasFileProperties && !asf.Broadcast() && asf.playDuration > preroll;
  LONGLONG lastEnd = 0;
  ProbeOrigins(path, !headerKnows, &lastEnd);
  const QWORD duration = headerKnows ? asf.playDuration - preroll : static_cast<QWORD>(std::max<LONGLONG>(lastEnd, 0));

  bool hasAudio = false, hasVideo = false;
  LONGLONG videoFrame = 0;
  for (const Output& o : outputs_) {
    if (o.stream->IsAudio()) hasAudio = true;
    if (o.stream->IsVideo()) {
      if (!hasVideo) videoFrame = o.type.FormatAs<VIDEOINFOHEADER>()->AvgTimePerFrame;
      hasVideo = true;
    }
  }
  std::vector<AsfAttribute> attributes;
  attributes.push_back(QwordAttribute(u"Duration", duration));
  attributes.push_back(DwordAttribute(u"Bitrate", asf.maxBitrate));
  attributes.push_back(BoolAttribute(u"Seekable", asf.Seekable()));
  attributes.push_back(BoolAttribute(u"Broadcast", asf.Broadcast()));
  attributes.push_back(BoolAttribute(u"HasAudio", hasAudio));
  attributes.push_back(BoolAttribute(u"HasVideo", hasVideo));
  attributes.push_back(QwordAttribute(u"FileSize", asf.fileSize));
  bool hasFrameRate = false;
  for (auto& a : asf.attributes) {
    bool taken = false;
    for (const auto& b : attributes) taken = taken || (a.streamNumber == b.streamNumber && a.name == b.name);
    if (taken) continue;
    hasFrameRate = hasFrameRate || (a.streamNumber == 0 && a.name == u"WM/VideoFrameRate");
    attributes.push_back(std::move(a));
  }
  if (!hasFrameRate && videoFrame > 0)
    attributes.push_back(DwordAttribute(u"WM/VideoFrameRate", static_cast<DWORD>(std::lround(1e7 / videoFrame))));
  header_ = CreateHeaderInfo(std::move(attributes));
  profile_ = CreateReaderProfile(std::move(profileStreams));

  // Every stream starts selected and decoded.
  for (auto& s : streams_) UpdateDiscard(s.get());
  return ResetAll(0);  // the demuxer is still at the start
}

// Reads the file from the start on a demuxer of its own, until every
// output has decoded its first sample, whose time becomes 0 on that output's
// clock; with scanDuration, reads on to the end for the end of the last
// sample. The reader's own demuxer stays at the start.
void SyncReader::ProbeOrigins(const std::string& path, bool scanDuration, LONGLONG* lastEnd) {
  *lastEnd = 0;
  AVFormatContext* ctx = avformat_alloc_context();
  if (!ctx) return;
  ctx->interrupt_callback = {&SyncReader::Interrupt, this};
  if (avformat_open_input(&ctx, path.c_str(), av_find_input_format("asf"), nullptr) < 0) return;
  ScopedInputFormat probe(ctx);
  std::vector<std::unique_ptr<ReaderStream>> streams(ctx->nb_streams);
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    ReaderStream* mine = ForPacket(static_cast<int>(i));
    const bool usable = mine && i < format_->nb_streams &&
                        ctx->streams[i]->codecpar->codec_id == format_->streams[i]->codecpar->codec_id;
    ctx->streams[i]->discard = usable && (scanDuration || mine->Output() >= 0) ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    if (!usable || mine->Output() < 0) continue;
    // Decode with the reader's own parameters (the probe's are what
    // find_stream_info left on the reader's demuxer).
    avcodec_parameters_copy(ctx->streams[i]->codecpar, format_->streams[i]->codecpar);
    streams[i] = std::make_unique<ReaderStream>(ctx->streams[i], mine->Number(), mine->Output(), pool_.get());
    for (const Output& o : outputs_)
      if (o.stream == mine) ApplyOutputTo(o, streams[i].get());
  }
  LONGLONG maxEnd = 0;
  for (int n = 0;; ++n) {
    bool waiting = false;
    for (const auto& s : streams) waiting = waiting || (s && !s->OriginKnown());
    if (!waiting && !scanDuration) break;
    if (!scanDuration && n >= kOriginProbePackets) break;
    if (av_read_frame(ctx, packet_.get()) < 0) break;
    const int i = packet_->stream_index;
    ReaderStream* mine = ForPacket(i);
    const int64_t ts = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
    if (mine && ts != AV_NOPTS_VALUE) {
      LONGLONG end = mine->RawTime(ts + std::max<int64_t>(packet_->duration, 0));
      if (mine->IsVideo() && packet_->duration <= 0) end += mine->FrameDuration();
      maxEnd = std::max(maxEnd, end);
    }
    if (i >= 0 && static_cast<unsigned>(i) < streams.size() && streams[i] && !streams[i]->OriginKnown())
      streams[i]->Feed(packet_.get(), 0);
    av_packet_unref(packet_.get());
  }
  LONGLONG first = -1;
  for (unsigned i = 0; i < streams.size(); ++i) {
    ReaderStream* mine = ForPacket(static_cast<int>(i));
    if (!mine) continue;
    if (streams[i] && streams[i]->OriginKnown()) mine->SetOrigin(streams[i]->Origin());
    if (mine->Output() >= 0 && mine->OriginKnown()) first = first < 0 ? mine->Origin() : std::min(first, mine->Origin());
  }
  *lastEnd = maxEnd - std::max<LONGLONG>(first, 0);
}

void SyncReader::ApplyOutputTo(const Output& o, ReaderStream* s) {
  if (const auto* vih = o.type.FormatAs<VIDEOINFOHEADER>()) {
    LONGLONG frame = vih->AvgTimePerFrame;
    if (frame <= 0) frame = FallbackFrameDuration(o.stream->Stream());
    s->SetVideoOutput(vih->bmiHeader.biWidth, std::abs(vih->bmiHeader.biHeight), frame);
  } else if (const auto* wf = o.type.FormatAs<WAVEFORMATEX>()) {
    s->SetAudioOutput(static_cast<int>(wf->nSamplesPerSec), wf->nChannels);
  }
}

HRESULT SyncReader::Close() {
  streams_.clear();
  by_index_.clear();
  outputs_.clear();
  format_.reset();
  pool_.reset();
  header_.Reset();
  profile_.Reset();
  eof_ = false;
  last_asked_ = nullptr;
  range_end_ = -1;
  return S_OK;
}

bool SyncReader::ReadPacket() {
  if (eof_) return false;
  StartIo();
  // A damaged file ends where the demuxer gives up.
  if (av_read_frame(format_.get(), packet_.get()) < 0) {
    eof_ = true;
    return false;
  }
  return true;
}

// Hands the packet just read to its stream: processed at once when it is
// the one asked for (or any stream is), kept for later otherwise.
void SyncReader::Dispatch(ReaderStream* target, bool any) {
  ReaderStream* s = ForPacket(packet_->stream_index);
  const std::uint64_t seq = ++sequence_;
  if (!s || !s->selected) av_packet_unref(packet_.get());
  else if (any || s == target) s->Feed(packet_.get(), seq);
  else s->Queue(packet_.get(), seq);
}

HRESULT SyncReader::GetNextSample(WORD streamNumber, INSSBuffer** sample, QWORD* sampleTime, QWORD* duration,
                                  DWORD* flags, DWORD* outputNumber, WORD* sampleStreamNumber) {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  if (!IsOpen()) return NS_E_INVALID_REQUEST;
  ReaderStream* target = nullptr;
  if (streamNumber) {
    target = Find(streamNumber);
    if (!target) return NS_E_INVALID_STREAM;
    if (!target->selected) return NS_E_INVALID_REQUEST;
    last_asked_ = target;
  }
  for (;;) {
    ReaderStream* from = nullptr;
    if (target) {
      if (target->HasReady()) from = target;
    } else {
      for (auto& s : streams_)
        if (s->selected && s->HasReady() && (!from || s->Front().sequence < from->Front().sequence)) from = s.get();
    }
    if (from) {
      ReaderSample& r = from->Front();
      if (range_end_ >= 0 && r.time >= range_end_) return NS_E_NO_MORE_SAMPLES;
      *sample = r.buffer.Detach();
      if (sampleTime) *sampleTime = static_cast<QWORD>(r.time);
      if (duration) *duration = static_cast<QWORD>(r.duration);
      if (flags) *flags = r.flags;
      if (outputNumber) *outputNumber = from->Output() >= 0 ? static_cast<DWORD>(from->Output()) : 0xFFFFFFFFu;
      if (sampleStreamNumber) *sampleStreamNumber = from->Number();
      from->Pop();
      return S_OK;
    }
    // Packets read earlier for this stream come first.
    ReaderStream* queued = nullptr;
    if (target) {
      if (target->HasQueued()) queued = target;
    } else {
      for (auto& s : streams_)
        if (s->selected && s->HasQueued() && (!queued || s->QueuedSequence() < queued->QueuedSequence()))
          queued = s.get();
    }
    if (queued) {
      queued->FeedQueued();
      continue;
    }
    if (ReadPacket()) {
      Dispatch(target, target == nullptr);
      continue;
    }
    ReaderStream* drain = nullptr;
    if (target) {
      if (!target->Drained()) drain = target;
    } else {
      for (auto& s : streams_)
        if (s->selected && !s->Drained()) {
          drain = s.get();
          break;
        }
    }
    if (!drain) return NS_E_NO_MORE_SAMPLES;
    drain->Drain();
  }
}

HRESULT SyncReader::ResetAll(LONGLONG start, bool exclusive) {
  for (auto& s : streams_) s->Reset(start, exclusive);
  eof_ = false;
  return S_OK;
}

// Positions the file so that every selected stream's next sample is the one
// at `start`: seeks to a key frame at or before it (the demuxer's own search
// works without an index) and lets the streams decode forward and discard.
HRESULT SyncReader::Seek(LONGLONG start, ReaderStream* focus, bool exclusive) {
  StartIo();
  AVFormatContext* ctx = format_.get();
  if (!focus) {
    for (auto& s : streams_)
      if (s->selected && s->Output() >= 0 && (!focus || (s->IsVideo() && !focus->IsVideo()))) focus = s.get();
  }
  if (!focus || start <= 0) {
    if (av_seek_frame(ctx, focus ? focus->Stream()->index : 0, 0, AVSEEK_FLAG_BACKWARD) < 0) return NS_E_INVALID_DATA;
    return ResetAll(start > 0 ? start : 0, exclusive);
  }
  const LONGLONG target = start + focus->Origin();
  const LONGLONG lead = focus->IsAudio() ? kAudioLeadIn : 0;
  // Where the demuxer's search lands after the target, search again from earlier.
  static constexpr LONGLONG kBackoff[] = {0, 10000000, 30000000, 100000000};
  for (LONGLONG back : kBackoff) {
    const LONGLONG at = target - lead - back;
    if (at <= 0) break;
    const int64_t ts = av_rescale_q(at, kHundredNs, focus->Stream()->time_base);
    if (av_seek_frame(ctx, focus->Stream()->index, ts, AVSEEK_FLAG_BACKWARD) < 0) continue;
    ResetAll(start, exclusive);
    for (int n = 0; n < 10000 && focus->FirstKeyTime() < 0; ++n) {
      if (!ReadPacket()) break;
      Dispatch(focus, false);
    }
    if (focus->FirstKeyTime() >= 0 && focus->FirstKeyTime() <= target - lead / 2) return S_OK;
    if (eof_ && focus->FirstKeyTime() < 0 && back == 0) {
      // Past the last key frame's packets: search from earlier too.
      continue;
    }
  }
  if (av_seek_frame(ctx, focus->Stream()->index, 0, AVSEEK_FLAG_BACKWARD) < 0) return NS_E_INVALID_DATA;
  return ResetAll(start, exclusive);
}

HRESULT SyncReader::SetRange(QWORD start, LONGLONG duration) {
  if (!IsOpen()) return NS_E_INVALID_REQUEST;
  if (start > static_cast<QWORD>(INT64_MAX / 2)) return E_INVALIDARG;
  range_end_ = duration > 0 ? static_cast<LONGLONG>(start) + duration : -1;
  ReaderStream* focus = last_asked_ && last_asked_->selected ? last_asked_ : nullptr;
  return Seek(static_cast<LONGLONG>(start), focus);
}

HRESULT SyncReader::SetStreamsSelected(WORD count, const WORD* streamNumbers, const WMT_STREAM_SELECTION* selections) {
  if (!IsOpen()) return NS_E_INVALID_REQUEST;
  if (count && (!streamNumbers || !selections)) return E_POINTER;
  for (WORD i = 0; i < count; ++i)
    if (!Find(streamNumbers[i])) return NS_E_INVALID_STREAM;
  for (WORD i = 0; i < count; ++i) {
    ReaderStream* s = Find(streamNumbers[i]);
    const bool on = selections[i] != WMT_OFF;
    if (s->selected && !on) {
      s->Reset(-1);
      if (last_asked_ == s) last_asked_ = nullptr;
    }
    s->selected = on;
    UpdateDiscard(s);
  }
  return S_OK;
}

HRESULT SyncReader::GetStreamSelected(WORD streamNumber, WMT_STREAM_SELECTION* selection) {
  if (!selection) return E_POINTER;
  ReaderStream* s = IsOpen() ? Find(streamNumber) : nullptr;
  if (!s) return IsOpen() ? NS_E_INVALID_STREAM : NS_E_INVALID_REQUEST;
  *selection = s->selected ? WMT_ON : WMT_OFF;
  return S_OK;
}

HRESULT SyncReader::SetReadStreamSamples(WORD streamNumber, BOOL compressed) {
  if (!IsOpen()) return NS_E_INVALID_REQUEST;
  ReaderStream* s = Find(streamNumber);
  if (!s) return NS_E_INVALID_STREAM;
  const bool want = compressed != FALSE;
  if (want == s->compressed) return S_OK;
  if (!want && s->Output() < 0) return NS_E_INVALID_REQUEST;  // nothing to decode it to
  const LONGLONG last = s->LastTime();
  s->compressed = want;
  UpdateDiscard(s);
  // Samples decoded but not taken are not packets as stored, nor the other way round.
  s->DropReady();
  if (want || last < 0 || eof_) return S_OK;
  // Going on to decoded samples from the middle of the stream: they start
  // after the last packet handed out, decoded from the key frame before it
  // so that the decoder has every reference it needs.
  return Seek(last, s, s->IsVideo());
}

HRESULT SyncReader::GetReadStreamSamples(WORD streamNumber, BOOL* compressed) {
  if (!compressed) return E_POINTER;
  ReaderStream* s = IsOpen() ? Find(streamNumber) : nullptr;
  if (!s) return IsOpen() ? NS_E_INVALID_STREAM : NS_E_INVALID_REQUEST;
  *compressed = s->compressed ? TRUE : FALSE;
  return S_OK;
}

HRESULT SyncReader::GetOutputCount(DWORD* count) {
  if (!count) return E_POINTER;
  if (!IsOpen()) return NS_E_INVALID_REQUEST;
  *count = static_cast<DWORD>(outputs_.size());
  return S_OK;
}

HRESULT SyncReader::GetOutputProps(DWORD output, IWMOutputMediaProps** props) {
  if (!props) return E_POINTER;
  *props = nullptr;
  if (!IsOpen()) return NS_E_INVALID_REQUEST;
  if (output >= outputs_.size()) return E_INVALIDARG;
  *props = CreateOutputProps(outputs_[output].type).Detach();
  return S_OK;
}

HRESULT SyncReader::SetOutputProps(DWORD output, IWMOutputMediaProps* props) {
  if (!props) return E_POINTER;
  if (!IsOpen()) return NS_E_INVALID_REQUEST;
  if (output >= outputs_.size()) return E_INVALIDARG;
  MediaTypeBuffer type;
  if (!CopyOutputMediaType(props, &type)) return E_INVALIDARG;
  Output& o = outputs_[output];
  if (!AcceptableOutputType(o.type, type)) return NS_E_INVALID_OUTPUT_FORMAT;
  o.type = std::move(type);
  ApplyOutputType(o);
  return S_OK;
}

HRESULT SyncReader::GetOutputFormatCount(DWORD output, DWORD* count) {
  if (!count) return E_POINTER;
  if (!IsOpen()) return NS_E_INVALID_REQUEST;
  if (output >= outputs_.size()) return E_INVALIDARG;
  *count = 1;
  return S_OK;
}

HRESULT SyncReader::GetOutputFormat(DWORD output, DWORD format, IWMOutputMediaProps** props) {
  if (!props) return E_POINTER;
  *props = nullptr;
  if (!IsOpen()) return NS_E_INVALID_REQUEST;
  if (output >= outputs_.size() || format != 0) return E_INVALIDARG;
  *props = CreateOutputProps(outputs_[output].type).Detach();
  return S_OK;
}

HRESULT SyncReader::GetOutputNumberForStream(WORD streamNumber, DWORD* output) {
  if (!output) return E_POINTER;
  if (!IsOpen()) return NS_E_INVALID_REQUEST;
  ReaderStream* s = Find(streamNumber);
  if (!s) return NS_E_INVALID_STREAM;
  if (s->Output() < 0) return NS_E_INVALID_REQUEST;
  *output = static_cast<DWORD>(s->Output());
  return S_OK;
}

HRESULT SyncReader::GetStreamNumberForOutput(DWORD output, WORD* streamNumber) {
  if (!streamNumber) return E_POINTER;
  if (!IsOpen()) return NS_E_INVALID_REQUEST;
  if (output >= outputs_.size()) return E_INVALIDARG;
  *streamNumber = outputs_[output].stream->Number();
  return S_OK;
}

HRESULT SyncReader::GetMaxOutputSampleSize(DWORD output, DWORD* size) {
  if (!size) return E_POINTER;
  if (!IsOpen()) return NS_E_INVALID_REQUEST;
  if (output >= outputs_.size()) return E_INVALIDARG;
  *size = MaxSampleSize(outputs_[output].type);
  return S_OK;
}

HRESULT SyncReader::GetMaxStreamSampleSize(WORD streamNumber, DWORD* size) {
  if (!size) return E_POINTER;
  if (!IsOpen()) return NS_E_INVALID_REQUEST;
  if (!Find(streamNumber)) return NS_E_INVALID_STREAM;
  *size = 1u << 20;  // the demuxer does not say; ASF payloads stay well below
  return S_OK;
}

}  // namespace

HRESULT CreateSyncReader(IWMSyncReader** reader) {
  if (!reader) return E_POINTER;
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });  // failures are HRESULTs, not log lines
  *reader = MakeCom<SyncReader>().Detach();
  return S_OK;
}

}  // namespace kolvat::ffmpeg
