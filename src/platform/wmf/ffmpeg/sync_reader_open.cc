// Opening a file: its header, streams, outputs and each output's clock.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <sys/stat.h>

#include "platform/com/bstr.h"
#include "platform/wmf/asf/asf_probe.h"
#include "platform/wmf/ffmpeg/decoding_loop.h"
#include "platform/wmf/ffmpeg/factories.h"
#include "platform/wmf/model/header_info.h"
#include "platform/wmf/model/output_props.h"
#include "platform/wmf/ffmpeg/reader_media_types.h"
#include "platform/wmf/model/reader_profile.h"
#include "platform/wmf/ffmpeg/sync_reader.h"

namespace kolvat::ffmpeg {

namespace {

// Packets of one stream that may fail in a row, giving nothing, before the
// stream counts as one that cannot be decoded.
constexpr int kUndecodablePackets = 64;

// Whether the stream decodes to anything, on a demuxer of its own: false when
// its decoder does not open, when its first packets all fail, or when the file
// holds none of them; true when a sample comes out, or when `maxPackets` of
// the file go by first.
bool StreamDecodes(const std::string& path, const AVStream* reference, AVIOInterruptCB interrupt, int maxPackets) {
  AVFormatContext* ctx = avformat_alloc_context();
  if (!ctx) return true;
  ctx->interrupt_callback = interrupt;
  if (avformat_open_input(&ctx, path.c_str(), av_find_input_format("asf"), nullptr) < 0) return true;
  ScopedInputFormat probe(ctx);
  const int index = reference->index;
  if (static_cast<unsigned>(index) >= ctx->nb_streams ||
      ctx->streams[index]->codecpar->codec_id != reference->codecpar->codec_id)
    return true;
  for (unsigned i = 0; i < ctx->nb_streams; ++i) ctx->streams[i]->discard = AVDISCARD_ALL;
  AVStream* st = ctx->streams[index];
  st->discard = AVDISCARD_DEFAULT;
  avcodec_parameters_copy(st->codecpar, reference->codecpar);
  DecodingLoop decoder;
  if (!decoder.Open(st)) return false;
  ScopedPacket packet(av_packet_alloc());
  ScopedFrame frame(av_frame_alloc());
  if (!packet || !frame) return true;
  int fed = 0;
  for (int n = 0; n < maxPackets; ++n) {
    if (av_read_frame(ctx, packet.get()) < 0) {
      decoder.Send(nullptr);
      return decoder.Receive(frame.get());
    }
    const bool mine = packet->stream_index == index;
    if (mine) decoder.Send(packet.get());
    av_packet_unref(packet.get());
    if (!mine) continue;
    if (decoder.Receive(frame.get())) return true;
    if (++fed >= kUndecodablePackets) return false;
  }
  return true;
}

}  // namespace

HRESULT SyncReader::OpenBeside(const WCHAR* fileName, IWMSyncReader* opened) {
  // Only a reader of this runtime can tell what its open learned.
  const auto* other = dynamic_cast<const SyncReader*>(opened);
  beside = other != this ? other : nullptr;
  const HRESULT hr = Open(fileName);
  beside = nullptr;
  return hr;
}

SyncReader::ProbedInfo SyncReader::KeepStreamInfo(const AVFormatContext* ctx) {
  ProbedInfo info;
  info.bitRate = ctx->bit_rate;
  info.duration = ctx->duration;
  info.start = ctx->start_time;
  info.streams.resize(ctx->nb_streams);
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    const AVStream* st = ctx->streams[i];
    ProbedStream& p = info.streams[i];
    p.parameters.reset(avcodec_parameters_alloc());
    if (!p.parameters || avcodec_parameters_copy(p.parameters.get(), st->codecpar) < 0) return ProbedInfo();
    p.avgRate = st->avg_frame_rate;
    p.realRate = st->r_frame_rate;
    p.start = st->start_time;
    p.duration = st->duration;
    p.frames = st->nb_frames;
  }
  return info;
}

