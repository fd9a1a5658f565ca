// Placeholder until the profile manager lands.
#include "platform/wmf/ffmpeg/factories.h"

namespace kolvat::ffmpeg {
HRESULT CreateProfileManager(IWMProfileManager** manager) {
  if (manager) *manager = nullptr;
  return E_NOTIMPL;
}
}  // namespace kolvat::ffmpeg
