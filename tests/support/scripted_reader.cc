/*
 * Plays back a file described in memory through the Windows Media synchronous reader, profile and
 * header interfaces. The builders fill a ScriptedFile with attributes, streams and samples, and
 * Open then copies the output types and sets up one cursor per stream number. Selection, SetRange
 * and SetReadStreamSamples change those cursors, and GetNextSample reads through them and wraps
 * the chosen sample in a buffer object. Enter logs a call and looks up a scripted failure before
 * the method does its work. Open has to come before reading, and a second Open needs a Close in
 * between.
 */
#include "support/scripted_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/wmf/media_type_builders.h"

namespace kolvat::test {

namespace {

// Gives the low bytes of v, least significant first, as attribute values are stored. Le(1, 4)
// gives 01 00 00 00. bytes must not exceed 8, because a shift by 64 or more is undefined for a
// QWORD.
std::vector<BYTE> Le(QWORD v, int bytes) {
  std::vector<BYTE> out(bytes);
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<BYTE>(v >> (8 * i));
  return out;
}

// Bytes in one 24-bit row, padded to a multiple of 4 as DIB rows are. A width of 5 needs 15 bytes:
// 15 + 3 = 18, and clearing the low two bits gives 16.
LONG RowBytes24(LONG width) { return (width * 3 + 3) & ~3; }

// Holds its own media type. SetMediaType therefore changes this object alone, and the reader takes
// the new type over only when the object is passed to SetOutputProps.
class ScriptedOutputProps final : public ComImpl<IWMOutputMediaProps> {
 public:
  explicit ScriptedOutputProps(const MediaTypeBuffer& type) : mediaType(type) {}
  HRESULT GetType(GUID* majorType) override {
    // An empty media type is refused too, since Get() is dereferenced next.
    if (!majorType || mediaType.Empty()) return E_POINTER;
    *majorType = mediaType.Get()->majortype;
    return S_OK;
  }
  HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) override {
    if (!size) return E_POINTER;
    // The usual two-step protocol: a null type asks for the size, and the caller then comes back
    // with a block at least that large. A block that is too small gets the needed size and nothing
    // is copied.
    if (!type) {
      *size = mediaType.Size();
      return S_OK;
    }
    if (*size < mediaType.Size()) {
      *size = mediaType.Size();
      return ASF_E_BUFFERTOOSMALL;
    }
    mediaType.CopyTo(type);
    return S_OK;
  }
  HRESULT SetMediaType(const WM_MEDIA_TYPE* type) override {
    if (!type) return E_POINTER;
    mediaType.Assign(*type);
    return S_OK;
  }
  HRESULT GetStreamGroupName(WCHAR*, WORD*) override { return E_NOTIMPL; }
  HRESULT GetConnectionName(WCHAR*, WORD*) override { return E_NOTIMPL; }

 private:
  MediaTypeBuffer mediaType;
};

// A snapshot of three stream values taken when GetStream is called. It holds no reference to the
// reader, so it stays usable after Close, and it is read-only because the setters are not
// implemented.
class ScriptedStreamConfig final : public ComImpl<IWMStreamConfig> {
 public:
  ScriptedStreamConfig(GUID type, WORD number, DWORD bitrate) : mediaType(type), configNumber(number), streamBitrate(bitrate) {}
  HRESULT GetStreamType(GUID* type) override { return type ? (*type = mediaType, S_OK) : E_POINTER; }
  HRESULT GetStreamNumber(WORD* number) override { return number ? (*number = configNumber, S_OK) : E_POINTER; }
  HRESULT SetStreamNumber(WORD) override { return E_NOTIMPL; }
  HRESULT GetStreamName(WCHAR*, WORD*) override { return E_NOTIMPL; }
  HRESULT SetStreamName(const WCHAR*) override { return E_NOTIMPL; }
  HRESULT GetConnectionName(WCHAR*, WORD*) override { return E_NOTIMPL; }
  HRESULT SetConnectionName(const WCHAR*) override { return E_NOTIMPL; }
  HRESULT GetBitrate(DWORD* bitrate) override { return bitrate ? (*bitrate = streamBitrate, S_OK) : E_POINTER; }
  HRESULT SetBitrate(DWORD) override { return E_NOTIMPL; }
  HRESULT GetBufferWindow(DWORD*) override { return E_NOTIMPL; }
  HRESULT SetBufferWindow(DWORD) override { return E_NOTIMPL; }