bool SyncReader::TakeStreamInfo(AVFormatContext* ctx, const std::string& path) const {
  if (!beside || !beside->IsOpen() || beside->filePath != path || identity.size < 0 || !(beside->identity == identity))
    return false;
  const ProbedInfo& from = beside->probedInfo;
  if (from.streams.size() != ctx->nb_streams) return false;
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    const AVCodecParameters* a = from.streams[i].parameters.get();
    const AVCodecParameters* b = ctx->streams[i]->codecpar;
    if (!a || a->codec_type != b->codec_type || a->codec_id != b->codec_id) return false;
  }
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    AVStream* st = ctx->streams[i];
    const ProbedStream& p = from.streams[i];
    if (avcodec_parameters_copy(st->codecpar, p.parameters.get()) < 0) return false;
    st->avg_frame_rate = p.avgRate;
    st->r_frame_rate = p.realRate;
    st->start_time = p.start;
    st->duration = p.duration;
    st->nb_frames = p.frames;
  }
  ctx->bit_rate = from.bitRate;
  ctx->duration = from.duration;
  ctx->start_time = from.start;
  return true;
}

SyncReader::FileIdentity SyncReader::IdentityOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  auto ns = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::int64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

HRESULT SyncReader::Open(const WCHAR* fileName) {
  if (!fileName) return E_POINTER;
  if (IsOpen()) Close();
  if (!packet) return E_OUTOFMEMORY;
  const std::string path = Utf16ToUtf8(std::u16string_view(fileName));
  // Before anything is read: a file changed since then looks changed.
  identity = IdentityOf(path);
  asf::AsfHeader asf;
  if (HRESULT hr = asf::ReadAsfHeader(path, &asf); FAILED(hr)) return hr;
  // Nothing here can decrypt protected content.
  if (asf.protectedContent) return NS_E_PROTECTED_CONTENT;

  StartIo();
  AVFormatContext* ctx = avformat_alloc_context();
  if (!ctx) return E_OUTOFMEMORY;
  ctx->interrupt_callback = {&SyncReader::Interrupt, this};
  if (Noted("opening the file", avformat_open_input(&ctx, path.c_str(), av_find_input_format("asf"), nullptr)) < 0)
    return NS_E_INVALID_DATA;
  ScopedInputFormat format(ctx);
  // Refused before probing decodes a frame of that size.
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    const AVCodecParameters* par = ctx->streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && (par->width > kMaxVideoSide || par->height > kMaxVideoSide))
      return NS_E_INVALID_DATA;
  }
  // What it cannot find stays unknown.
  if (!TakeStreamInfo(ctx, path)) avformat_find_stream_info(ctx, nullptr);
  if (ctx->nb_streams == 0) return NS_E_INVALID_DATA;
  // With too few packets to measure a rate (a cut file), the demuxer takes
  // the time base for one: 1000 frames a second, which it would then stamp
  // on every packet as its duration. No rate is known instead.
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    AVStream* st = ctx->streams[i];
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && st->r_frame_rate.num > 0 &&
        av_cmp_q(st->r_frame_rate, av_inv_q(st->time_base)) == 0)
      st->r_frame_rate = AVRational{0, 1};
  }

  pool = std::make_unique<SampleBufferPool>(16);
  probedInfo = KeepStreamInfo(ctx);
  demuxer = std::move(format);
  filePath = path;

  // The demuxer keeps the header's stream order; cover art it adds as a
  // picture stream is no stream of the file.
  std::vector<AVStream*> real;
  byIndex.assign(ctx->nb_streams, nullptr);
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    AVStream* st = ctx->streams[i];
    st->discard = AVDISCARD_ALL;
    if (!(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) real.push_back(st);
  }
  // Each demuxer stream takes the first header stream of its type not yet
  // taken: the demuxer does not tell the ASF stream numbers.
  std::vector<bool> taken(asf.streams.size(), false);
  auto headerStream = [&](const AVStream* st) -> const asf::AsfStreamInfo* {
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
    const asf::AsfStreamInfo* info = headerStream(st);
    WORD number = info ? info->number : 0;
    if (!info) {
      do --spareNumber;
      while (spareNumber > 1 && (asf.Stream(spareNumber) || Find(spareNumber)));
      number = spareNumber;
    }
    const AVCodecParameters* par = st->codecpar;
    const bool decodable = avcodec_find_decoder(par->codec_id) != nullptr;
    int output = -1;
    if (decodable &&
        ((par->codec_type == AVMEDIA_TYPE_VIDEO && par->width > 0 && par->height > 0) ||
         (par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate > 0 && par->ch_layout.nb_channels > 0)))
      output = static_cast<int>(outputs.size());
    auto stream = std::make_unique<ReaderStream>(st, number, output, pool.get());
    if (info) stream->SetMaxObjectSize(info->maxObjectSize);
    if (output >= 0) {
      Output o;
      o.stream = stream.get();
      o.type = par->codec_type == AVMEDIA_TYPE_VIDEO
                   ? VideoOutputType(par->width, par->height, DeclaredFrameDuration(st, info ? info->timePerFrame : 0))
                   : AudioOutputType(par->sample_rate, par->ch_layout.nb_channels);
      outputs.push_back(std::move(o));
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
    byIndex[st->index] = stream.get();
    streams.push_back(std::move(stream));
  }
  for (Output& o : outputs) ApplyOutputType(o);
  // A video stream whose rate neither the header nor its codec states (as
  // ffmpeg writes them) gets what the file's data rate leaves when the other
  // streams' are taken: the overall rate ffprobe gives, from the file's size
  // over its length.
  const auto unknown = [](const ReaderStreamInfo& s) { return s.bitrate == 0; };
  if (std::count_if(profileStreams.begin(), profileStreams.end(), unknown) == 1) {
    auto video = std::find_if(profileStreams.begin(), profileStreams.end(), unknown);
    int64_t others = 0;
    for (const ReaderStreamInfo& s : profileStreams) others += s.bitrate;
    if (video->majorType == WMMEDIATYPE_Video && demuxer->bit_rate > others)
      video->bitrate = static_cast<DWORD>(std::min<int64_t>(demuxer->bit_rate - others, UINT32_MAX));
  }

  // The header's play duration, less the preroll; live captures do not
  // know it, and then it is the end of the last sample.
  const QWORD preroll = asf.prerollMs * 10000;
  // A file shorter than its header says was cut: the header then tells how
  // long the file was, not how long it is.
  const int64_t size = demuxer->pb ? avio_size(demuxer->pb) : -1;
  // The file size may be stated right while the packets stop short of where
  // the header counts them (a file cut and its size patched, or written by
  // a tool that states the size it meant to write).
  const bool cut = size >= 0 && ((asf.fileSize > 0 && static_cast<QWORD>(size) < asf.fileSize) ||
                                 (asf.DataEnd() > 0 && static_cast<QWORD>(size) < asf.DataEnd()));
  bool headerKnows = asf.hasFileProperties && !asf.Broadcast() && !cut && asf.playDuration > preroll;
  // Nor is a duration believed that runs far past the last packet's send
  // time (a packet is sent at most the preroll before it is shown).
  QWORD lastSendMs = 0;
  if (headerKnows && SUCCEEDED(asf::ReadLastPacketSendTime(path, asf, &lastSendMs)) &&
      asf.playDuration > (lastSendMs + asf.prerollMs) * 10000 + kStampSlack)
    headerKnows = false;
  LONGLONG lastEnd = 0;
  ProbeOrigins(path, !headerKnows, &lastEnd);
  // ASF stores times in whole milliseconds: the last sample may start up to
  // half of one later than stored, and the scanned length allows for that so
  // that its last frame still counts.
  const QWORD scanned = lastEnd > 0 ? static_cast<QWORD>(lastEnd) + 5000 : 0;
  const QWORD duration = headerKnows ? asf.playDuration - preroll : scanned;

  // A stream that decodes to nothing (its decoder refuses every packet, or
  // the file holds none of them) has no output: the file offers what decodes.
  for (std::size_t i = 0; i < outputs.size();) {
    ReaderStream* s = outputs[i].stream;
    if (s->FirstSample() >= 0 || StreamDecodes(path, s->Stream(), demuxer->interrupt_callback, kOriginProbePackets)) {
      ++i;
      continue;
    }
    s->SetOutput(-1);
    outputs.erase(outputs.begin() + static_cast<std::ptrdiff_t>(i));
    for (std::size_t j = i; j < outputs.size(); ++j) outputs[j].stream->SetOutput(static_cast<int>(j));
  }

  bool hasAudio = false, hasVideo = false;
  LONGLONG videoFrame = 0;
  for (const Output& o : outputs) {
    if (o.stream->IsAudio()) hasAudio = true;
    if (o.stream->IsVideo()) {
      if (!hasVideo) videoFrame = o.type.FormatAs<VIDEOINFOHEADER>()->AvgTimePerFrame;
      hasVideo = true;
    }
  }
  fileFacts = ReaderFileFacts();
  fileFacts.duration = duration;
  fileFacts.hasAudio = hasAudio;
  fileFacts.hasVideo = hasVideo;
  factsMeasured = false;
  std::vector<asf::AsfAttribute> attributes;
  declaredDuration = static_cast<LONGLONG>(std::min<QWORD>(duration, INT64_MAX / 4));
  // A stamp far past the end the header gives is a damaged one (the header
  // itself is checked against the packets: a cut file's is not believed).
  LONGLONG origin = -1;
  for (const auto& s : streams)
    if (s->OriginKnown()) origin = s->Origin();
  if (headerKnows && origin >= 0 && declaredDuration < INT64_MAX / 8)
    for (auto& s : streams) s->SetStampLimit(origin + declaredDuration + kStampSlack);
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
  headerInfo = CreateHeaderInfo(std::move(attributes));
  fileProfile = CreateReaderProfile(std::move(profileStreams));

  // Every stream starts selected and decoded.
  for (auto& s : streams) UpdateDiscard(s.get());
  return ResetAll(0);  // the demuxer is still at the start
}

