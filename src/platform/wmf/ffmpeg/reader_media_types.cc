/*
 * Builds the RGB24 and PCM types the reader offers, chooses a frame duration from what header and
 * demuxer say, and checks the types a client asks for instead. Durations are in 100 ns units, with
 * 0 for unknown. DeclaredFrameDuration may return 0, while FallbackFrameDuration ends in a
 * constant.
 */
#include "platform/wmf/ffmpeg/reader_media_types.h"

#include <cmath>
#include <cstdlib>

#include "platform/wmf/media_type_builders.h"

namespace kolvat::ffmpeg {

namespace {
LONGLONG FromRate(AVRational r) {
  if (r.num <= 0 || r.den <= 0) return 0;
  const double fps = av_q2d(r);
  // Rates outside 0.01 to 1000 frames per second count as unknown. A rate of 30000/1001 passes and
  // gives 333667.
  if (fps < 0.01 || fps > 1000) return 0;
  return std::llround(1e7 / fps);
}
}  // namespace

MediaTypeBuffer VideoOutputType(int width, int height, LONGLONG timePerFrame) {
  VIDEOINFOHEADER vih = Rgb24VideoInfo(width, height, timePerFrame);
  if (timePerFrame > 0) {
    const double bits = static_cast<double>(vih.bmiHeader.biSizeImage) * 8 * 1e7 / static_cast<double>(timePerFrame);
    // Pictures of 230400 bytes at 400000 units each (25 per second) give 46080000 bits per second.
    // From 4e9 on, close to the limit of the 32-bit field, the rate is set to 0.
    vih.dwBitRate = bits < 4e9 ? static_cast<DWORD>(bits) : 0;
  }
  return Rgb24VideoType(vih);
}

MediaTypeBuffer AudioOutputType(int rate, int channels) {
  return PcmAudioType(Pcm16Format(static_cast<DWORD>(rate), static_cast<WORD>(channels)));
}

LONGLONG DeclaredFrameDuration(const AVStream* stream, LONGLONG headerTimePerFrame) {
  const LONGLONG probed = FromRate(stream->avg_frame_rate);
  // Some headers declare nonsense (a few hundred nanoseconds), or a rate
  // the packets do not keep (30 frames per second declared, 15 stored);
  // the rate the demuxer measured on the packets then wins.
  if (headerTimePerFrame < 10000) return probed;
  // A header more than 5% away from the measured duration loses: 333333 against 666667 yields
  // 666667, while 333333 against 333667 stands.
  if (probed && std::llabs(probed - headerTimePerFrame) * 20 > probed) return probed;
  return headerTimePerFrame;
}

LONGLONG FallbackFrameDuration(const AVStream* stream) {
  if (LONGLONG d = FromRate(stream->avg_frame_rate)) return d;
  if (LONGLONG d = FromRate(stream->r_frame_rate)) return d;
  return 333333;  // 30 frames per second
}

bool AcceptableOutputType(const MediaTypeBuffer& current, const MediaTypeBuffer& wanted) {
  const WM_MEDIA_TYPE* a = current.Get();
  const WM_MEDIA_TYPE* b = wanted.Get();
  if (!a || !b || !(a->majortype == b->majortype) || !(a->subtype == b->subtype) || !(a->formattype == b->formattype))
    return false;
  if (const auto* vih = wanted.FormatAs<VIDEOINFOHEADER>()) {
    const auto& bi = vih->bmiHeader;
    // The height may be negative, but not 0.
    return bi.biBitCount == 24 && bi.biWidth > 0 && bi.biWidth <= 16384 && bi.biHeight != 0 &&
           std::abs(bi.biHeight) <= 16384 && vih->AvgTimePerFrame >= 0;
  }
  if (const auto* wf = wanted.FormatAs<WAVEFORMATEX>()) {
    return wf->wFormatTag == WAVE_FORMAT_PCM && wf->wBitsPerSample == 16 && wf->nChannels >= 1 &&
           wf->nChannels <= 8 && wf->nSamplesPerSec >= 1000 && wf->nSamplesPerSec <= 384000;
  }
  return false;
}

DWORD MaxSampleSize(const MediaTypeBuffer& type) {
  if (const auto* vih = type.FormatAs<VIDEOINFOHEADER>())
    return Rgb24Stride(vih->bmiHeader.biWidth) * static_cast<DWORD>(std::abs(vih->bmiHeader.biHeight));
  // Room for 16384 sample frames: 65536 bytes for 16-bit stereo.
  if (const auto* wf = type.FormatAs<WAVEFORMATEX>()) return static_cast<DWORD>(wf->nBlockAlign) * 16384;
  return 0;
}

}  // namespace kolvat::ffmpeg
