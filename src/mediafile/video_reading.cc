// Reading video: the array format, ReadVideo and ReadVideoFast with their
// frame-rate conversion, and ReadNextFrame, which turns the next decoded
// sample into an array.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "errors/error_codes.h"
#include "mediafile/frame_timing.h"
#include "mediafile/time_math.h"
#include "mediafile/video_array.h"
#include "mediafile/wmv_file.h"
#include "platform/diagnostic_log.h"
#include "platform/wmf/picture_sample.h"

namespace kolvat {

namespace {

size_t ArrayBytes(LONG width, LONG height) {
  return 4u * static_cast<size_t>(width) * static_cast<size_t>(height);
}

}  // namespace

HRESULT WMVFile::SetVideoArrayFormat(LONG Width, LONG Height, double frameRate) {
  if (openState == Writing || (openState == Reading && file.videoCurrentFrame != 0))
    return ReportError(ErrInvalidOperation);
  // Sizes and rates that would divide by zero or make no frame are refused.
  if (Width <= 0 || Height <= 0 || !(frameRate > 0.0) || !std::isfinite(frameRate))
    return ReportError(ErrInvalidArgument);
  if (openState != Reading) {
    arrayWidth = Width;
    arrayHeight = Height;
    arrayFrameRate = frameRate;
    return S_OK;
  }
  const LONG oldWidth = arrayWidth, oldHeight = arrayHeight;
  arrayWidth = Width;
  arrayHeight = Height;
  if (FAILED(RebuildVideoArrays())) {
    arrayWidth = oldWidth;
    arrayHeight = oldHeight;
    return ReportError(ErrMemory);
  }
  arrayFrameRate = frameRate;
  return S_OK;
}

HRESULT WMVFile::RebuildVideoArrays() {
  SafeArrayPtr decoded(CreateVideoArray(arrayWidth, arrayHeight));
  SafeArrayPtr output(CreateVideoArray(arrayWidth, arrayHeight));
  if (!decoded || !output) return E_OUTOFMEMORY;
  DibImage scaled;
  scaled.Attach(nullptr, arrayWidth, arrayHeight, 32);
  std::vector<BYTE> pixels;
  try {
    pixels.assign(static_cast<size_t>(scaled.imageSize), 0);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  reading.lastDecodedFrame = std::move(decoded);
  reading.lastOutputFrame = std::move(output);
  reading.lastDecodedEndTime = 0;
  reading.outputFrameHeld = false;
  reading.scaledImagePixels = std::move(pixels);
  reading.scaledImage = scaled;
  reading.scaledImage.bits = reading.scaledImagePixels.data();
  return S_OK;
}

namespace {

// A frame that could not be decoded is handed out as no frame, as at the end
// of the stream; only the diagnostic log tells the two apart.
void NoteNoFrame(HRESULT read, SourcePlace where = SourcePlace::current()) {
  if (!FAILED(read) || !diag::Enabled()) return;
  char text[64];
  std::snprintf(text, sizeof text, "cause 0x%08X, reported as no frame", static_cast<unsigned>(read));
  diag::Write(where.function_name(), text);
}

}  // namespace

const ArrayClock& WMVFile::Clock() {
  if (reading.clockFileRate != file.videoFrameRate || reading.clockArrayRate != arrayFrameRate ||
      reading.clock.GetRule() != reading.arrayClockRule) {
    reading.clock = ArrayClock(file.videoFrameRate, arrayFrameRate, reading.arrayClockRule);
    reading.clockFileRate = file.videoFrameRate;
    reading.clockArrayRate = arrayFrameRate;
  }
  return reading.clock;
}

bool WMVFile::VideoEnded() {
  // On screen, the last file frame is shown for every tick it lasts, also
  // after it has been read.
  if (reading.arrayClockRule == ArrayClock::Rule::OnScreen)
    return Clock().OnScreen(reading.outputFrameCount) >= file.videoFramesCount;
  return file.videoCurrentFrame >= file.videoFramesCount;
}

HRESULT WMVFile::SetVideoArrayClock(double frameRate, ArrayClock::Rule rule) {
  if (openState == Writing) return ReportError(ErrInvalidOperation);
  if (!(frameRate > 0.0) || !std::isfinite(frameRate)) return ReportError(ErrInvalidArgument);
  // Unchanged, the read goes on as it was (the object's rule depends on
  // every array frame before).
  if (frameRate == arrayFrameRate && rule == reading.arrayClockRule) return S_OK;
  arrayFrameRate = frameRate;
  if (openState == Reading) {
    reading.arrayClockRule = rule;
    // Go on from the file frame reached, as after a seek there.
    reading.outputFrameCount = ClampToLong(static_cast<std::uint64_t>(Clock().ArrayFrameAt(file.videoCurrentFrame)));
    reading.outputFrameHeld = false;
  }
  return S_OK;
}

double WMVFile::ShownTime() {
  if (!IsReading() || reading.shownFileFrame < 0) return -1;
  const ArrayClock& clock = Clock();
  return reading.arrayClockRule == ArrayClock::Rule::OnScreen ? clock.ArrayFrameTime(reading.outputFrameCount - 1)
                                                      : clock.FileFrameTime(reading.shownFileFrame);
}

HRESULT WMVFile::ReadVideo(SAFEARRAY** pVideo) {
  if (!pVideo) return E_POINTER;
  *pVideo = nullptr;
  SAFEARRAY* array = nullptr;
  if (IsReading() && file.hasVideo && !VideoEnded()) {
    array = CreateVideoArray(arrayWidth, arrayHeight);
    if (!array) return ReportError(ErrMemory);
    VARIANT_BOOL written = VARIANT_FALSE;
    NoteNoFrame(FillVideoArray(static_cast<BYTE*>(array->pvData), &written));
    if (!written) {
      SafeArrayDestroy(array);
      array = nullptr;
    }
  }
  if (!array && !(array = CreateEmptyByteArray())) return ReportError(ErrMemory);
  *pVideo = array;
  return S_OK;
}

HRESULT WMVFile::ReadVideoFast(BYTE* pVideo, VARIANT_BOOL* Result) {
  if (!Result) return E_POINTER;
  *Result = VARIANT_FALSE;
  if (!IsReading() || !file.hasVideo || VideoEnded()) return S_OK;
  // pVideo is the address of the client's array descriptor; it must be a live
  // byte array large enough for one frame, or nothing is written.
  const auto* array = reinterpret_cast<const SAFEARRAY*>(pVideo);
  if (!SafeArrayIsValid(array) || array->vt != VT_UI1 ||
      SafeArrayDataBytes(array) < ArrayBytes(arrayWidth, arrayHeight))
    return ReportError(ErrInvalidArgument);
  NoteNoFrame(FillVideoArray(static_cast<BYTE*>(array->pvData), Result));
  return S_OK;
}

HRESULT WMVFile::FillVideoArray(BYTE* array, VARIANT_BOOL* result) {
  const ArrayClock& clock = Clock();
  const size_t bytes = ArrayBytes(arrayWidth, arrayHeight);
  auto* lastOutput = static_cast<BYTE*>(reading.lastOutputFrame->pvData);
  // Only an array faster than the file hands out a frame again.
  const bool faster = clock.ArrayFaster();
  HRESULT read = S_OK;
  bool written = false;
  if (reading.arrayClockRule == ArrayClock::Rule::OnScreen) {
    const std::int64_t shown = clock.OnScreen(reading.outputFrameCount);
    if (shown < file.videoCurrentFrame && reading.outputFrameHeld) {
      std::memcpy(array, lastOutput, bytes);
      written = true;
    } else {
      // The frames before it are passed over: the next sample read is the
      // one on screen at its start.
      if (shown > file.videoCurrentFrame) file.videoCurrentFrame = ClampToLong(static_cast<std::uint64_t>(shown));
      written = (read = ReadNextFrame(array)) == S_OK;
      if (!written) return read;
      if (faster) std::memcpy(lastOutput, array, bytes);
      reading.outputFrameHeld = faster;
      reading.shownFileFrame = shown;
    }
  } else {
    const ArrayClock::Step step =
        clock.ObjectStep(file.videoCurrentFrame, reading.outputFrameCount, reading.outputFrameHeld,
                         file.videoFramesCount);
    const bool walk = !faster && !clock.SameRate() && reading.outputFrameCount != 0;
    if (step.repeat) {
      std::memcpy(array, lastOutput, bytes);
      written = true;
    } else if (!walk) {
      // One file frame: the next one, or the first at this position.
      written = (read = ReadNextFrame(array)) == S_OK;
      if (faster) std::memcpy(lastOutput, array, bytes);
      reading.outputFrameHeld = faster;
      if (written) reading.shownFileFrame = step.shown;
    } else {
      // A slower array: file frames read, skipping one after each, up to
      // the one handed out.
      for (;;) {
        written = (read = ReadNextFrame(array)) == S_OK;
        if (!written) return read;
        if (file.videoCurrentFrame > step.shown) break;
        ++file.videoCurrentFrame;
      }
      file.videoCurrentFrame = ClampToLong(static_cast<std::uint64_t>(step.next));
      reading.shownFileFrame = step.shown;
    }
  }
  // Held at the end of its range, where positioning clamps it too: a seek
  // far into a long file with a much faster array can land there.
  if (reading.outputFrameCount < kLongMax) ++reading.outputFrameCount;
  file.videoCurrentTime = clock.ArrayFrameStartMs(reading.outputFrameCount);
  *result = written ? VARIANT_TRUE : VARIANT_FALSE;
  return read;
}

HRESULT WMVFile::ReadNextFrame(BYTE* array) {
  const ArrayClock& clock = Clock();
  const size_t bytes = ArrayBytes(arrayWidth, arrayHeight);
  file.videoCurrentTime = clock.FileFrameStartMs(file.videoCurrentFrame);

  // The sample behind the last frame still covers this frame's start. Stored
  // sample times are rounded to whole milliseconds and both ends here are
  // truncated, so a sample that merely touches the start can appear to
  // reach 1 ms past it; only a longer overlap counts, or a 30 fps file would
  // show frames twice and lose the ones after them.
  const LONG slack = FrameTimeSlackMs(clock.FileRate());
  if (static_cast<LONGLONG>(file.videoCurrentTime) + slack < reading.lastDecodedEndTime) {
    std::memcpy(array, reading.lastDecodedFrame->pvData, bytes);
    ++file.videoCurrentFrame;
    file.videoCurrentTime = clock.FileFrameStartMs(file.videoCurrentFrame);
    return S_OK;
  }

  ComPtr<INSSBuffer> sample;
  std::uint64_t end = 0;
  for (;;) {
    QWORD time = 0, duration = 0;
    DWORD flags = 0, output = 0;
    WORD stream = 0;
    if (HRESULT hr = videoReader->GetNextSample(reading.videoStreamNumber, sample.Put(), &time, &duration, &flags,
                                                &output, &stream);
        FAILED(hr))
      return hr == NS_E_NO_MORE_SAMPLES ? S_FALSE : hr;
    if (!sample) return E_UNEXPECTED;
    if (!indexed && stream != reading.videoStreamNumber) continue;
    end = (time + duration) / 10000;
    // Samples that end before this frame starts (within the same slack) are passed over.
    if (end > static_cast<std::uint64_t>(file.videoCurrentTime < 0 ? 0 : file.videoCurrentTime) +
                  static_cast<std::uint64_t>(slack))
      break;
  }

  // The array's gapless rows as a 32-bit image (any width), so that the last
  // step writes straight into it.
  DibImage direct;
  direct.Attach(array, arrayWidth, arrayHeight, 32);
  direct.stride = 4 * arrayWidth;
  direct.rowPadding = 0;
  direct.imageSize = direct.stride * arrayHeight;
  const bool sameSize = arrayWidth == reading.fullImage.width && arrayHeight == reading.fullImage.height;
  // Where the runtime writes the picture in 32 bits itself, it is converted
  // once, into the array or the full-size image, with the bytes the 24-bit
  // buffer and Blit would give.
  if (ComPtr<IWMPictureSample> picture = sample.As<IWMPictureSample>()) {
    DibImage& target = sameSize ? direct : reading.fullImage;
    if (HRESULT hr = picture->WritePicture32(target.bits, target.stride, target.width, target.height); FAILED(hr))
      return hr;
  } else {
    BYTE* pixels = nullptr;
    DWORD length = 0;
    if (HRESULT hr = sample->GetBufferAndLength(&pixels, &length); FAILED(hr)) return hr;
    // A sample shorter than the frame it claims to be is not read past its end.
    if (!pixels || length < static_cast<DWORD>(reading.decodedImage.imageSize)) return NS_E_INVALID_DATA;
    reading.decodedImage.bits = pixels;
    (sameSize ? direct : reading.fullImage).Blit(0, 0, reading.decodedImage, 0, 0, -1, -1);
  }
  if (!sameSize) {
    if (ResizingMode == 1)
      direct.StretchBilinear(0, 0, arrayWidth, arrayHeight, reading.fullImage, 0.0, 0.0, reading.fullImage.width,
                             reading.fullImage.height);
    else
      direct.StretchNearest(0, 0, arrayWidth, arrayHeight, reading.fullImage, 0.0, 0.0, reading.fullImage.width,
                            reading.fullImage.height);
  }
  reading.decodedImage.bits = nullptr;
  sample.Reset();

  reading.lastDecodedEndTime = ClampToLong(end);
  ++file.videoCurrentFrame;
  file.videoCurrentTime = clock.FileFrameStartMs(file.videoCurrentFrame);
  // The stored copy is only read while this sample still covers a later
  // frame's start (the repeat at the top of this function); most samples
  // cover one frame and need none.
  if (static_cast<LONGLONG>(file.videoCurrentTime) + slack < reading.lastDecodedEndTime)
    std::memcpy(reading.lastDecodedFrame->pvData, array, bytes);
  return S_OK;
}

}  // namespace kolvat
