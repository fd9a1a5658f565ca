// Creating files and handing frames and samples to the writer.
#include <cmath>
#include <cstring>

#include "errors/error_codes.h"
#include "mediafile/video_array.h"
#include "mediafile/wmv_file.h"
#include "platform/wmf/media_type_builders.h"

namespace kolvat {

namespace {

// 16-bit PCM in the array format; the writer is told samples of 2 bytes, a
// single value's size.
MediaTypeBuffer AudioInputType(const WAVEFORMATEX& format) {
  MediaTypeBuffer type = PcmAudioType(format);
  type.Get()->lSampleSize = 2;
  return type;
}

// Bottom-up RGB24 frames of the array's size; the bit rate counts packed
// rows, the frame time is truncated.
MediaTypeBuffer VideoInputType(LONG width, LONG height, double frameRate) {
  VIDEOINFOHEADER vih = Rgb24VideoInfo(width, height, static_cast<std::int64_t>(10'000'000.0 / frameRate));
  const std::uint32_t frameBits = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height) * 3u * 8u;
  vih.dwBitRate = static_cast<std::uint32_t>(static_cast<double>(frameBits) * frameRate);
  return Rgb24VideoType(vih);
}

constexpr double kLowestFrameRate = 1000.0 / 2147483647.0;
constexpr double kHighestFrameRate = 10'000'000.0;

// A writer sample of `size` bytes and its buffer: S_FALSE when the buffer
// is smaller, the writer's failure when it gives none.
HRESULT NewSample(IWMWriter* writer, DWORD size, ComPtr<INSSBuffer>* sample, BYTE** buffer) {
  DWORD length = 0;
  HRESULT hr = writer->AllocateSample(size, sample->Put());
  if (SUCCEEDED(hr)) hr = (*sample)->GetBufferAndLength(buffer, &length);
  if (FAILED(hr)) return hr;
  return length < size ? S_FALSE : S_OK;
}

LONG RoundedMs(LONGLONG samples, DWORD rate) {
  // samples x 1000 / rate, halves away from zero (samples are never negative).
  return static_cast<LONG>((samples * 2000 + rate) / (2 * static_cast<LONGLONG>(rate)));
}

}  // namespace

HRESULT WMVFile::CreateFile(BSTR fileName) {
  if (openState != Closed) return ReportError(ErrInvalidOperation);
  file.videoFrameRate = arrayFrameRate;

  HRESULT hr = writer->SetOutputFilename(fileName ? fileName : u"");
  if (FAILED(hr)) return ReportError(ErrFileAccess, hr);
  DWORD inputs = 0;
  hr = writer->GetInputCount(&inputs);
  if (FAILED(hr)) return ReportError(ErrFileAccess, hr);
  // A profile without an audio or video stream (a script stream only) makes
  // no file to write: its format is at fault, not the file.
  if (inputs == 0) return ReportError(ErrFileFormat);

  for (DWORD i = 0; i < inputs; ++i) {
    ComPtr<IWMInputMediaProps> props;
    GUID major{};
    if (FAILED(hr = writer->GetInputProps(i, props.Put())) || FAILED(hr = props->GetType(&major)))
      return ReportError(ErrFileAccess, hr);
    if (major == WMMEDIATYPE_Audio) {
      writing.audioInputNumber = static_cast<LONG>(i);
      // Nothing sensible can be announced for a format without rate or channels.
      if (file.audioFormat.nChannels == 0 || file.audioFormat.nSamplesPerSec == 0)
        return ReportError(ErrInvalidArgument);
      MediaTypeBuffer type = AudioInputType(file.audioFormat);
      if (FAILED(hr = props->SetMediaType(type.Get())) || FAILED(hr = writer->SetInputProps(i, props.Get())))
        return ReportError(ErrFileAccess, hr);
    } else if (major == WMMEDIATYPE_Video) {
      // A frame of no pixels has nothing to encode; a rate must give each
      // frame at least one unit of 100 ns and a second frame within the
      // 32-bit millisecond clock (below, every frame would be stamped 0 or
      // past the clock's end).
      if (arrayWidth <= 0 || arrayHeight <= 0 || !(arrayFrameRate >= kLowestFrameRate) ||
          !(arrayFrameRate <= kHighestFrameRate))
        return ReportError(ErrInvalidArgument);
      MediaTypeBuffer type = VideoInputType(arrayWidth, arrayHeight, arrayFrameRate);
      writing.videoInputNumber = static_cast<LONG>(i);
      if (FAILED(hr = props->SetMediaType(type.Get())) || FAILED(hr = writer->SetInputProps(i, props.Get())))
        return ReportError(ErrFileAccess, hr);
    }
  }

  hr = writer->BeginWriting();
  if (FAILED(hr)) return ReportError(ErrFileAccess, hr);
  openState = Writing;
  return S_OK;
}