// How ProbeOrigins decodes each stream of the demuxer: what its findings
// depend on besides the file's bytes.
std::vector<SyncReader::StreamProbe> SyncReader::ProbeSetup() const {
  std::vector<StreamProbe> setup(demuxer->nb_streams);
  for (unsigned i = 0; i < demuxer->nb_streams; ++i) {
    const ReaderStream* mine = ForPacket(static_cast<int>(i));
    if (!mine) continue;
    StreamProbe& p = setup[i];
    p.codec = demuxer->streams[i]->codecpar->codec_id;
    p.output = mine->Output();
    for (const Output& o : outputs) {
      if (o.stream != mine) continue;
      if (const auto* vih = o.type.FormatAs<VIDEOINFOHEADER>()) {
        p.width = vih->bmiHeader.biWidth;
        p.height = std::abs(vih->bmiHeader.biHeight);
        p.frame = vih->AvgTimePerFrame > 0 ? vih->AvgTimePerFrame : FallbackFrameDuration(o.stream->Stream());
      } else if (const auto* wf = o.type.FormatAs<WAVEFORMATEX>()) {
        p.rate = static_cast<int>(wf->nSamplesPerSec);
        p.channels = wf->nChannels;
      }
    }
  }
  return setup;
}

void SyncReader::ApplyFindings(const ClockFindings& f, LONGLONG* lastEnd) {
  for (std::size_t i = 0; i < f.clocks.size(); ++i) {
    ReaderStream* s = ForPacket(static_cast<int>(i));
    if (!s || !f.clocks[i].known) continue;
    s->SetFirstSample(f.clocks[i].firstSample);
    s->SetIrregular(f.clocks[i].irregular);
    s->SetStartup(f.clocks[i].startupEnd, f.clocks[i].startupShortfall);
    s->OfferFirstPicture(f.clocks[i].firstPicture);
  }
  if (f.origin >= 0)
    for (auto& s : streams) s->SetOrigin(f.origin);
  *lastEnd = f.lastEnd;
}

