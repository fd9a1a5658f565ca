/*
 * Builds uncompressed video and audio media types in two steps, a format block first and then a
 * record pointing at it, and copies out the type a properties object holds. Each path ends in a
 * MediaTypeBuffer, which copies the format bytes and points pbFormat into its own storage. The
 * functions share no state.
 */
#include "platform/wmf/media_type_builders.h"

#include <cstddef>
#include <vector>

namespace kolvat {

// Adding 3 and clearing the low two bits rounds up to a multiple of 4: width 5 gives 15 + 3 = 18,
// then 16; width 4 stays at 12.
DWORD Rgb24Stride(LONG width) { return (static_cast<DWORD>(width) * 3 + 3) & ~DWORD{3}; }

VIDEOINFOHEADER Rgb24VideoInfo(LONG width, LONG height, LONGLONG timePerFrame) {
  VIDEOINFOHEADER vih;
  vih.rcSource = {0, 0, width, height};
  vih.rcTarget = vih.rcSource;
  vih.AvgTimePerFrame = timePerFrame;
  BITMAPINFOHEADER& bmi = vih.bmiHeader;
  bmi.biSize = sizeof(BITMAPINFOHEADER);
  bmi.biWidth = width;
  bmi.biHeight = height;  // positive: rows bottom-up
  bmi.biPlanes = 1;
  bmi.biBitCount = 24;
  bmi.biCompression = BI_RGB;
  bmi.biSizeImage = Rgb24Stride(width) * static_cast<DWORD>(height);
  return vih;
}

MediaTypeBuffer Rgb24VideoType(const VIDEOINFOHEADER& format) {
  VIDEOINFOHEADER block = format;
  WM_MEDIA_TYPE mt;
  mt.majortype = WMMEDIATYPE_Video;
  mt.subtype = WMMEDIASUBTYPE_RGB24;
  mt.bFixedSizeSamples = TRUE;
  mt.bTemporalCompression = FALSE;
  mt.lSampleSize = block.bmiHeader.biSizeImage;
  mt.formattype = WMFORMAT_VideoInfo;
  mt.cbFormat = sizeof block;
  // Points at a local, which is enough because MediaTypeBuffer copies the bytes before the
  // function returns.
  mt.pbFormat = reinterpret_cast<BYTE*>(&block);
  return MediaTypeBuffer(mt);
}

WAVEFORMATEX Pcm16Format(DWORD samplesPerSec, WORD channels) {
  WAVEFORMATEX wfx;
  wfx.wFormatTag = WAVE_FORMAT_PCM;
  wfx.nChannels = channels;
  wfx.nSamplesPerSec = samplesPerSec;
  wfx.wBitsPerSample = 16;
  // Two bytes a sample: stereo makes blocks of 4, and 48000 samples a second then make 192000
  // bytes a second.
  wfx.nBlockAlign = static_cast<WORD>(2 * channels);
  wfx.nAvgBytesPerSec = samplesPerSec * wfx.nBlockAlign;
  return wfx;
}

MediaTypeBuffer PcmAudioType(const WAVEFORMATEX& format) {
  WAVEFORMATEX block = format;
  WM_MEDIA_TYPE mt;
  mt.majortype = WMMEDIATYPE_Audio;
  mt.subtype = WMMEDIASUBTYPE_PCM;
  mt.bFixedSizeSamples = TRUE;
  mt.bTemporalCompression = FALSE;
  mt.lSampleSize = block.nBlockAlign;
  mt.formattype = WMFORMAT_WaveFormatEx;
  mt.cbFormat = sizeof block;
  mt.pbFormat = reinterpret_cast<BYTE*>(&block);
  return MediaTypeBuffer(mt);
}

HRESULT CopyMediaType(IWMMediaProps* props, MediaTypeBuffer* type) {
  if (!props || !type) return E_POINTER;
  DWORD size = 0;
  if (HRESULT hr = props->GetMediaType(nullptr, &size); FAILED(hr)) return hr;
  if (size < sizeof(WM_MEDIA_TYPE) || size > kMaxMediaTypeSize) return NS_E_INVALID_DATA;
  // Allocated in max_align_t units, rounded up, so the record at the front is aligned; with
  // 16-byte units a size of 90 takes 6 of them.
  std::vector<std::max_align_t> block((size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
  auto* mt = reinterpret_cast<WM_MEDIA_TYPE*>(block.data());
  DWORD filled = size;
  if (HRESULT hr = props->GetMediaType(mt, &filled); FAILED(hr)) return hr;
  // The format block follows the record in the one block; one claiming more
  // than was handed over would be read past the buffer's end.
  if (mt->cbFormat > size - sizeof(WM_MEDIA_TYPE)) return NS_E_INVALID_DATA;
  // The pointer is rebuilt from the layout, so Assign reads the format from this block whatever
  // the call left there.
  mt->pbFormat = mt->cbFormat ? reinterpret_cast<BYTE*>(mt) + sizeof(WM_MEDIA_TYPE) : nullptr;
  type->Assign(*mt);
  return S_OK;
}

}  // namespace kolvat
