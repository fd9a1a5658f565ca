// The uncompressed formats writer inputs take, and how their samples are laid out.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/wmf/ffmpeg/writer_plan.h"
#include "platform/wmf/media_type_builders.h"

namespace kolvat::ffmpeg {
namespace {

// At these limits an RGB32 picture takes 16384 * 4 * 16384 bytes, or 1 GiB, so its size still fits
// in 32 bits.
constexpr int kMaxInputSide = 16384;
constexpr int kMaxInputChannels = 8;
constexpr DWORD kMaxInputRate = 384000;

// Rounds up to a multiple of 4: 15 becomes 16, and 16 stays 16.
std::size_t PaddedRow(std::size_t bytes) { return (bytes + 3) & ~std::size_t{3}; }

}  // namespace

// Accepts uncompressed RGB24 or RGB32 only. The result is built in a local and copied out at the
// end, so a refused type leaves *format untouched.
HRESULT ParseVideoInput(const WM_MEDIA_TYPE& type, VideoInputFormat* format) {
  if (type.majortype != WMMEDIATYPE_Video || type.formattype != WMFORMAT_VideoInfo || !type.pbFormat ||
      type.cbFormat < sizeof(VIDEOINFOHEADER))
    return NS_E_INVALID_INPUT_FORMAT;
  VIDEOINFOHEADER vih;
  // The format block is a plain byte pointer with no promise of alignment, so it is copied rather
  // than cast.
  std::memcpy(&vih, type.pbFormat, sizeof vih);
  const BITMAPINFOHEADER& bmi = vih.bmiHeader;
  int bytesPerPixel = 0;
  // Subtype and bit count must agree; a mismatch leaves bytesPerPixel at 0 and is refused below.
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
  // In a BITMAPINFOHEADER a positive height means the bottom row comes first in memory.
  f.bottomUp = bmi.biHeight > 0;
  const std::size_t row = std::size_t(f.width) * bytesPerPixel;
  // Rows are packed when the announced image size says so, else padded to 4
  // bytes as in bitmaps.
  std::size_t announced = bmi.biSizeImage ? bmi.biSizeImage : type.lSampleSize;
  // A 5x2 RGB24 picture has rows of 15 bytes. An announced size of 30 means packed rows; any other
  // value gives a stride of 16.
  f.stride = announced == row * f.height ? row : PaddedRow(row);
  // The last row needs no padding, so the 5x2 picture with stride 16 is complete at 16 + 15 = 31
  // bytes.
  f.minBytes = f.stride * (f.height - 1) + row;
  f.frameDuration = std::max<LONGLONG>(vih.AvgTimePerFrame, 0);
  *format = f;
  return S_OK;
}

HRESULT ParseAudioInput(const WM_MEDIA_TYPE& type, AudioInputFormat* format) {
  if (type.majortype != WMMEDIATYPE_Audio || type.formattype != WMFORMAT_WaveFormatEx || !type.pbFormat ||
      type.cbFormat < sizeof(WAVEFORMATEX))
    return NS_E_INVALID_INPUT_FORMAT;
  WAVEFORMATEX wfx;
  std::memcpy(&wfx, type.pbFormat, sizeof wfx);
  // Tag, subtype and sample width must all say 16-bit PCM, since AudioEncoder::Open sets up its
  // resampler for signed 16-bit input.
  if (type.subtype != WMMEDIASUBTYPE_PCM || wfx.wFormatTag != WAVE_FORMAT_PCM || wfx.wBitsPerSample != 16 ||
      wfx.nChannels < 1 || wfx.nChannels > kMaxInputChannels || wfx.nSamplesPerSec < 1000 ||
      wfx.nSamplesPerSec > kMaxInputRate)
    return NS_E_INVALID_INPUT_FORMAT;
  format->sampleRate = static_cast<int>(wfx.nSamplesPerSec);
  format->channels = wfx.nChannels;
  // Derived from the channel count rather than read from nBlockAlign, so it is at least 2 and
  // Encode can divide by it.
  format->blockAlign = 2 * wfx.nChannels;
  return S_OK;
}

MediaTypeBuffer DefaultVideoInputType(const VideoPlan& plan) {
  VIDEOINFOHEADER vih = Rgb24VideoInfo(plan.width, plan.height, plan.frameDuration);
  // Bits per frame times frames per second, worked out in double and capped at the DWORD maximum.
  // An image of 6220800 bytes every 100000 units would need 4976640000 bits per second, which is
  // over the cap.
  vih.dwBitRate = static_cast<DWORD>(std::min<double>(
      double(vih.bmiHeader.biSizeImage) * 8 * 1e7 / double(plan.frameDuration), 4294967295.0));
  return Rgb24VideoType(vih);
}

MediaTypeBuffer DefaultAudioInputType(const AudioPlan& plan) {
  return PcmAudioType(Pcm16Format(static_cast<DWORD>(plan.sampleRate), static_cast<WORD>(plan.channels)));
}

}  // namespace kolvat::ffmpeg