 private:
  GUID mediaType;
  WORD configNumber;
  DWORD streamBitrate;
};

}  // namespace

// A sample handed out; keeps the script (and with it the bytes) alive.
class ScriptedBuffer final : public ComImpl<INSSBuffer> {
 public:
  // The sample is a plain pointer into a list of the script or into the reader's
  // derivedCompressed, which is why both owners are held. Those lists must not be changed while a
  // buffer is still in use.
  ScriptedBuffer(ComPtr<ScriptedReader> reader, const ScriptedSample* sample)
      : owner(std::move(reader)), scriptedFile(owner->scriptedFile), scriptedSample(sample) {}
  HRESULT GetLength(DWORD* length) override {
    return length ? (*length = static_cast<DWORD>(scriptedSample->bytes.size()), S_OK) : E_POINTER;
  }
  HRESULT SetLength(DWORD) override { return E_NOTIMPL; }
  HRESULT GetMaxLength(DWORD* length) override { return GetLength(length); }
  // Neither counted in bufferAccesses nor subject to bufferResult; only GetBufferAndLength is. The
  // pointer leads to the scripted bytes themselves, so writing through it changes what a later
  // read of the same sample returns.
  HRESULT GetBuffer(BYTE** buffer) override {
    if (!buffer) return E_POINTER;
    *buffer = const_cast<BYTE*>(scriptedSample->bytes.data());
    return S_OK;
  }
  HRESULT GetBufferAndLength(BYTE** buffer, DWORD* length) override {
    // Counted before the scripted failure is looked at, so failed attempts are included.
    ++owner->bufferAccesses;
    if (FAILED(scriptedSample->bufferResult)) return scriptedSample->bufferResult;
    if (!buffer || !length) return E_POINTER;
    *buffer = const_cast<BYTE*>(scriptedSample->bytes.data());
    *length = static_cast<DWORD>(scriptedSample->bytes.size());
    return S_OK;
  }

 private:
  // Must stay declared before scriptedFile: members are initialised in declaration order, and
  // scriptedFile is read through owner.
  ComPtr<ScriptedReader> owner;
  std::shared_ptr<ScriptedFile> scriptedFile;
  const ScriptedSample* scriptedSample;
};

// ---- ScriptedFile builders ----

ScriptedFile& ScriptedFile::Attribute(const std::u16string& name, WMT_ATTR_DATATYPE type, std::vector<BYTE> value) {
  // Appends without looking for an existing name. With duplicates, GetAttributeByName finds the
  // first one, while GetAttributeByIndex reaches them all.
  attributes.push_back({name, type, std::move(value)});
  return *this;
}
// Stored as 8 bytes in units of 100 ns, so one second is 10000000.
ScriptedFile& ScriptedFile::Duration(QWORD hundredNs) { return Attribute(u"Duration", WMT_TYPE_QWORD, Le(hundredNs, 8)); }
ScriptedFile& ScriptedFile::Bool(const std::u16string& name, bool value) {
  // A WMT_TYPE_BOOL value is a 32-bit BOOL, hence 4 bytes rather than 1.
  return Attribute(name, WMT_TYPE_BOOL, Le(value ? 1 : 0, 4));
}