// Reads the file from the start on a demuxer of its own, until every
// output has decoded its first sample; the earliest of them becomes 0 on the
// file's clock; with scanDuration, reads on to the end for the end of the last
// sample. The reader's own demuxer stays at the start. Opened beside a
// reader of the same file, decoded the same way, it takes that reader's
// findings instead: the same bytes decoded the same way give the same.
void SyncReader::ProbeOrigins(const std::string& path, bool scanDuration, LONGLONG* lastEnd) {
  *lastEnd = 0;
  {
    std::lock_guard lock(findingsMutex);
    findings = ClockFindings();
  }
  std::vector<StreamProbe> setup = ProbeSetup();
  if (beside) {
    std::lock_guard lock(beside->findingsMutex);
    if (beside->findings.valid && identity.size >= 0 && beside->findings.path == path &&
        beside->findings.identity == identity && beside->findings.scanDuration == scanDuration &&
        beside->findings.setup == setup) {
      std::lock_guard mine(findingsMutex);
      findings = beside->findings;
      ApplyFindings(findings, lastEnd);
      return;
    }
  }
  ScopedInputFormat probe;
  std::vector<std::unique_ptr<ReaderStream>> probes;
  if (!OpenProbe(path, scanDuration, false, &probe, &probes)) return;
  AVFormatContext* ctx = probe.get();
  LONGLONG maxEnd = 0;
  bool cutShort = false;  // by the input's time budget: not what the file holds
  for (int n = 0;; ++n) {
    bool waiting = false;
    for (const auto& s : probes) waiting = waiting || (s && s->Probing());
    if (!waiting && !scanDuration) break;
    if (!scanDuration && n >= kOriginProbePackets) break;
    if (const int ret = av_read_frame(ctx, packet.get()); ret < 0) {
      cutShort = ret == AVERROR_EXIT;
      break;
    }
    const int i = packet->stream_index;
    ReaderStream* mine = ForPacket(i);
    const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (mine && ts != AV_NOPTS_VALUE) {
      LONGLONG end = mine->RawTime(ts + std::max<int64_t>(packet->duration, 0));
      if (mine->IsVideo() && packet->duration <= 0) end += mine->FrameDuration();
      maxEnd = std::max(maxEnd, end);
    }
    if (i >= 0 && static_cast<unsigned>(i) < probes.size() && probes[i] && probes[i]->Probing())
      probes[i]->Feed(packet.get(), 0);
    av_packet_unref(packet.get());
  }
  // One clock for the whole file, so that sound and picture keep the
  // distance the file gives them: 0 is where its first picture starts, or
  // its first decoded sound if that comes earlier. The packets before (an
  // encoder's look-ahead, the blocks a decoder needs before it gives sound)
  // are silence before the sound. A file without pictures starts with its
  // first decoded sound.
  ClockFindings found;
  found.clocks.resize(probes.size());
  LONGLONG first = -1;
  for (unsigned i = 0; i < probes.size(); ++i) {
    if (!probes[i] || !probes[i]->OriginKnown()) continue;
    found.clocks[i] = {true, probes[i]->Origin(), probes[i]->Irregular(), probes[i]->StartupEnd(),
                        probes[i]->StartupShortfall(), probes[i]->TakeFirstPicture()};
    first = first < 0 ? probes[i]->Origin() : std::min(first, probes[i]->Origin());
  }
  found.origin = first;
  found.lastEnd = maxEnd - std::max<LONGLONG>(first, 0);
  ApplyFindings(found, lastEnd);
  found.soundLearned = scanDuration;
  found.scanDuration = scanDuration;
  // Cut short, they are not what the file holds: no reader beside takes them.
  found.valid = !cutShort;
  found.path = path;
  found.identity = identity;
  found.setup = std::move(setup);
  std::lock_guard lock(findingsMutex);
  findings = std::move(found);
}

