// Placeholder until the libswresample converter lands.
#include "platform/audio/audio_format_converter.h"

namespace kolvat {
HRESULT CreateAudioFormatConverter(IAudioFormatConverter** converter) {
  if (converter) *converter = nullptr;
  return E_NOTIMPL;
}
}  // namespace kolvat