// Adds an RGB24 stream without samples; AddFrames or the caller supplies them. The bitrate is only
// reported, not derived from the frame size.
ScriptedStream& ScriptedFile::AddVideo(WORD number, LONG width, LONG height, LONGLONG avgTimePerFrame, DWORD bitrate) {
  std::vector<BYTE> block(sizeof(WM_MEDIA_TYPE) + sizeof(VIDEOINFOHEADER));
  WM_MEDIA_TYPE mt{};
  mt.majortype = WMMEDIATYPE_Video;
  mt.subtype = WMMEDIASUBTYPE_RGB24;
  mt.bFixedSizeSamples = 1;
  // The padded row size counts here, not width * 3: a 5 x 4 frame takes 16 * 4 = 64 bytes.
  // SolidFrame and PatternFrame use the same row size, so their frames match this value for equal
  // dimensions.
  mt.lSampleSize = static_cast<ULONG>(RowBytes24(width) * height);
  mt.formattype = WMFORMAT_VideoInfo;
  mt.cbFormat = sizeof(VIDEOINFOHEADER);
  VIDEOINFOHEADER vih{};
  vih.rcSource = {0, 0, width, height};
  vih.rcTarget = vih.rcSource;
  vih.dwBitRate = bitrate;
  vih.AvgTimePerFrame = avgTimePerFrame;
  vih.bmiHeader.biSize = 40;
  vih.bmiHeader.biWidth = width;
  // A positive height marks a bottom-up DIB, so the first row in the sample bytes is the lowest
  // row of the picture.
  vih.bmiHeader.biHeight = height;
  vih.bmiHeader.biPlanes = 1;
  vih.bmiHeader.biBitCount = 24;
  vih.bmiHeader.biCompression = BI_RGB;
  vih.bmiHeader.biSizeImage = mt.lSampleSize;
  // Points at a local variable, so s.output has to take its copy before this function returns.
  mt.pbFormat = reinterpret_cast<BYTE*>(&vih);
  ScriptedStream s;
  s.number = number;
  s.type = WMMEDIATYPE_Video;
  s.bitrate = bitrate;
  s.output.Assign(mt);
  streams.push_back(std::move(s));
  return streams.back();
}

ScriptedStream& ScriptedFile::AddAudio(WORD number, DWORD rate, WORD channels, DWORD bitrate) {
  WM_MEDIA_TYPE mt{};
  mt.majortype = WMMEDIATYPE_Audio;
  mt.subtype = WMMEDIASUBTYPE_PCM;
  mt.bFixedSizeSamples = 1;
  // One 16-bit sample for all channels: 2 bytes for mono, 4 for stereo.
  mt.lSampleSize = 2u * channels;
  mt.formattype = WMFORMAT_WaveFormatEx;
  mt.cbFormat = sizeof(WAVEFORMATEX);
  WAVEFORMATEX wf{};
  wf.wFormatTag = WAVE_FORMAT_PCM;
  wf.nChannels = channels;
  wf.nSamplesPerSec = rate;
  wf.nBlockAlign = static_cast<WORD>(2 * channels);
  // Follows from the PCM format and is independent of the bitrate argument: 44100 Hz stereo gives
  // 44100 * 4 = 176400 bytes per second.
  wf.nAvgBytesPerSec = rate * wf.nBlockAlign;
  wf.wBitsPerSample = 16;
  mt.pbFormat = reinterpret_cast<BYTE*>(&wf);
  ScriptedStream s;
  s.number = number;
  s.type = WMMEDIATYPE_Audio;
  s.bitrate = bitrate;
  s.output.Assign(mt);
  streams.push_back(std::move(s));
  return streams.back();
}

// Returns the first stream with this number, or null if there is none. The methods taking a stream
// number use the null result to answer E_INVALIDARG.
ScriptedStream* ScriptedFile::Find(WORD number) {
  for (auto& s : streams)
    if (s.number == number) return &s;
  return nullptr;
}

std::vector<BYTE> SolidFrame(LONG width, LONG height, BYTE blue, BYTE green, BYTE red) {
  const LONG row = RowBytes24(width);
  // Zero-filled so that the padding at the end of a row has a fixed value and whole frames can be
  // compared byte for byte.
  std::vector<BYTE> out(static_cast<size_t>(row) * height, 0);
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x) {
      // Pixels are stored blue, green, red. For width 5 the pixel at x = 2, y = 1 starts at 1 * 16
      // + 3 * 2 = 22.
      BYTE* p = &out[static_cast<size_t>(y) * row + 3 * x];
      p[0] = blue, p[1] = green, p[2] = red;
    }
  return out;
}

// Makes frames that can be told apart by content. The first byte is seed * 31 modulo 256, and as
// 31 is odd it does not repeat within 256 consecutive seeds.
std::vector<BYTE> PatternFrame(LONG width, LONG height, int seed) {
  const LONG row = RowBytes24(width);
  std::vector<BYTE> out(static_cast<size_t>(row) * height, 0);
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x) {
      BYTE* p = &out[static_cast<size_t>(y) * row + 3 * x];
      // The casts keep the low 8 bits, so large coordinates wrap around. With x = 2, y = 1 and
      // seed 1 the three bytes are 45, 22 and 6.
      p[0] = static_cast<BYTE>(x * 7 + seed * 31);
      p[1] = static_cast<BYTE>(y * 5 + seed * 17);
      p[2] = static_cast<BYTE>(x + y + seed * 3);
    }
  return out;
}

