// The uncompressed formats writer inputs take, and how their samples are laid out.
#include <algorithm>
#include <cstdlib>

#include "platform/wmf/ffmpeg/writer_plan.h"

namespace kolvat::ffmpeg {
namespace {

constexpr int kMaxInputSide = 16384;
constexpr int kMaxInputChannels = 8;
constexpr DWORD kMaxInputRate = 384000;

std::size_t PaddedRow(std::size_t bytes) { return (bytes + 3) & ~std::size_t{3}; }

}  // namespace

HRESULT ParseVideoInput(const WM_MEDIA_TYPE& type, VideoInputFormat* format) {
  if (type.majortype != WMMEDIATYPE_Video || type.formattype != WMFORMAT_VideoInfo || !type.pbFormat ||
      type.cbFormat < sizeof(VIDEOINFOHEADER))
    return NS_E_INVALID_INPUT_FORMAT;
  VIDEOINFOHEADER vih;
  std::memcpy(&vih, type.pbFormat, sizeof vih);
  const BITMAPINFOHEADER& bmi = vih.bmiHeader;
  int bytesPerPixel = 0;
  if (type.subtype == WMMEDIASUBTYPE_RGB24 && bmi.biBitCount == 24) bytesPerPixel = 3;
  if (type.subtype == WMMEDIASUBTYPE_RGB32 && bmi.biBitCount == 32) bytesPerPixel = 4;
  if (bytesPerPixel == 0 || bmi.biCompression != BI_RGB) return NS_E_INVALID_INPUT_FORMAT;
  // biHeight is INT32_MIN-safe: compare before negating.
  if (bmi.biWidth <= 0 || bmi.biWidth > kMaxInputSide || bmi.biHeight == 0 || bmi.biHeight > kMaxInputSide ||
      bmi.biHeight < -kMaxInputSide)
    return NS_E_INVALID_INPUT_FORMAT;

  VideoInputFormat f;
  f.width = bmi.biWidth;
  f.height = std::abs(bmi.biHeight);
  f.bytesPerPixel = bytesPerPixel;
  f.bottomUp = bmi.biHeight > 0;
  const std::size_t row = std::size_t(f.width) * bytesPerPixel;
  // Rows are packed when the announced image size says so, else padded to 4
  // bytes as in bitmaps.
  std::size_t announced = bmi.biSizeImage ? bmi.biSizeImage : type.lSampleSize;
  f.stride = announced == row * f.height ? row : PaddedRow(row);
  f.minBytes = f.stride * (f.height - 1) + row;
  *format = f;
  return S_OK;
}

HRESULT ParseAudioInput(const WM_MEDIA_TYPE& type, AudioInputFormat* format) {
  if (type.majortype != WMMEDIATYPE_Audio || type.formattype != WMFORMAT_WaveFormatEx || !type.pbFormat ||
      type.cbFormat < sizeof(WAVEFORMATEX))
    return NS_E_INVALID_INPUT_FORMAT;
  WAVEFORMATEX wfx;
  std::memcpy(&wfx, type.pbFormat, sizeof wfx);
  if (type.subtype != WMMEDIASUBTYPE_PCM || wfx.wFormatTag != WAVE_FORMAT_PCM || wfx.wBitsPerSample != 16 ||
      wfx.nChannels < 1 || wfx.nChannels > kMaxInputChannels || wfx.nSamplesPerSec < 1000 ||
      wfx.nSamplesPerSec > kMaxInputRate)
    return NS_E_INVALID_INPUT_FORMAT;
  format->sampleRate = static_cast<int>(wfx.nSamplesPerSec);
  format->channels = wfx.nChannels;
  format->blockAlign = 2 * wfx.nChannels;
  return S_OK;
}

MediaTypeBuffer DefaultVideoInputType(const VideoPlan& plan) {
  VIDEOINFOHEADER vih;
  vih.rcSource = {0, 0, plan.width, plan.height};
  vih.rcTarget = vih.rcSource;
  vih.AvgTimePerFrame = plan.frameDuration;
  BITMAPINFOHEADER& bmi = vih.bmiHeader;
  bmi.biSize = sizeof(BITMAPINFOHEADER);
  bmi.biWidth = plan.width;
  bmi.biHeight = plan.height;
  bmi.biPlanes = 1;
  bmi.biBitCount = 24;
  bmi.biCompression = BI_RGB;
  bmi.biSizeImage = static_cast<DWORD>(PaddedRow(std::size_t(plan.width) * 3) * plan.height);
  vih.dwBitRate = static_cast<DWORD>(std::min<double>(
      double(bmi.biSizeImage) * 8 * 1e7 / double(plan.frameDuration), 4294967295.0));

  WM_MEDIA_TYPE mt;
  mt.majortype = WMMEDIATYPE_Video;
  mt.subtype = WMMEDIASUBTYPE_RGB24;
  mt.bFixedSizeSamples = TRUE;
  mt.lSampleSize = bmi.biSizeImage;
  mt.formattype = WMFORMAT_VideoInfo;
  mt.cbFormat = sizeof vih;
  mt.pbFormat = reinterpret_cast<BYTE*>(&vih);
  return MediaTypeBuffer(mt);
}

MediaTypeBuffer DefaultAudioInputType(const AudioPlan& plan) {
  WAVEFORMATEX wfx;
  wfx.wFormatTag = WAVE_FORMAT_PCM;
  wfx.nChannels = static_cast<WORD>(plan.channels);
  wfx.nSamplesPerSec = static_cast<DWORD>(plan.sampleRate);
  wfx.nBlockAlign = static_cast<WORD>(2 * plan.channels);
  wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * wfx.nBlockAlign;
  wfx.wBitsPerSample = 16;

  WM_MEDIA_TYPE mt;
  mt.majortype = WMMEDIATYPE_Audio;
  mt.subtype = WMMEDIASUBTYPE_PCM;
  mt.bFixedSizeSamples = TRUE;
  mt.lSampleSize = wfx.nBlockAlign;
  mt.formattype = WMFORMAT_WaveFormatEx;
  mt.cbFormat = sizeof wfx;
  mt.pbFormat = reinterpret_cast<BYTE*>(&wfx);
  return MediaTypeBuffer(mt);
}

}  // namespace kolvat::ffmpeg