bool SyncReader::OpenProbe(const std::string& path, bool scanDuration, bool soundOnly, ScopedInputFormat* probe,
                           std::vector<std::unique_ptr<ReaderStream>>* probes) {
  AVFormatContext* ctx = avformat_alloc_context();
  if (!ctx) return false;
  ctx->interrupt_callback = {&SyncReader::Interrupt, this};
  if (Noted("opening the file to probe it", avformat_open_input(&ctx, path.c_str(), av_find_input_format("asf"),
                                                                 nullptr)) < 0)
    return false;
  probe->reset(ctx);
  probes->clear();
  probes->resize(ctx->nb_streams);
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    ReaderStream* mine = ForPacket(static_cast<int>(i));
    const bool usable = mine && i < demuxer->nb_streams &&
                        ctx->streams[i]->codecpar->codec_id == demuxer->streams[i]->codecpar->codec_id;
    ctx->streams[i]->discard = usable && (scanDuration || mine->Output() >= 0) ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    if (!usable || mine->Output() < 0 || (soundOnly && !mine->IsAudio())) continue;
    // Decode with the reader's own parameters (the probe's are what
    // find_stream_info left on the reader's demuxer).
    avcodec_parameters_copy(ctx->streams[i]->codecpar, demuxer->streams[i]->codecpar);
    auto& p = (*probes)[i];
    p = std::make_unique<ReaderStream>(ctx->streams[i], mine->Number(), mine->Output(), pool.get());
    for (const Output& o : outputs)
      if (o.stream == mine) ApplyOutputTo(o, p.get());
    p->KeepFirstPicture();
    // Reading the whole file for its length, the probe learns the sound
    // on the way; otherwise that waits until sound is decoded.
    if (!scanDuration && !soundOnly) p->ProbeOriginOnly();
  }
  return true;
}

