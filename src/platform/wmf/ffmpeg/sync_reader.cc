// Reading samples, stream selection and the outputs of the synchronous reader.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/com/bstr.h"
#include "platform/diagnostic_log.h"
#include "platform/wmf/asf/asf_probe.h"
#include "platform/wmf/ffmpeg/factories.h"
#include "platform/wmf/ffmpeg/ffmpeg_log.h"
#include "platform/wmf/model/header_info.h"
#include "platform/wmf/model/output_props.h"
#include "platform/wmf/ffmpeg/reader_media_types.h"
#include "platform/wmf/model/reader_profile.h"
#include "platform/wmf/ffmpeg/sync_reader.h"

#include "platform/wmf/media_type_builders.h"

namespace kolvat::ffmpeg {

// Delivers samples from the open file on demand. A read first looks for a finished sample, then
// feeds packets set aside earlier, then reads new packets, and at the end of the input drains the
// decoders. Packets are numbered from one counter, and a read across streams goes by those
// numbers. The selection and output calls work on the same stream and output tables, so they
// change what later reads deliver.
int Noted(const char* what, int ret) {
  // The end of the file is an ordinary result and stays out of the log. The code is returned
  // unchanged either way, so a call can be wrapped in place.
  if (ret < 0 && ret != AVERROR_EOF && diag::Enabled()) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(ret, text, sizeof text);
    char line[AV_ERROR_MAX_STRING_SIZE + 96];
    std::snprintf(line, sizeof line, "%s: %s (%d)", what, text, ret);
    diag::Write("reader", line);
  }
  return ret;
}

// StartIo renews the deadline that Interrupt compares with, so the time budget counts per packet,
// not per GetNextSample call. Once eof is set, nothing more is read until it is cleared.
bool SyncReader::ReadPacket() {
  if (eof) return false;
  StartIo();
  // A damaged file ends where the demuxer gives up.
  if (av_read_frame(demuxer.get(), packet.get()) < 0) {
    eof = true;
    return false;
  }
  return true;
}

// Hands the packet just read to its stream: processed at once when it is
// the one asked for (or any stream is), kept for later otherwise.
void SyncReader::Dispatch(ReaderStream* target, bool any) {
  ReaderStream* s = ForPacket(packet->stream_index);
  // Dropped packets use up numbers too: only the order matters, gaps do no harm.
  const std::uint64_t seq = ++sequence;
  if (!s || !s->selected) av_packet_unref(packet.get());
  else if (any || s == target) s->Feed(packet.get(), seq);
  else s->Queue(packet.get(), seq);
}

// Each turn of the loop takes one step and starts over, since a packet may yield no sample or
// several. Stream number 0 means whichever selected stream comes next. The caller receives the
// buffer's reference and must release it.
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
    lastAsked = target;
  }
  // This has to come before the loop, which may decode the first sound. Once findings.soundLearned
  // is set, NeedsSound is false and the step is skipped.
  if (NeedsSound()) LearnSound();
  for (;;) {
    ReaderStream* from = nullptr;
    if (target) {
      if (target->HasReady()) from = target;
    } else {
      // The lowest sequence goes first: with fronts numbered 12 and 9, the sample numbered 9 is
      // handed out. On a tie the stream earlier in the list wins.
      for (auto& s : streams)
        if (s->selected && s->HasReady() && (!from || s->Front().sequence < from->Front().sequence)) from = s.get();
    }
    if (from) {
      ReaderSample& r = from->Front();
      // A negative rangeEnd sets no limit. The end itself is excluded: with rangeEnd 50000000 a
      // sample at 50000000 is refused, while one at 49990000 goes out whole even if it lasts past
      // the end. The refused sample is not popped.
      if (rangeEnd >= 0 && r.time >= rangeEnd) return NS_E_NO_MORE_SAMPLES;
      *sample = r.buffer.Detach();
      if (sampleTime) *sampleTime = static_cast<QWORD>(r.time);
      if (duration) *duration = static_cast<QWORD>(r.duration);
      if (flags) *flags = r.flags;
      if (outputNumber) *outputNumber = from->Output() >= 0 ? static_cast<DWORD>(from->Output()) : 0xFFFFFFFFu;
      if (sampleStreamNumber) *sampleStreamNumber = from->Number();
      // Pop comes last because r refers to the front sample, whose fields are read above.
      from->Pop();
      return S_OK;
    }
    // Packets read earlier for this stream come first.
    ReaderStream* queued = nullptr;
    if (target) {
      if (target->HasQueued()) queued = target;
    } else {
      for (auto& s : streams)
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
    // Decoders may still hold samples when the input ends. One stream is drained per turn, so what
    // it releases is handed out before the next is drained. Drain must leave Drained() true, or
    // the loop would not end.
    ReaderStream* drain = nullptr;
    if (target) {
      if (!target->Drained()) drain = target;
    } else {
      for (auto& s : streams)
        if (s->selected && !s->Drained()) {
          drain = s.get();
          break;
        }
    }
    if (!drain) return NS_E_NO_MORE_SAMPLES;
    drain->Drain();
  }
}

