// Placeholder until the FFmpeg writer lands.
#include "platform/wmf/ffmpeg/factories.h"

namespace kolvat::ffmpeg {
HRESULT CreateWriter(IWMWriter** writer) {
  if (writer) *writer = nullptr;
  return E_NOTIMPL;
}
}  // namespace kolvat::ffmpeg