void SyncReader::LearnSound() {
  std::lock_guard lock(findingsMutex);
  if (findings.soundLearned) return;
  findings.soundLearned = true;
  ScopedInputFormat probe;
  std::vector<std::unique_ptr<ReaderStream>> probes;
  if (!OpenProbe(filePath, findings.scanDuration, true, &probe, &probes)) return;
  ScopedPacket p(av_packet_alloc());
  if (!p) return;
  StartIo();
  // The packets ProbeOrigins reads, each sound stream decoded as long as it
  // decoded them there.
  for (int n = 0;; ++n) {
    bool waiting = false;
    for (const auto& s : probes) waiting = waiting || (s && s->Probing());
    if (!waiting || (!findings.scanDuration && n >= kOriginProbePackets)) break;
    if (av_read_frame(probe.get(), p.get()) < 0) break;
    const int i = p->stream_index;
    if (i >= 0 && static_cast<unsigned>(i) < probes.size() && probes[i] && probes[i]->Probing())
      probes[i]->Feed(p.get(), 0);
    av_packet_unref(p.get());
  }
  if (findings.clocks.size() < probes.size()) findings.clocks.resize(probes.size());
  for (unsigned i = 0; i < probes.size(); ++i) {
    if (!probes[i] || !probes[i]->OriginKnown()) continue;
    StreamClock& c = findings.clocks[i];
    c.irregular = probes[i]->Irregular();
    c.startupEnd = probes[i]->StartupEnd();
    c.startupShortfall = probes[i]->StartupShortfall();
    if (ReaderStream* s = ForPacket(static_cast<int>(i))) {
      s->SetIrregular(c.irregular);
      s->SetStartup(c.startupEnd, c.startupShortfall);
    }
  }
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
  streams.clear();
  byIndex.clear();
  outputs.clear();
  demuxer.reset();
  keysFormat.reset();
  keysStream = -1;
  filePath.clear();
  declaredDuration = 0;
  identity = FileIdentity();
  {
    std::lock_guard lock(findingsMutex);
    findings = ClockFindings();
  }
  soundEnds.clear();
  probedInfo = ProbedInfo();
  fileFacts = ReaderFileFacts();
  factsMeasured = false;
  pool.reset();
  headerInfo.Reset();
  fileProfile.Reset();
  eof = false;
  lastAsked = nullptr;
  rangeEnd = -1;
  return S_OK;
}

}  // namespace kolvat::ffmpeg