HRESULT WMVFile::WriteAudio(SAFEARRAY** pAudio) {
  if (openState != Writing) return ReportError(ErrInvalidOperation);
  if (selectedProfile.hasAudio == VARIANT_FALSE) return S_OK;
  // No array, or one whose bound cannot be read: nothing to take a size
  // from. An array of another shape is the caller's mistake.
  if (!pAudio || !SafeArrayIsValid(*pAudio)) return ReportError(ErrMemory);
  ULONG n = 0;
  if (!CheckAudioArray(*pAudio, &n)) return ReportError(ErrInvalidArgument);
  // A sample of 2 x n bytes beyond 32 bits cannot be had.
  if (n > 0x7FFFFFFF) return ReportError(ErrMemory);

  ComPtr<INSSBuffer> sample;
  BYTE* buffer = nullptr;
  HRESULT hr = NewSample(writer.Get(), 2 * n, &sample, &buffer);
  if (hr != S_OK) return ReportError(ErrMemory, hr);
  if (n) std::memcpy(buffer, (*pAudio)->pvData, 2 * static_cast<std::size_t>(n));

  hr = writer->WriteSample(static_cast<DWORD>(writing.audioInputNumber),
                           static_cast<QWORD>(file.audioCurrentTime) * 10000, 0, sample.Get());
  if (FAILED(hr)) return ReportError(ErrFileAccess, hr);
  sample.Reset();

  file.audioCurrentSample += static_cast<LONG>(n / file.audioFormat.nChannels);
  file.audioCurrentTime = RoundedMs(file.audioCurrentSample, file.audioFormat.nSamplesPerSec);
  file.audioDuration = file.audioCurrentTime;
  return S_OK;
}

HRESULT WMVFile::WriteVideo(SAFEARRAY** pVideo) { return WriteVideoArray(pVideo ? *pVideo : nullptr); }

HRESULT WMVFile::WriteVideoFast(BYTE* pVideo) { return WriteVideoArray(reinterpret_cast<SAFEARRAY*>(pVideo)); }

HRESULT WMVFile::WriteVideoArray(SAFEARRAY* array) {
  if (openState != Writing) return ReportError(ErrInvalidOperation);
  if (selectedProfile.hasVideo == VARIANT_FALSE) return S_OK;
  LONG width = 0, height = 0;
  if (!CheckVideoArray(array, &width, &height) || width == 0 || height == 0) return ReportError(ErrInvalidArgument);

  // Rows follow the bitmap convention (padded to 4 bytes), so every width
  // fits the sample the media type announces; for widths that are a
  // multiple of 4 the rows are exactly 3 x width bytes.
  const DWORD sampleSize = Rgb24Stride(arrayWidth) * static_cast<DWORD>(arrayHeight);
  ComPtr<INSSBuffer> sample;
  BYTE* buffer = nullptr;
  HRESULT hr = NewSample(writer.Get(), sampleSize, &sample, &buffer);
  if (hr != S_OK) return ReportError(ErrMemory, hr);

  DibImage target;
  target.Attach(buffer, arrayWidth, arrayHeight, 24).AlignRows4();
  // The client's rows are 4 x width bytes without gaps: used in place.
  DibImage frame;
  frame.Attach(array->pvData, width, height, 32).AlignRows4();
  if (width == arrayWidth && height == arrayHeight) {
    target.Blit(0, 0, frame, 0, 0, -1, -1);
  } else {
    DibImage stretched;
    stretched.Attach(nullptr, arrayWidth, arrayHeight, 32);
    if (writing.scratch.size() < static_cast<std::size_t>(stretched.imageSize))
      writing.scratch.resize(stretched.imageSize);
    stretched.bits = writing.scratch.data();
    if (ResizingMode == 1)
      stretched.StretchBilinear(0, 0, arrayWidth, arrayHeight, frame, 0.0, 0.0, width, height);
    else
      stretched.StretchNearest(0, 0, arrayWidth, arrayHeight, frame, 0.0, 0.0, width, height);
    target.Blit(0, 0, stretched, 0, 0, -1, -1);
  }

  hr = writer->WriteSample(static_cast<DWORD>(writing.videoInputNumber),
                           static_cast<QWORD>(file.videoCurrentTime) * 10000, 0, sample.Get());
  if (FAILED(hr)) return ReportError(ErrFileAccess, hr);
  sample.Reset();

  ++file.videoCurrentFrame;
  file.videoCurrentTime = static_cast<LONG>(file.videoCurrentFrame * 1000.0 / file.videoFrameRate);
  file.videoDuration = file.videoCurrentTime;
  return S_OK;
}

}  // namespace kolvat
