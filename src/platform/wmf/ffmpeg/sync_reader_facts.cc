// The facts of an open file that its header does not hold: the first video
// output's frame duration and where its last picture ends.
#include <algorithm>
#include <vector>

#include "platform/wmf/ffmpeg/sync_reader.h"
#include "platform/wmf/frame_duration.h"

namespace kolvat::ffmpeg {

namespace {
// Samples whose gaps give a stream's frame duration when it declares none.
constexpr std::size_t kMeasuredSamples = 65;
// The frame duration of a video stream of one picture in a file of no length.
constexpr LONGLONG kOnePictureDuration = 10000000;
// How far before the declared end the last pictures are looked for.
constexpr QWORD kEndScan = 30000000;  // 3 s
constexpr int kFailuresEndingScan = 16;
}  // namespace

HRESULT SyncReader::GetFileFacts(ReaderFileFacts* facts) {
  if (!facts) return E_POINTER;
  *facts = ReaderFileFacts();
  if (!IsOpen()) return NS_E_INVALID_REQUEST;
  if (!factsMeasured) {
    if (HRESULT hr = MeasurePictures(); FAILED(hr)) return hr;
    factsMeasured = true;
  }
  *facts = fileFacts;
  return S_OK;
}

// On the first video output's packets, read alone as stored: its frame
// duration where the file declares none, then where its last picture ends.
HRESULT SyncReader::MeasurePictures() {
  std::size_t index = outputs.size();
  for (std::size_t i = 0; i < outputs.size() && index == outputs.size(); ++i)
    if (outputs[i].stream->IsVideo()) index = i;
  if (index == outputs.size()) return S_OK;
  ReaderStream* s = outputs[index].stream;
  const WORD number = s->Number();
  std::vector<WORD> numbers;
  std::vector<WMT_STREAM_SELECTION> was, alone;
  for (const auto& other : streams) {
    numbers.push_back(other->Number());
    was.push_back(other->selected ? WMT_ON : WMT_OFF);
    alone.push_back(other.get() == s ? WMT_ON : WMT_OFF);
  }
  const auto count = static_cast<WORD>(numbers.size());
  const BOOL compressed = s->compressed ? TRUE : FALSE;
  if (HRESULT hr = SetStreamsSelected(count, numbers.data(), alone.data()); FAILED(hr)) return hr;
  HRESULT hr = MeasureFrameDuration(index);
  if (SUCCEEDED(hr)) hr = FindLastPictureEnd(number);
  // Back at the start, as the caller had the streams.
  if (HRESULT back = SetRange(0, 0); SUCCEEDED(hr)) hr = back;
  if (HRESULT back = SetReadStreamSamples(number, compressed); SUCCEEDED(hr)) hr = back;
  if (HRESULT back = SetStreamsSelected(count, numbers.data(), was.data()); SUCCEEDED(hr)) hr = back;
  return hr;
}

HRESULT SyncReader::MeasureFrameDuration(std::size_t output) {
  Output& o = outputs[output];
  VIDEOINFOHEADER* vih = o.type.FormatAs<VIDEOINFOHEADER>();
  if (!vih) return S_OK;
  fileFacts.frameDurationDeclared = vih->AvgTimePerFrame > 0;
  if (fileFacts.frameDurationDeclared) {
    fileFacts.frameDuration = vih->AvgTimePerFrame;
    return S_OK;
  }
  // The second sample's time alone is no rate when the pictures start late
  // or the second one comes after a pause.
  const WORD number = o.stream->Number();
  if (HRESULT hr = SetReadStreamSamples(number, TRUE); FAILED(hr)) return hr;
  std::vector<QWORD> times;
  LONGLONG reported = 0;
  while (times.size() < kMeasuredSamples) {
    ComPtr<INSSBuffer> sample;
    QWORD time = 0, duration = 0;
    WORD stream = 0;
    const HRESULT hr = GetNextSample(number, sample.Put(), &time, &duration, nullptr, nullptr, &stream);
    if (hr == NS_E_NO_MORE_SAMPLES) break;
    if (FAILED(hr)) {
      if (times.size() >= 2) break;  // a damaged sample later on ends the measuring only
      return hr;
    }
    if (stream != number) continue;
    times.push_back(time);
    if (!reported) reported = static_cast<LONGLONG>(duration);  // what the packets say of the stream
  }
  LONGLONG frame = kolvat::MeasureFrameDuration(times, reported);
  // A stream of one picture (a cut file) that says no duration: that
  // picture lasts the whole file.
  if (frame <= 0 && times.size() < 2)
    frame = fileFacts.duration > 0 ? static_cast<LONGLONG>(fileFacts.duration) : kOnePictureDuration;
  fileFacts.frameDuration = frame;
  // The output says it from now on; reading times pictures by it.
  vih->AvgTimePerFrame = frame;
  ApplyOutputType(o);
  return S_OK;
}

// The end of the last picture: its packets, passed as stored, from a little
// before the file's end (from the start when nothing is found there).
HRESULT SyncReader::FindLastPictureEnd(WORD number) {
  fileFacts.lastPictureEnd = 0;
  // A stream that cannot be positioned or passed as stored leaves the end
  // unknown.
  const bool scan = SUCCEEDED(SetReadStreamSamples(number, TRUE));
  const QWORD duration = fileFacts.duration;
  for (QWORD from : {duration > kEndScan ? duration - kEndScan : 0, QWORD{0}}) {
    if (!scan || FAILED(SetRange(from, 0))) break;
    QWORD lastTime = 0;
    bool found = false;
    // A sample that fails to come is passed over; a run of them ends the
    // stream as surely as its end does.
    for (int failures = 0; failures < kFailuresEndingScan;) {
      ComPtr<INSSBuffer> sample;
      QWORD time = 0, length = 0;
      WORD stream = 0;
      const HRESULT hr = GetNextSample(number, sample.Put(), &time, &length, nullptr, nullptr, &stream);
      if (hr == NS_E_NO_MORE_SAMPLES) break;
      if (FAILED(hr)) {
        ++failures;
        continue;
      }
      failures = 0;
      if (stream != number || (found && time < lastTime)) continue;
      found = true;
      lastTime = time;
      fileFacts.lastPictureEnd = time + length;
    }
    if (found || from == 0) break;
  }
  return S_OK;
}

}  // namespace kolvat::ffmpeg
