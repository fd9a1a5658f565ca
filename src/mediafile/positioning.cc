// Positioning: every seek goes through SeekToFrame. Video is the master; the
// audio is put where the video lands. Every file, with an index or without,
// is positioned by the runtime's exact seek to the frame's time.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

#include "errors/error_codes.h"
#include "mediafile/frame_timing.h"
#include "mediafile/time_math.h"
#include "mediafile/video_array.h"
#include "mediafile/wmv_file.h"

namespace kolvat {
namespace {

// t x rate / 1000 by the rounding rule of MulDiv; held at the top of the
// range where MulDiv would overflow (t >= 0 here).
LONG MillisecondsToSamples(LONG t, DWORD rate) {
  const LONG n = MulDiv(t, static_cast<LONG>(rate), 1000);
  return n < 0 ? kLongMax : n;
}

QWORD ToRuntimeTime(LONG t) { return static_cast<QWORD>(t) * 10000; }

}  // namespace

HRESULT WMVFile::Seek(LONG timePos) {
  if (!IsReading()) return ReportError(ErrInvalidOperation);
  // Without video the sound is positioned by itself, at the sample of that time.
  if (!file.hasVideo && file.hasAudio && file.audioFormat.nSamplesPerSec != 0)
    return PositionAudio(MillisecondsToSamples(std::max<LONG>(timePos, 0), file.audioFormat.nSamplesPerSec));
  return SeekToFrame(Clock().FileFrameAtMs(timePos));
}

HRESULT WMVFile::SeekToSample(LONG samplePos) {
  if (!IsReading() || !file.hasAudio || file.audioFormat.nSamplesPerSec == 0) return ReportError(ErrInvalidOperation);
  if (!file.hasVideo) return PositionAudio(samplePos);
  const LONG t = TruncFrameTime(samplePos * 1000.0 / file.audioFormat.nSamplesPerSec);
  return SeekToFrame(Clock().FileFrameAtMs(t));
}

// A file without video: the audio reader goes to the sample itself.
HRESULT WMVFile::PositionAudio(LONG samplePos) {
  ClearPendingAudio();
  if (arrayFrequency != static_cast<LONG>(file.audioFormat.nSamplesPerSec) ||
      arrayChannels != static_cast<LONG>(file.audioFormat.nChannels)) {
    LONG prepared = 0;
    (void)audioConverter->Prepare(1, &prepared);  // not checked: the next conversion shows a failure
  }
  const DWORD rate = file.audioFormat.nSamplesPerSec;
  if (samplePos < 0) samplePos = 0;  // before the start means the start
  // 100-ns units rounded down: the reader's rounding to samples gives samplePos back.
  const QWORD start = static_cast<QWORD>(samplePos) * 10000000ull / rate;
  if (HRESULT hr = audioReader->SetRange(start, 0); FAILED(hr) && hr != NS_E_NO_MORE_SAMPLES)
    return ReportError(ErrFileFormat, hr);
  file.audioCurrentSample = samplePos;
  file.audioCurrentTime = TruncToLong(samplePos * 1000.0 / rate);
  return S_OK;
}

HRESULT WMVFile::SeekToFrame(LONG framePos) {
  // Without a frame rate there is no frame to land on.
  if (!IsReading() || !file.hasVideo || !(file.videoFrameRate > 0)) return ReportError(ErrInvalidOperation);
  ClearPendingAudio();
  reading.outputFrameHeld = false;  // the next array shows the frame landed on
  // The sound at the new position does not continue the sound before it.
  if (file.hasAudio && (arrayFrequency != static_cast<LONG>(file.audioFormat.nSamplesPerSec) ||
                        arrayChannels != static_cast<LONG>(file.audioFormat.nChannels))) {
    LONG prepared = 0;
    (void)audioConverter->Prepare(1, &prepared);  // not checked: the next conversion shows a failure
  }
  if (framePos >= file.videoFramesCount) framePos = file.videoFramesCount - 1;
  if (framePos < 0) framePos = 0;  // before the start means the start
  const LONG t = Clock().FileFrameStartMs(framePos);

  return PositionReaders(framePos, t);
}

// Both readers go straight to time t.
HRESULT WMVFile::PositionReaders(LONG framePos, LONG t) {
  if (file.hasAudio) {
    if (HRESULT hr = audioReader->SetRange(ToRuntimeTime(t), 0); FAILED(hr) && hr != NS_E_NO_MORE_SAMPLES)
      return ReportError(ErrFileFormat, hr);
  }
  file.audioCurrentTime = t;
  file.audioCurrentSample = MillisecondsToSamples(t, file.audioFormat.nSamplesPerSec);

  if (HRESULT hr = videoReader->SetRange(ToRuntimeTime(t), 0); FAILED(hr) && hr != NS_E_NO_MORE_SAMPLES)
    return ReportError(ErrFileFormat, hr);
  file.videoCurrentFrame = framePos;
  reading.outputFrameCount = ClampToLong(static_cast<std::uint64_t>(Clock().ArrayFrameAt(framePos)));
  file.videoCurrentTime = Clock().FileFrameStartMs(framePos);
  reading.lastDecodedEndTime = file.videoCurrentTime;
  return S_OK;
}

HRESULT WMVFile::KeyFrames(std::vector<KeyFrame>* out) {
  if (!out) return E_POINTER;
  out->clear();
  if (!IsReading() || !file.hasVideo || !(file.videoFrameRate > 0)) return ReportError(ErrInvalidOperation);
  ComPtr<IWMReaderFacts> facts;
  std::vector<QWORD> times;
  // A runtime that cannot tell has no key frames to list.
  if (FAILED(videoReader.As(&facts))) return S_OK;
  if (HRESULT hr = facts->GetKeyFrameTimes(reading.videoStreamNumber, &times); FAILED(hr))
    return ReportError(hr == E_OUTOFMEMORY ? ErrMemory : ErrFileFormat, hr);
  const double fr = file.videoFrameRate;
  const LONG slack = FrameTimeSlackMs(Clock().FileRate());
  for (QWORD t : times) {
    const LONG ms = ClampToLong(t / 10000);
    // The frame whose start, truncated to ms, the key frame's time reaches.
    const LONG frame = std::min(TruncFrameTime((static_cast<double>(ms) + slack) * fr / 1000.0),
                                std::max<LONG>(file.videoFramesCount - 1, 0));
    if (!out->empty() && frame <= out->back().frame) continue;
    try {
      out->push_back({frame, ms});
    } catch (const std::bad_alloc&) {
      return ReportError(ErrMemory);
    }
  }
  return S_OK;
}

HRESULT WMVFile::SkipVideo(LONG nFrames) {
  if (nFrames < 0) return ReportError(ErrInvalidOperation);
  if (!IsReading() || !file.hasVideo) return S_OK;
  // The clamp counts file frames and stops on the last one.
  const long long last = static_cast<long long>(file.videoFramesCount) - 1;
  if (static_cast<long long>(file.videoCurrentFrame) + nFrames > last)
    nFrames = static_cast<LONG>(std::max<long long>(0, last - file.videoCurrentFrame));
  if (nFrames == 0) return S_OK;

  SAFEARRAY* frame = nullptr;
  HRESULT hr = ReadVideo(&frame);
  if (FAILED(hr)) return hr;
  LONG width = 0, height = 0;
  if (CheckVideoArray(frame, &width, &height)) {
    for (LONG k = 1; k < nFrames; ++k) {
      VARIANT_BOOL got = VARIANT_FALSE;
      hr = ReadVideoFast(reinterpret_cast<BYTE*>(frame), &got);
      if (FAILED(hr) || !got) break;
    }
  }
  SafeArrayDestroy(frame);
  return S_OK;
}

HRESULT WMVFile::SkipAudio(LONG nSamples) {
  if (!IsReading() || !file.hasAudio) return S_OK;
  if (nSamples > 0) {
    // Skipped frames are passed over without arrays or conversion, and
    // whatever the pacing says.
    LONG dropped = 0;
    return DiscardAudio(nSamples, &dropped);
  }
  if (nSamples == -1) return BringAudioToVideo();
  return S_OK;
}

// SkipAudio(-1): skips video while the audio is ahead, then drops audio
// while it is behind.
HRESULT WMVFile::BringAudioToVideo() {
  if (!file.hasVideo || !(arrayFrameRate > 0) || !(file.videoFrameRate > 0) || file.audioFormat.nSamplesPerSec == 0)
    return S_OK;
  const double rate = file.audioFormat.nSamplesPerSec;
  auto audioAhead = [&] { return file.audioCurrentSample / rate > reading.outputFrameCount / arrayFrameRate; };
  auto audioBehind = [&] { return file.audioCurrentSample / rate < reading.outputFrameCount / arrayFrameRate; };

  if (audioAhead()) {
    while (file.videoCurrentFrame < file.videoFramesCount) {
      const LONG before = file.videoCurrentFrame;
      HRESULT hr = SkipVideo(1);
      if (FAILED(hr)) return hr;
      // SkipVideo stops on the last frame; without progress this would spin.
      if (file.videoCurrentFrame == before || file.videoCurrentTime > file.audioCurrentTime) break;
    }
  }
  if (audioBehind()) {
    const LONG n = TruncFrameTime(file.videoCurrentFrame * rate / file.videoFrameRate - file.audioCurrentSample);
    if (n > 0) {
      LONG dropped = 0;
      return DiscardAudio(n, &dropped);
    }
  }
  return S_OK;
}

}  // namespace kolvat
