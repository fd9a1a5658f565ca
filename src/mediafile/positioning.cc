// Positioning: every seek goes through SeekToFrame. Video is the master; the
// audio is put where the video lands. An indexed file is positioned by the
// runtime by time; any other file is rewound and read forward.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "errors/error_codes.h"
#include "mediafile/frame_timing.h"
#include "mediafile/time_math.h"
#include "mediafile/video_array.h"
#include "mediafile/wmv_file.h"

namespace kolvat {
namespace {

// Frames before the target that are decoded (and discarded) rather than
// passed compressed, so the decoder has its references when reading resumes.
constexpr LONG kDecodedLeadIn = 15;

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
  reading.seekSample.Reset();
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

  if (indexed) return PositionReaders(framePos, t);

  HRESULT hr = ReadForward(framePos);
  if (FAILED(hr)) return hr;
  // The video has landed, which is what the seek promises; sound that cannot
  // be brought up to it is reported by the next audio read.
  if (file.audioCurrentTime < t) (void)BringAudioToVideo();
  return S_OK;
}

// Indexed file: both readers go straight to time t.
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

// File without an index: rewind the video and read forward to framePos,
// compressed up to kDecodedLeadIn frames before it and decoded after; the
// audio reader is rewound too. Frames are counted by time on the file's
// clock, not by samples: after pauses a sample covers several frames, so the
// walk goes by where each sample ends, as ReadNextFrame does. The end of the
// stream stops the walk early.
HRESULT WMVFile::ReadForward(LONG framePos) {
  file.videoCurrentTime = file.videoCurrentFrame = file.audioCurrentTime = file.audioCurrentSample = 0;

  HRESULT hr = videoReader->SetRange(0, 0);
  if (FAILED(hr)) return ReportError(ErrFileFormat, hr);

  const double fr = file.videoFrameRate;
  const LONG target = TruncFrameTime(framePos * 1000.0 / fr);
  bool ended = false;
  std::uint64_t reached = 0;  // end (ms) of the last sample taken
  LONGLONG firstDecoded = -1;  // start (ms) of the first decoded sample taken
  // Takes samples until one ends at or after `until` (ms). One that reaches
  // past the target's start (beyond the slack that ReadNextFrame allows) is
  // the picture on screen there: it is kept for the next read.
  auto walk = [&](LONG until, bool decoded) -> HRESULT {
    while (!ended && reached < static_cast<std::uint64_t>(std::max<LONG>(until, 0))) {
      ComPtr<INSSBuffer> sample;
      QWORD time = 0, duration = 0;
      DWORD flags = 0, output = 0;
      WORD stream = 0;
      const HRESULT next = videoReader->GetNextSample(reading.videoStreamNumber, sample.Put(), &time, &duration, &flags,
                                                      &output, &stream);
      if (next == NS_E_NO_MORE_SAMPLES) {
        ended = true;
        break;
      }
      if (FAILED(next)) return ReportError(ErrFileFormat, next);
      if (stream != reading.videoStreamNumber) continue;  // another stream's sample: not a frame
      if (decoded && firstDecoded < 0) firstDecoded = static_cast<LONGLONG>(time / 10000);
      reached = std::max<std::uint64_t>(reached, (time + duration) / 10000);
      if (decoded && reached > static_cast<std::uint64_t>(target) + kFrameTimeSlackMs) {
        reading.seekSample = std::move(sample);
        reading.seekSampleTime = time;
        reading.seekSampleDuration = duration;
      }
    }
    return S_OK;
  };

  if (FAILED(hr = videoReader->SetReadStreamSamples(reading.videoStreamNumber, TRUE)))
    return ReportError(ErrFileFormat, hr);
  if (framePos > kDecodedLeadIn) hr = walk(TruncFrameTime((framePos - kDecodedLeadIn) * 1000.0 / fr), false);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = videoReader->SetReadStreamSamples(reading.videoStreamNumber, FALSE)))
    return ReportError(ErrFileFormat, hr);
  const bool passed = reached > 0;
  hr = walk(target, true);
  if (FAILED(hr)) return hr;
  // Compressed packets end where the frame duration says, not where the next
  // picture starts: after a long pause the one passed last can still be on
  // screen at the target, and the decoded samples come only after it. Then
  // the walk is made again, decoded from the start.
  if (passed && (firstDecoded < 0 || firstDecoded > static_cast<LONGLONG>(target) + kFrameTimeSlackMs)) {
    reading.seekSample.Reset();
    if (FAILED(hr = videoReader->SetRange(0, 0))) return ReportError(ErrFileFormat, hr);
    ended = false;
    reached = 0;
    hr = walk(target, true);
    if (FAILED(hr)) return hr;
  }

  // A file without audio has no audio stream to rewind.
  if (file.hasAudio) {
    if (FAILED(hr = audioReader->SetRange(0, 0))) return ReportError(ErrFileFormat, hr);
    if (FAILED(hr = audioReader->SetReadStreamSamples(reading.audioStreamNumber, FALSE)))
      return ReportError(ErrFileFormat, hr);
  }

  // At the end of the stream the position stays at the last frame reached.
  file.videoCurrentFrame = ended && !reading.seekSample ? std::min(framePos, FramesBeforeEnd(fr, reached)) : framePos;
  file.videoCurrentTime = Clock().FileFrameStartMs(file.videoCurrentFrame);
  reading.outputFrameCount = ClampToLong(static_cast<std::uint64_t>(Clock().ArrayFrameAt(file.videoCurrentFrame)));
  reading.lastDecodedEndTime = file.videoCurrentTime;
  // No compressor instance is opened here: nothing ever passes through one.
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
