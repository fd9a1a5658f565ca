// Audio reading: the array format, ReadAudio with its carry-over of decoded
// frames between calls, and the read of one decoded buffer.
//
// Every decoded frame that has been taken from the reader but not handed out
// lives in pendingSamples (frames in stream order, capacity kept between
// reads), so a read that cannot be completed (a paced block cut short by the
// end of the stream, a failed conversion) leaves the position where it was
// and loses nothing.
#include <algorithm>
#include <cstring>
#include <limits>

#include "errors/error_codes.h"
#include "mediafile/time_math.h"
#include "mediafile/video_array.h"
#include "mediafile/wmv_file.h"

namespace kolvat {
namespace {

HRESULT HandOutEmpty(SAFEARRAY** out) {
  *out = CreateAudioArray(0);
  return S_OK;
}

}  // namespace

HRESULT WMVFile::SetAudioArrayFormat(LONG Frequency, LONG Channels) {
  if (openState == Writing || (IsReading() && file.videoCurrentFrame != 0)) return ReportError(ErrInvalidOperation);
  // Refused rather than stored: they would reach the converter, the writer's
  // PCM format (block alignment is 16-bit) and the time arithmetic.
  if (Frequency <= 0 || Channels <= 0 || Channels > 0x7FFF ||
      2ull * static_cast<unsigned long long>(Channels) * static_cast<unsigned long long>(Frequency) > 0xFFFFFFFFull)
    return ReportError(ErrInvalidArgument);
  arrayFrequency = Frequency;
  arrayChannels = Channels;
  if (IsReading()) {
    if (file.hasAudio) {
      // Not checked here: a format the converter refuses fails the next conversion.
      (void)audioConverter->SetInputFormat(static_cast<LONG>(file.audioFormat.nSamplesPerSec),
                                           file.audioFormat.nChannels, 16);
      (void)audioConverter->SetOutputFormat(Frequency, Channels);
      LONG prepared = 0;
      (void)audioConverter->Prepare(1, &prepared);
    }
  } else {
    file.audioFormat = WAVEFORMATEX{};
    file.audioFormat.wFormatTag = WAVE_FORMAT_PCM;
    file.audioFormat.nChannels = static_cast<WORD>(Channels);
    file.audioFormat.nSamplesPerSec = static_cast<DWORD>(Frequency);
    file.audioFormat.wBitsPerSample = 16;
    file.audioFormat.nBlockAlign = static_cast<WORD>(2 * Channels);
    file.audioFormat.nAvgBytesPerSec = static_cast<DWORD>(file.audioFormat.nBlockAlign) * static_cast<DWORD>(Frequency);
    file.audioFormat.cbSize = 0;
  }
  return S_OK;
}

HRESULT WMVFile::ReadAudio(LONG nSamples, SAFEARRAY** pAudio) {
  if (!pAudio) return E_POINTER;
  *pAudio = nullptr;
  if (!IsReading() || !file.hasAudio) return HandOutEmpty(pAudio);
  const double rate = file.audioFormat.nSamplesPerSec;
  const LONG channels = file.audioFormat.nChannels;
  if (rate <= 0 || channels <= 0) {
    HandOutEmpty(pAudio);
    return ReportError(ErrAudioFormat);
  }

  // Pacing needs an array frame rate; without video there is none, and the
  // count asked for is read instead.
  const bool paced = InterleavingRate > 0 && arrayFrameRate > 0;
  LONG n = nSamples;
  if (paced) {
    const LONG r = InterleavingRate;
    const long long k = (static_cast<long long>(reading.outputFrameCount) - 1) / r * r + r;
    n = TruncToLong(static_cast<double>(k) * rate / arrayFrameRate - file.audioCurrentSample);
    if (n <= 0) n = TruncToLong(r * rate / arrayFrameRate);
    // A block shorter than one frame: nothing to hand out yet.
    if (n <= 0) return HandOutEmpty(pAudio);
  }
  // A negative count asks for nothing.
  if (n < 0) return HandOutEmpty(pAudio);

  SAFEARRAY* block = nullptr;
  LONG taken = 0;
  if (n == 0) {
    HRESULT hr = FetchAudioBuffer(&block);
    if (FAILED(hr)) {
      HandOutEmpty(pAudio);
      return hr;
    }
    taken = static_cast<LONG>(SafeArrayElementCount(block) / channels);
  } else {
    HRESULT hr = FillPendingAudio(n);
    if (FAILED(hr)) {
      HandOutEmpty(pAudio);
      return hr;
    }
    taken = std::min(n, reading.pendingSampleCount);
    // The stream ended inside a paced block: hand out nothing and keep the
    // frames, so the position stays where it was.
    if (paced && taken != n) return HandOutEmpty(pAudio);
    block = CreateAudioArray(static_cast<ULONG>(static_cast<size_t>(taken) * channels));
    if (!block) {
      HandOutEmpty(pAudio);
      return ReportError(ErrMemory);
    }
    if (taken > 0)
      std::memcpy(block->pvData, reading.pendingSamples.data(),
                  static_cast<size_t>(taken) * channels * sizeof(std::int16_t));
  }

  const bool convert =
      static_cast<LONG>(file.audioFormat.nSamplesPerSec) != arrayFrequency || channels != arrayChannels;
  if (convert && taken > 0) {
    SAFEARRAY* converted = nullptr;
    if (FAILED(audioConverter->Convert(&block, &converted)) || !converted) {
      if (n == 0) {
        // The buffer follows every pending frame in the stream: keep it for
        // the next read instead of losing it.
        const size_t samples = static_cast<size_t>(taken) * channels;
        const size_t old = reading.pendingSamples.size();
        reading.pendingSamples.resize(old + samples);
        std::memcpy(reading.pendingSamples.data() + old, block->pvData, samples * sizeof(std::int16_t));
        reading.pendingSampleCount += taken;
      }
      SafeArrayDestroy(block);
      SafeArrayDestroy(converted);
      HandOutEmpty(pAudio);
      return ReportError(ErrMemory);
    }
    SafeArrayDestroy(block);
    block = converted;
  }
  if (n != 0) DropPendingAudio(taken);
  AdvanceAudio(taken);
  *pAudio = block;
  return S_OK;
}

HRESULT WMVFile::FetchAudioBuffer(SAFEARRAY** buffer) {
  *buffer = nullptr;
  if (!IsReading() || !file.hasAudio) return HandOutEmpty(buffer);
  ComPtr<INSSBuffer> sample;
  const BYTE* data = nullptr;
  DWORD frames = 0;
  HRESULT hr = NextAudioSample(&sample, &data, &frames);
  if (FAILED(hr)) return hr;
  const size_t samples = static_cast<size_t>(frames) * file.audioFormat.nChannels;
  if (samples > std::numeric_limits<ULONG>::max()) return ReportError(ErrMemory);
  SAFEARRAY* array = CreateAudioArray(static_cast<ULONG>(samples));
  if (!array) return ReportError(ErrMemory);
  if (samples) std::memcpy(array->pvData, data, samples * sizeof(std::int16_t));
  *buffer = array;
  return S_OK;
}

// The next decoded buffer of the audio stream, as whole frames. S_FALSE with
// no sample at the end of the stream.
HRESULT WMVFile::NextAudioSample(ComPtr<INSSBuffer>* sample, const BYTE** data, DWORD* frames) {
  *data = nullptr;
  *frames = 0;
  for (;;) {
    QWORD time = 0, duration = 0;
    DWORD flags = 0, output = 0;
    WORD stream = 0;
    const HRESULT hr = audioReader->GetNextSample(reading.audioStreamNumber, sample->Put(), &time, &duration, &flags,
                                                  &output, &stream);
    if (hr == NS_E_NO_MORE_SAMPLES) return S_FALSE;
    if (FAILED(hr) || !*sample) return ReportError(ErrAudioFormat, hr);
    if (stream == reading.audioStreamNumber) break;
  }
  BYTE* bytes = nullptr;
  DWORD length = 0;
  if (HRESULT hr = (*sample)->GetBufferAndLength(&bytes, &length); FAILED(hr)) {
    sample->Reset();
    return hr;
  }
  *data = bytes;
  *frames = bytes ? length / 2 / file.audioFormat.nChannels : 0;
  return S_OK;
}

HRESULT WMVFile::FillPendingAudio(LONG frames) {
  const size_t channels = file.audioFormat.nChannels;
  while (reading.pendingSampleCount < frames) {
    ComPtr<INSSBuffer> sample;
    const BYTE* data = nullptr;
    DWORD got = 0;
    HRESULT hr = NextAudioSample(&sample, &data, &got);
    if (FAILED(hr)) return hr;
    if (hr == S_FALSE) break;
    if (got == 0) continue;
    const size_t samples = static_cast<size_t>(got) * channels;
    const size_t old = reading.pendingSamples.size();
    reading.pendingSamples.resize(old + samples);
    std::memcpy(reading.pendingSamples.data() + old, data, samples * sizeof(std::int16_t));
    reading.pendingSampleCount += static_cast<LONG>(got);
  }
  return S_OK;
}

// Passes over frames without keeping them: pending ones first, then whole
// buffers; only the surplus of the last buffer is kept.
HRESULT WMVFile::DiscardAudio(LONG frames, LONG* dropped) {
  const size_t channels = file.audioFormat.nChannels;
  LONG left = frames;
  const LONG fromPending = std::min(left, reading.pendingSampleCount);
  DropPendingAudio(fromPending);
  left -= fromPending;
  HRESULT hr = S_OK;
  while (left > 0) {
    ComPtr<INSSBuffer> sample;
    const BYTE* data = nullptr;
    DWORD got = 0;
    hr = NextAudioSample(&sample, &data, &got);
    if (hr != S_OK) break;
    if (static_cast<LONG>(got) <= left) {
      left -= static_cast<LONG>(got);
      continue;
    }
    const size_t skip = static_cast<size_t>(left) * channels;
    const size_t samples = static_cast<size_t>(got) * channels - skip;
    reading.pendingSamples.resize(samples);
    std::memcpy(reading.pendingSamples.data(), data + skip * sizeof(std::int16_t), samples * sizeof(std::int16_t));
    reading.pendingSampleCount = static_cast<LONG>(got) - left;
    left = 0;
  }
  *dropped = frames - left;
  AdvanceAudio(*dropped);
  return FAILED(hr) ? hr : S_OK;
}

void WMVFile::DropPendingAudio(LONG frames) {
  if (frames <= 0) return;
  if (frames >= reading.pendingSampleCount) {
    ClearPendingAudio();
    return;
  }
  const auto first = reading.pendingSamples.begin();
  reading.pendingSamples.erase(first, first + static_cast<std::ptrdiff_t>(frames) * file.audioFormat.nChannels);
  reading.pendingSampleCount -= frames;
}

void WMVFile::ClearPendingAudio() {
  reading.pendingSamples.clear();  // keeps its capacity for the next reads
  reading.pendingSampleCount = 0;
}

void WMVFile::AdvanceAudio(LONG frames) {
  const long long next = static_cast<long long>(file.audioCurrentSample) + frames;
  file.audioCurrentSample = static_cast<LONG>(std::min<long long>(next, std::numeric_limits<LONG>::max()));
  file.audioCurrentTime = file.audioFormat.nSamplesPerSec
                              ? TruncToLong(file.audioCurrentSample * 1000.0 / file.audioFormat.nSamplesPerSec)
                              : 0;
}

}  // namespace kolvat
