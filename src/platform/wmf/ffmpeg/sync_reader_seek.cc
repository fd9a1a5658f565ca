// Positioning the synchronous reader.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/com/bstr.h"
#include "platform/wmf/asf/asf_probe.h"
#include "platform/wmf/ffmpeg/factories.h"
#include "platform/wmf/model/header_info.h"
#include "platform/wmf/model/output_props.h"
#include "platform/wmf/ffmpeg/reader_media_types.h"
#include "platform/wmf/model/reader_profile.h"
#include "platform/wmf/ffmpeg/sync_reader.h"

namespace kolvat::ffmpeg {

HRESULT SyncReader::ResetAll(LONGLONG start, bool exclusive, bool fromStart) {
  for (auto& s : streams) s->Reset(start, exclusive, fromStart);
  eof = false;
  return S_OK;
}

// Positions the file so that every selected stream's next sample is the one
// at `start`: seeks to a key frame at or before it (the demuxer's own search
// works without an index) and lets the streams decode forward and discard.
// A video stream read alone may instead decode on from where it is.
HRESULT SyncReader::Seek(LONGLONG start, ReaderStream* focus, bool exclusive) {
  // Positioning decodes sound on its way (and places irregular sound by it).
  if (start > 0 && NeedsSound()) LearnSound();
  StartIo();
  AVFormatContext* ctx = demuxer.get();
  if (!focus) {
    for (auto& s : streams)
      if (s->selected && s->Output() >= 0 && (!focus || (s->IsVideo() && !focus->IsVideo()))) focus = s.get();
  }
  if (!focus || start <= 0) {
    if (Noted("seeking to the start", av_seek_frame(ctx, focus ? focus->Stream()->index : 0, 0, AVSEEK_FLAG_BACKWARD)) <
        0)
      return NS_E_INVALID_DATA;
    return ResetAll(start > 0 ? start : 0, exclusive);
  }
  if (focus->IsAudio() &&
      (focus->NeedsWholeHistory() || (focus->Irregular() && start > focus->MappedUntil()))) {
    // Only a decode from the start gives such sound, or tells where it
    // lies (which is remembered, so that later jumps before this point are
    // quick). The decoding waits for the first sample asked for.
    if (Noted("seeking to the start", av_seek_frame(ctx, focus->Stream()->index, 0, AVSEEK_FLAG_BACKWARD)) < 0)
      return NS_E_INVALID_DATA;
    return ResetAll(start, exclusive, true);
  }
  if (focus->IsVideo() && !focus->compressed) {
    // A seek decodes from a key frame at or before the target (from the one
    // before that where pictures depend on earlier ones); when the decoder
    // is already past that point, decoding on reaches the target sooner.
    const LONGLONG target = start + focus->Origin();
    if (focus->KeysKnownUntil() < target) LearnKeysUntil(focus, target);
    const LONGLONG key = focus->KeyAtOrBefore(target);
    const LONGLONG before = key < 0 || !focus->DependsOnEarlierPictures() ? -1 : focus->KeyAtOrBefore(key - 1);
    const LONGLONG from = before >= 0 ? before : key;
    if (!exclusive && from >= 0 && focus->FedUntil() >= from && OnlySelected(focus) && !eof &&
        focus->SkipForward(start))
      return S_OK;
    if (before >= 0) return SeekToKey(start, focus, exclusive, before);
  }
  return SeekToKey(start, focus, exclusive, -1);
}

// Positions the demuxer at a key frame at or before `start` (or at the key
// frame at raw time `fromKey`) on the focus stream and lets the streams
// decode forward from there.
HRESULT SyncReader::SeekToKey(LONGLONG start, ReaderStream* focus, bool exclusive, LONGLONG fromKey) {
  AVFormatContext* ctx = demuxer.get();
  const LONGLONG target = fromKey >= 0 ? fromKey : start + focus->Origin();
  const LONGLONG lead = focus->IsAudio() ? kAudioLeadIn : 0;
  // Decoded video decodes from the key frame it was sent to, or from the
  // last one known at or before the target.
  const bool decodedVideo = focus->IsVideo() && !focus->compressed;
  const LONGLONG key = !decodedVideo ? -1 : fromKey >= 0 ? fromKey : focus->KeyAtOrBefore(target);
  // Where the demuxer's search lands after the target, search again from earlier.
  static constexpr LONGLONG kBackoff[] = {0, 10000000, 30000000, 100000000};
  for (LONGLONG back : kBackoff) {
    const LONGLONG at = target - lead - back;
    if (at <= 0) break;
    const int64_t ts = av_rescale_q(at, kHundredNs, focus->Stream()->time_base);
    if (Noted("seeking", av_seek_frame(ctx, focus->Stream()->index, ts, AVSEEK_FLAG_BACKWARD)) < 0) continue;
    ResetAll(start, exclusive);
    if (key >= 0) focus->SkipBefore(key);
    for (int n = 0; n < 10000 && focus->FirstKeyTime() < 0; ++n) {
      if (!ReadPacket()) break;
      Dispatch(focus, false);
    }
    if (focus->FirstKeyTime() >= 0 && focus->FirstKeyTime() <= target - lead / 2) return S_OK;
    if (eof && focus->FirstKeyTime() < 0 && back == 0) {
      // Past the last key frame's packets: search from earlier too.
      continue;
    }
  }
  if (Noted("seeking to the start", av_seek_frame(ctx, focus->Stream()->index, 0, AVSEEK_FLAG_BACKWARD)) < 0)
    return NS_E_INVALID_DATA;
  return ResetAll(start, exclusive);
}

bool SyncReader::OnlySelected(const ReaderStream* s) const {
  for (const auto& other : streams)
    if (other.get() != s && other->selected) return false;
  return !s->HasQueued();
}

void SyncReader::LearnKeysUntil(ReaderStream* s, LONGLONG raw) {
  const int index = s->Stream()->index;
  if (keysStream != index) {
    keysFormat.reset();
    keysStream = index;
    AVFormatContext* ctx = avformat_alloc_context();
    if (!ctx) return;
    ctx->interrupt_callback = {&SyncReader::Interrupt, this};
    if (Noted("opening the file for its key frames",
              avformat_open_input(&ctx, filePath.c_str(), av_find_input_format("asf"), nullptr)) < 0)
      return;
    keysFormat.reset(ctx);
    if (static_cast<unsigned>(index) >= ctx->nb_streams) {
      keysFormat.reset();
      return;
    }
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
      ctx->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  }
  if (!keysFormat) return;
  ScopedPacket keyPacket(av_packet_alloc());
  if (!keyPacket) return;
  StartIo();
  while (s->KeysKnownUntil() < raw && av_read_frame(keysFormat.get(), keyPacket.get()) >= 0) {
    const int64_t ts = keyPacket->pts != AV_NOPTS_VALUE ? keyPacket->pts : keyPacket->dts;
    if (keyPacket->stream_index == index && ts != AV_NOPTS_VALUE && (keyPacket->flags & AV_PKT_FLAG_KEY))
      s->NoteKey(s->RawTime(ts));
    av_packet_unref(keyPacket.get());
  }
}

HRESULT SyncReader::GetKeyFrameTimes(WORD streamNumber, std::vector<QWORD>* times) {
  if (!times) return E_POINTER;
  times->clear();
  if (!IsOpen()) return NS_E_INVALID_REQUEST;
  ReaderStream* s = Find(streamNumber);
  if (!s) return NS_E_INVALID_STREAM;
  if (!s->IsVideo()) return S_OK;  // every sound block starts cleanly
  LearnKeysUntil(s, INT64_MAX);
  return s->CopyKeyTimes(times);
}

HRESULT SyncReader::GetSoundEnd(WORD streamNumber, QWORD* end) {
  if (!end) return E_POINTER;
  *end = 0;
  if (!IsOpen()) return NS_E_INVALID_REQUEST;
  ReaderStream* s = Find(streamNumber);
  if (!s) return NS_E_INVALID_STREAM;
  if (!s->IsAudio() || !s->selected || s->compressed || s->Output() < 0) return NS_E_INVALID_REQUEST;
  const MediaTypeBuffer& type = outputs[static_cast<std::size_t>(s->Output())].type;
  const WAVEFORMATEX* wf = type.FormatAs<WAVEFORMATEX>();
  if (!wf) return NS_E_INVALID_REQUEST;
  for (const SoundEnd& known : soundEnds)
    if (known.stream == streamNumber && known.rate == wf->nSamplesPerSec && known.channels == wf->nChannels) {
      *end = known.end;
      return S_OK;
    }
  LearnSound();  // kept here for every later reader beside this one
  // Measured on a reader of its own, opened beside this one (it takes what
  // this one's open learned), so that this reader stays where it is and a
  // caller may ask at any time.
  ComPtr<SyncReader> tail = MakeCom<SyncReader>();
  const std::u16string name = Utf8ToUtf16(filePath);
  if (HRESULT hr = tail->OpenBeside(name.c_str(), this); FAILED(hr)) return hr;
  ReaderStream* t = tail->Find(streamNumber);
  if (!t || t->Output() != s->Output() || !t->IsAudio()) return NS_E_INVALID_REQUEST;
  for (auto& other : tail->streams)
    if (other.get() != t) {
      other->selected = false;
      tail->UpdateDiscard(other.get());
    }
  Output& o = tail->outputs[static_cast<std::size_t>(t->Output())];
  o.type = type;
  tail->ApplyOutputType(o);
  if (HRESULT hr = tail->MeasureSoundEnd(t, end); FAILED(hr)) return hr;
  soundEnds.push_back({streamNumber, wf->nSamplesPerSec, wf->nChannels, *end});
  return S_OK;
}

HRESULT SyncReader::MeasureSoundEnd(ReaderStream* s, QWORD* end) {
  // Where a block lies comes from its stamp and the stream's grid, so the
  // last seconds decoded after a seek end where a read from the start
  // ends. A header that claims more than the file holds finds nothing
  // there: then the whole stream is read.
  // Sound whose stamps do not follow its count is placed by a decode from
  // the start only.
  static constexpr LONGLONG kTail = 30000000;  // 3 s
  const WORD streamNumber = s->Number();
  rangeEnd = -1;
  LONGLONG last = 0;
  bool any = false;
  const LONGLONG tail = s->Irregular() || declaredDuration <= kTail ? 0 : declaredDuration - kTail;
  for (LONGLONG from : {tail, LONGLONG{0}}) {
    if (HRESULT hr = from > 0 ? SeekToKey(from, s, false, -1) : Seek(0, s); FAILED(hr)) return hr;
    for (;;) {
      ComPtr<INSSBuffer> sample;
      QWORD time = 0, length = 0;
      const HRESULT hr = GetNextSample(streamNumber, sample.Put(), &time, &length, nullptr, nullptr, nullptr);
      if (hr == NS_E_NO_MORE_SAMPLES) break;
      if (FAILED(hr)) return hr;
      any = true;
      last = std::max(last, static_cast<LONGLONG>(time + length));
    }
    if (any || from == 0) break;
  }
  *end = static_cast<QWORD>(last);
  return S_OK;
}

HRESULT SyncReader::SetRange(QWORD start, LONGLONG duration) {
  if (!IsOpen()) return NS_E_INVALID_REQUEST;
  if (start > static_cast<QWORD>(INT64_MAX / 2)) return E_INVALIDARG;
  rangeEnd = duration > 0 ? static_cast<LONGLONG>(start) + duration : -1;
  ReaderStream* focus = lastAsked && lastAsked->selected ? lastAsked : nullptr;
  return Seek(static_cast<LONGLONG>(start), focus);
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
  if (want || last < 0 || eof) return S_OK;
  // Going on to decoded samples from the middle of the stream: they start
  // after the last packet handed out, decoded from the key frame before it
  // so that the decoder has every reference it needs.
  return Seek(last, s, s->IsVideo());
}


}  // namespace kolvat::ffmpeg