void AddFrames(ScriptedStream& stream, LONG width, LONG height, int count, QWORD frameTime, QWORD firstTime) {
  // Stored times are whole milliseconds, as in ASF files; each decoded frame
  // lasts the frame time.
  for (int k = 0; k < count; ++k) {
    ScriptedSample s;
    // Rounds the exact time to the nearest millisecond. Rounding starts from the full product, so
    // errors do not add up: with a frame time of 333667, frames 1 and 2 get 330000 and 670000.
    // Since the duration stays 333667, neighbouring samples may overlap or leave a small gap.
    s.time = (firstTime + frameTime * k + 5000) / 10000 * 10000;
    s.duration = frameTime;
    // The seed is the index within this call, so a second call for the same stream starts the
    // patterns again from 0.
    s.bytes = PatternFrame(width, height, k);
    stream.samples.push_back(std::move(s));
  }
}

// ---- ScriptedReader ----

int ScriptedReader::CountCalls(const std::string& prefix) const {
  // Counts entries that start with the prefix. "GetStream" also matches GetStreamCount and
  // GetStreamSelected; include the parenthesis, as in "GetStream(", to count one method alone.
  return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                        [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

// The call is logged before the failure lookup, so calls that are made to fail appear in the log
// too. An entry in failures applies to every call of that method for as long as it is there.
// Callers stop only on a failing code.
HRESULT ScriptedReader::Enter(const char* method, const std::string& args) {
  calls.push_back(std::string(method) + "(" + args + ")");
  auto it = scriptedFile->failures.find(method);
  return it == scriptedFile->failures.end() ? S_OK : it->second;
}

// Picks the list a cursor's index refers to. Compressed samples given by the script win over those
// derived in Open. A cursor index is meaningful only for the list of its current mode, which is
// why SetReadStreamSamples has to convert it.
const std::vector<ScriptedSample>& ScriptedReader::SamplesOf(const ScriptedStream& s, bool compressed) const {
  if (!compressed) return s.samples;
  if (!s.compressed.empty()) return s.compressed;
  // at() throws if Open has not yet filled the entry for this stream number.
  return derivedCompressed.at(s.number);
}

HRESULT ScriptedReader::Open(const WCHAR* fileName) {
  if (HRESULT hr = Enter("Open"); FAILED(hr)) return hr;
  if (!fileName) return E_POINTER;
  if (open) return NS_E_INVALID_REQUEST;
  open = true;
  openedName = fileName;
  // Everything left from an earlier Open goes, so reopening restores the scripted output types,
  // the start positions and the default selection.
  outputs.clear();
  cursors.clear();
  derivedCompressed.clear();
  for (const auto& s : scriptedFile->streams) {
    // Outputs are numbered by the position of their stream in the script. SetOutputProps changes
    // this copy and leaves the script's own type for GetOutputFormat.
    outputs.push_back(s.output);
    cursors[s.number] = Cursor{};
    auto& c = derivedCompressed[s.number];
    for (const auto& d : s.samples) {
      ScriptedSample x;
      x.time = d.time, x.duration = d.duration, x.flags = d.flags, x.result = d.result;
      x.bytes.assign(16, 0xC5);
      c.push_back(std::move(x));
    }
  }
  return S_OK;
}

HRESULT ScriptedReader::Close() {
  if (HRESULT hr = Enter("Close"); FAILED(hr)) return hr;
  if (!open) return NS_E_INVALID_REQUEST;
  // Cursors and outputs are kept until the next Open, so methods that do not test the open flag
  // still answer after Close.
  open = false;
  return S_OK;
}

// Moves every stream, selected or not, and keeps its selection and compressed mode. The duration
// is logged but sets no end, so reading continues to the last sample.
HRESULT ScriptedReader::SetRange(QWORD start, LONGLONG duration) {
  if (HRESULT hr = Enter("SetRange", std::to_string(start) + "," + std::to_string(duration)); FAILED(hr)) return hr;
  if (!open) return NS_E_INVALID_REQUEST;
  for (const auto& s : scriptedFile->streams) {
    Cursor& c = cursors[s.number];
    const auto& list = SamplesOf(s, c.compressed);
    c.next = 0;
    // Skips samples that have ended by start, but keeps one that spans it. With samples at 0 and
    // 330000 lasting 333667, start 332000 delivers the first and start 333667 the second. The last
    // condition keeps a sample of zero duration lying exactly at start. The scan stops at the
    // first sample it keeps, so lists must be in time order.
    while (c.next < list.size() && list[c.next].time + list[c.next].duration <= start && list[c.next].time < start)
      ++c.next;
  }
  return S_OK;
}

HRESULT ScriptedReader::GetNextSample(WORD streamNumber, INSSBuffer** sample, QWORD* sampleTime, QWORD* duration,
                                      DWORD* flags, DWORD* outputNumber, WORD* sampleStreamNumber) {
  if (HRESULT hr = Enter("GetNextSample", std::to_string(streamNumber)); FAILED(hr)) return hr;
  if (!sample) return E_POINTER;
  *sample = nullptr;
  if (!open) return NS_E_INVALID_REQUEST;
  const ScriptedStream* chosen = nullptr;
  DWORD output = 0;
  // A number reads that stream alone; 0 merges the selected streams by time.
  if (streamNumber != 0) {
    for (DWORD i = 0; i < scriptedFile->streams.size(); ++i)
      if (scriptedFile->streams[i].number == streamNumber) chosen = &scriptedFile->streams[i], output = i;
    if (!chosen) return E_INVALIDARG;
    if (cursors[streamNumber].selection == WMT_OFF) return NS_E_INVALID_REQUEST;
  } else {
    QWORD best = std::numeric_limits<QWORD>::max();
    for (DWORD i = 0; i < scriptedFile->streams.size(); ++i) {
      const auto& s = scriptedFile->streams[i];
      const Cursor& c = cursors[s.number];
      const auto& list = SamplesOf(s, c.compressed);
      // Streams that are off or used up take no part, so the merge goes on with the others until
      // none is left.
      if (c.selection == WMT_OFF || c.next >= list.size()) continue;
      // Strictly less, so on equal times the stream that comes first in the script is delivered
      // first.
      if (list[c.next].time < best) best = list[c.next].time, chosen = &s, output = i;
    }
    if (!chosen) return NS_E_NO_MORE_SAMPLES;
  }
  Cursor& c = cursors[chosen->number];
  const auto& list = SamplesOf(*chosen, c.compressed);
  if (c.next >= list.size()) return NS_E_NO_MORE_SAMPLES;
  // The cursor moves on before the scripted result is checked. A failing sample is thus consumed,
  // and the next call continues with the one after it. It is not counted as delivered, and the
  // caller's sample pointer stays null.
  const ScriptedSample& s = list[c.next++];
  if (FAILED(s.result)) return s.result;
  (c.compressed ? compressedDelivered : decodedDelivered)++;
  *sample = new ScriptedBuffer(ComPtr<ScriptedReader>(this), &s);
  (*sample)->AddRef();
  // The remaining out-parameters are optional and are skipped when null.
  if (sampleTime) *sampleTime = s.time;
  if (duration) *duration = s.duration;
  if (flags) *flags = s.flags;
  if (outputNumber) *outputNumber = output;
  if (sampleStreamNumber) *sampleStreamNumber = chosen->number;
  return S_OK;
}

HRESULT ScriptedReader::SetStreamsSelected(WORD count, const WORD* streamNumbers,
                                           const WMT_STREAM_SELECTION* selections) {
  std::string args;
  // Builds the log text before the pointers are checked, so the loop guards against null itself.
  // Stream 1 on and stream 2 off is logged as "1:2,2:0".
  for (WORD i = 0; streamNumbers && selections && i < count; ++i)
    args += (i ? "," : "") + std::to_string(streamNumbers[i]) + ":" + std::to_string(selections[i]);
  if (HRESULT hr = Enter("SetStreamsSelected", args); FAILED(hr)) return hr;
  if (!streamNumbers || !selections) return E_POINTER;
  if (!open) return NS_E_INVALID_REQUEST;
  for (WORD i = 0; i < count; ++i) {
    // Entries are applied in order, so an unknown number ends the call with the earlier ones
    // already changed.
    if (!scriptedFile->Find(streamNumbers[i])) return E_INVALIDARG;
    // Only the selection changes. A stream switched off and on again resumes at its old position
    // unless SetRange moved it.
    cursors[streamNumbers[i]].selection = selections[i];
  }
  return S_OK;
}

HRESULT ScriptedReader::GetStreamSelected(WORD streamNumber, WMT_STREAM_SELECTION* selection) {
  if (HRESULT hr = Enter("GetStreamSelected", std::to_string(streamNumber)); FAILED(hr)) return hr;
  if (!selection) return E_POINTER;
  if (!scriptedFile->Find(streamNumber)) return E_INVALIDARG;
  *selection = cursors[streamNumber].selection;
  return S_OK;
}

HRESULT ScriptedReader::SetReadStreamSamples(WORD streamNumber, BOOL compressed) {
  if (HRESULT hr = Enter("SetReadStreamSamples", std::to_string(streamNumber) + "," + std::to_string(compressed ? 1 : 0));
      FAILED(hr))
    return hr;
  if (!open) return NS_E_INVALID_REQUEST;
  const ScriptedStream* s = scriptedFile->Find(streamNumber);
  if (!s) return E_INVALIDARG;
  Cursor& c = cursors[streamNumber];
  const bool now = compressed != 0;
  // Returning early keeps the exact index; a search by time would go back to the first of several
  // samples with equal times.
  if (now == c.compressed) return S_OK;
  // Carry the position over by time.
  const auto& from = SamplesOf(*s, c.compressed);
  // A stream already at its end gets the largest time, so the search below runs to the end of the
  // other list as well.
  const QWORD at = c.next < from.size() ? from[c.next].time : std::numeric_limits<QWORD>::max();
  const auto& to = SamplesOf(*s, now);
  // Finds the first sample at or after that time. If the next decoded sample is at 670000 and the
  // compressed list has times 0 and 1000000, reading continues at index 1.
  size_t i = 0;
  while (i < to.size() && to[i].time < at) ++i;
  c.compressed = now;
  c.next = i;
  return S_OK;
}

HRESULT ScriptedReader::GetReadStreamSamples(WORD streamNumber, BOOL* compressed) {
  if (HRESULT hr = Enter("GetReadStreamSamples", std::to_string(streamNumber)); FAILED(hr)) return hr;
  if (!compressed) return E_POINTER;
  if (!scriptedFile->Find(streamNumber)) return E_INVALIDARG;
  *compressed = cursors[streamNumber].compressed ? 1 : 0;
  return S_OK;
}

HRESULT ScriptedReader::GetOutputCount(DWORD* count) {
  if (HRESULT hr = Enter("GetOutputCount"); FAILED(hr)) return hr;
  if (!count) return E_POINTER;
  if (!open) return NS_E_INVALID_REQUEST;
  *count = static_cast<DWORD>(outputs.size());
  return S_OK;
}

HRESULT ScriptedReader::GetOutputProps(DWORD output, IWMOutputMediaProps** props) {
  if (HRESULT hr = Enter("GetOutputProps", std::to_string(output)); FAILED(hr)) return hr;
  if (!props) return E_POINTER;
  *props = nullptr;
  if (!open) return NS_E_INVALID_REQUEST;
  // Gives the current type, including changes made through SetOutputProps, whereas GetOutputFormat
  // gives the scripted one. The caller owns the returned reference.
  if (output >= outputs.size()) return E_INVALIDARG;
  *props = MakeCom<ScriptedOutputProps>(outputs[output]).Detach();
  return S_OK;
}

HRESULT ScriptedReader::SetOutputProps(DWORD output, IWMOutputMediaProps* props) {
  if (HRESULT hr = Enter("SetOutputProps", std::to_string(output)); FAILED(hr)) return hr;
  if (!props) return E_POINTER;
  if (!open) return NS_E_INVALID_REQUEST;
  if (output >= outputs.size()) return E_INVALIDARG;
  // Read into a local first, so that a failed copy leaves the output's type as it was. The new
  // type is only reported back: sample bytes are delivered as scripted, without conversion.
  MediaTypeBuffer type;
  if (HRESULT hr = CopyMediaType(props, &type); FAILED(hr)) return hr;
  outputs[output] = std::move(type);
  return S_OK;
}

HRESULT ScriptedReader::GetOutputFormatCount(DWORD output, DWORD* count) {
  if (HRESULT hr = Enter("GetOutputFormatCount", std::to_string(output)); FAILED(hr)) return hr;
  if (!count) return E_POINTER;
  // outputs is empty until the first Open, so before that every output number is refused.
  if (output >= outputs.size()) return E_INVALIDARG;
  *count = 1;
  return S_OK;
}

HRESULT ScriptedReader::GetOutputFormat(DWORD output, DWORD format, IWMOutputMediaProps** props) {
  if (HRESULT hr = Enter("GetOutputFormat", std::to_string(output) + "," + std::to_string(format)); FAILED(hr))
    return hr;
  if (!props) return E_POINTER;
  *props = nullptr;
  // Output and stream positions coincide, so the index checked against outputs is used for the
  // script's streams; streams must not be removed after Open.
  if (output >= outputs.size() || format != 0) return E_INVALIDARG;
  *props = MakeCom<ScriptedOutputProps>(scriptedFile->streams[output].output).Detach();
  return S_OK;
}

HRESULT ScriptedReader::GetOutputNumberForStream(WORD streamNumber, DWORD* output) {
  if (HRESULT hr = Enter("GetOutputNumberForStream", std::to_string(streamNumber)); FAILED(hr)) return hr;
  if (!output) return E_POINTER;
  for (DWORD i = 0; i < scriptedFile->streams.size(); ++i)
    if (scriptedFile->streams[i].number == streamNumber) return *output = i, S_OK;
  return E_INVALIDARG;
}

HRESULT ScriptedReader::GetStreamNumberForOutput(DWORD output, WORD* streamNumber) {
  if (HRESULT hr = Enter("GetStreamNumberForOutput", std::to_string(output)); FAILED(hr)) return hr;
  if (!streamNumber) return E_POINTER;
  if (output >= scriptedFile->streams.size()) return E_INVALIDARG;
  *streamNumber = scriptedFile->streams[output].number;
  return S_OK;
}

HRESULT ScriptedReader::GetMaxOutputSampleSize(DWORD output, DWORD* size) {
  if (HRESULT hr = Enter("GetMaxOutputSampleSize", std::to_string(output)); FAILED(hr)) return hr;
  if (!size) return E_POINTER;
  if (output >= scriptedFile->streams.size()) return E_INVALIDARG;
  // Measures the decoded samples, even if the stream is being read compressed. A stream without
  // samples gives 0.
  size_t m = 0;
  for (const auto& s : scriptedFile->streams[output].samples) m = std::max(m, s.bytes.size());
  *size = static_cast<DWORD>(m);
  return S_OK;
}

// Logs the two methods it calls, not its own name, and can be made to fail only through their
// names. The size is that of the decoded samples.
HRESULT ScriptedReader::GetMaxStreamSampleSize(WORD streamNumber, DWORD* size) {
  DWORD output = 0;
  if (HRESULT hr = GetOutputNumberForStream(streamNumber, &output); FAILED(hr)) return hr;
  return GetMaxOutputSampleSize(output, size);
}

// ---- IWMHeaderInfo ----

HRESULT ScriptedReader::GetAttributeCount(WORD streamNumber, WORD* count) {
  if (HRESULT hr = Enter("GetAttributeCount", std::to_string(streamNumber)); FAILED(hr)) return hr;
  if (!count) return E_POINTER;
  if (!open) return NS_E_INVALID_REQUEST;
  *count = streamNumber == 0 ? static_cast<WORD>(scriptedFile->attributes.size()) : 0;
  return S_OK;
}

HRESULT ScriptedReader::GetAttributeByIndex(WORD index, WORD* streamNumber, WCHAR* name, WORD* nameLength,
                                            WMT_ATTR_DATATYPE* type, BYTE* value, WORD* valueLength) {
  if (HRESULT hr = Enter("GetAttributeByIndex", std::to_string(index)); FAILED(hr)) return hr;
  if (!streamNumber || !nameLength || !type || !valueLength) return E_POINTER;
  if (!open) return NS_E_INVALID_REQUEST;
  if (*streamNumber != 0 || index >= scriptedFile->attributes.size()) return E_INVALIDARG;
  const ScriptedAttribute& a = scriptedFile->attributes[index];
  // Counted in characters with the terminating null, so "Duration" needs 9; the value length is in
  // bytes.
  const WORD needName = static_cast<WORD>(a.name.size() + 1);
  const WORD needValue = static_cast<WORD>(a.value.size());
  *type = a.type;
  // A null name or value only asks for lengths. If a buffer is too short, the call ends with just
  // that one length updated, and the caller may have to retry for the other.
  if (name && *nameLength < needName) return *nameLength = needName, ASF_E_BUFFERTOOSMALL;
  if (value && *valueLength < needValue) return *valueLength = needValue, ASF_E_BUFFERTOOSMALL;
  if (name) std::memcpy(name, a.name.c_str(), needName * sizeof(WCHAR));
  // The size test avoids a memcpy from the data pointer of an empty vector, which may be null.
  if (value && needValue) std::memcpy(value, a.value.data(), needValue);
  *nameLength = needName;
  *valueLength = needValue;
  return S_OK;
}

HRESULT ScriptedReader::GetAttributeByName(WORD* streamNumber, const WCHAR* name, WMT_ATTR_DATATYPE* type,
                                           BYTE* value, WORD* valueLength) {
  // The name is not passed on, so the log shows that a lookup took place but not for which
  // attribute.
  if (HRESULT hr = Enter("GetAttributeByName"); FAILED(hr)) return hr;
  if (!streamNumber || !name || !type || !valueLength) return E_POINTER;
  if (!open) return NS_E_INVALID_REQUEST;
  for (const auto& a : scriptedFile->attributes) {
    // A stream number other than 0 skips every attribute and ends in ASF_E_NOTFOUND.
    if (a.name != name || *streamNumber != 0) continue;
    const WORD need = static_cast<WORD>(a.value.size());
    *type = a.type;
    if (value && *valueLength < need) return *valueLength = need, ASF_E_BUFFERTOOSMALL;
    if (value && need) std::memcpy(value, a.value.data(), need);
    *valueLength = need;
    return S_OK;
  }
  return ASF_E_NOTFOUND;
}

// ---- IWMProfile ----

HRESULT ScriptedReader::GetVersion(WMT_VERSION* version) {
  // Works without Open, leaves no log entry and has no scripted failure.
  if (!version) return E_POINTER;
  *version = WMT_VER_9_0;
  return S_OK;
}

HRESULT ScriptedReader::GetStreamCount(DWORD* count) {
  if (HRESULT hr = Enter("GetStreamCount"); FAILED(hr)) return hr;
  if (!count) return E_POINTER;
  if (!open) return NS_E_INVALID_REQUEST;
  *count = static_cast<DWORD>(scriptedFile->streams.size());
  return S_OK;
}

HRESULT ScriptedReader::GetStream(DWORD index, IWMStreamConfig** stream) {
  if (HRESULT hr = Enter("GetStream", std::to_string(index)); FAILED(hr)) return hr;
  if (!stream) return E_POINTER;
  *stream = nullptr;
  if (!open) return NS_E_INVALID_REQUEST;
  if (index >= scriptedFile->streams.size()) return E_INVALIDARG;
  const auto& s = scriptedFile->streams[index];
  *stream = MakeCom<ScriptedStreamConfig>(s.type, s.number, s.bitrate).Detach();
  return S_OK;
}

// Translates the number into a position and leaves the open check, logging and scripted failure to
// GetStream. The log therefore shows "GetStream(" with the index, and an unknown number leaves no
// entry.
HRESULT ScriptedReader::GetStreamByNumber(WORD number, IWMStreamConfig** stream) {
  if (!stream) return E_POINTER;
  *stream = nullptr;
  for (DWORD i = 0; i < scriptedFile->streams.size(); ++i)
    if (scriptedFile->streams[i].number == number) return GetStream(i, stream);
  return E_INVALIDARG;
}

}  // namespace kolvat::test
