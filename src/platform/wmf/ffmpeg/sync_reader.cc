// Placeholder until the FFmpeg reader lands.
#include "platform/wmf/ffmpeg/factories.h"

namespace kolvat::ffmpeg {
HRESULT CreateSyncReader(IWMSyncReader** reader) {
  if (reader) *reader = nullptr;
  return E_NOTIMPL;
}
}  // namespace kolvat::ffmpeg