HRESULT SyncReader::SetStreamsSelected(WORD count, const WORD* streamNumbers, const WMT_STREAM_SELECTION* selections) {
  if (!IsOpen()) return NS_E_INVALID_REQUEST;
  if (count && (!streamNumbers || !selections)) return E_POINTER;
  // All numbers are checked before anything changes, so an unknown one leaves the selection as it
  // was.
  for (WORD i = 0; i < count; ++i)
    if (!Find(streamNumbers[i])) return NS_E_INVALID_STREAM;
  for (WORD i = 0; i < count; ++i) {
    ReaderStream* s = Find(streamNumbers[i]);
    // Any value but WMT_OFF selects the stream fully, and GetStreamSelected then reports WMT_ON.
    // If a stream is listed twice, the later entry wins.
    const bool on = selections[i] != WMT_OFF;
    if (s->selected && !on) {
      s->Reset(-1);
      if (lastAsked == s) lastAsked = nullptr;
    }
    s->selected = on;
    // UpdateDiscard reads the selected flag, so it must follow the assignment.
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
  *count = static_cast<DWORD>(outputs.size());
  return S_OK;
}

HRESULT SyncReader::GetOutputProps(DWORD output, IWMOutputMediaProps** props) {
  if (!props) return E_POINTER;
  *props = nullptr;
  if (!IsOpen()) return NS_E_INVALID_REQUEST;
  if (output >= outputs.size()) return E_INVALIDARG;
  *props = CreateOutputProps(outputs[output].type).Detach();
  return S_OK;
}

HRESULT SyncReader::SetOutputProps(DWORD output, IWMOutputMediaProps* props) {
  if (!props) return E_POINTER;
  if (!IsOpen()) return NS_E_INVALID_REQUEST;
  if (output >= outputs.size()) return E_INVALIDARG;
  // The type is copied and checked before the output is touched, so a refused format leaves the
  // former one in force.
  MediaTypeBuffer type;
  if (FAILED(CopyMediaType(props, &type))) return E_INVALIDARG;
  Output& o = outputs[output];
  if (!AcceptableOutputType(o.type, type)) return NS_E_INVALID_OUTPUT_FORMAT;
  o.type = std::move(type);
  ApplyOutputType(o);
  return S_OK;
}

// The one format offered is the output's current type, which is why GetOutputFormat accepts only
// index 0.
HRESULT SyncReader::GetOutputFormatCount(DWORD output, DWORD* count) {
  if (!count) return E_POINTER;
  if (!IsOpen()) return NS_E_INVALID_REQUEST;
  if (output >= outputs.size()) return E_INVALIDARG;
  *count = 1;
  return S_OK;
}

HRESULT SyncReader::GetOutputFormat(DWORD output, DWORD format, IWMOutputMediaProps** props) {
  if (!props) return E_POINTER;
  *props = nullptr;
  if (!IsOpen()) return NS_E_INVALID_REQUEST;
  if (output >= outputs.size() || format != 0) return E_INVALIDARG;
  *props = CreateOutputProps(outputs[output].type).Detach();
  return S_OK;
}

HRESULT SyncReader::GetOutputNumberForStream(WORD streamNumber, DWORD* output) {
  if (!output) return E_POINTER;
  if (!IsOpen()) return NS_E_INVALID_REQUEST;
  ReaderStream* s = Find(streamNumber);
  if (!s) return NS_E_INVALID_STREAM;
  // A negative output means the stream has none; cast to DWORD it would look like a huge valid
  // number.
  if (s->Output() < 0) return NS_E_INVALID_REQUEST;
  *output = static_cast<DWORD>(s->Output());
  return S_OK;
}

HRESULT SyncReader::GetStreamNumberForOutput(DWORD output, WORD* streamNumber) {
  if (!streamNumber) return E_POINTER;
  if (!IsOpen()) return NS_E_INVALID_REQUEST;
  if (output >= outputs.size()) return E_INVALIDARG;
  *streamNumber = outputs[output].stream->Number();
  return S_OK;
}

// The size follows the output's current type, so it has to be asked for again after
// SetOutputProps.
HRESULT SyncReader::GetMaxOutputSampleSize(DWORD output, DWORD* size) {
  if (!size) return E_POINTER;
  if (!IsOpen()) return NS_E_INVALID_REQUEST;
  if (output >= outputs.size()) return E_INVALIDARG;
  *size = MaxSampleSize(outputs[output].type);
  return S_OK;
}

HRESULT SyncReader::GetMaxStreamSampleSize(WORD streamNumber, DWORD* size) {
  if (!size) return E_POINTER;
  if (!IsOpen()) return NS_E_INVALID_REQUEST;
  ReaderStream* s = Find(streamNumber);
  if (!s) return NS_E_INVALID_STREAM;
  // The header's largest object where it says; else a bound ASF payloads stay below.
  *size = s->MaxObjectSize() ? s->MaxObjectSize() : 1u << 20;
  return S_OK;
}

// The log is routed before the reader exists, ahead of any FFmpeg work it does. The caller owns
// the one reference, and the reader starts out closed.
HRESULT CreateSyncReader(IWMSyncReader** reader) {
  if (!reader) return E_POINTER;
  RouteFfmpegLog();
  *reader = MakeCom<SyncReader>().Detach();
  return S_OK;
}

}  // namespace kolvat::ffmpeg
