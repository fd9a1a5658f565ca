#pragma once
// Constructors of the FFmpeg implementations, one per object kind.
#include "platform/wmf/reader.h"
#include "platform/wmf/writer.h"

namespace kolvat::ffmpeg {

[[nodiscard]] HRESULT CreateSyncReader(IWMSyncReader** reader);
[[nodiscard]] HRESULT CreateWriter(IWMWriter** writer);
[[nodiscard]] HRESULT CreateProfileManager(IWMProfileManager** manager);

}  // namespace kolvat::ffmpeg
