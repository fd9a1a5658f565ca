#pragma once
// Constructors of the FFmpeg implementations, one per object kind.
#include "platform/wmf/reader.h"
#include "platform/wmf/writer.h"

namespace kolvat::ffmpeg {

HRESULT CreateSyncReader(IWMSyncReader** reader);
HRESULT CreateWriter(IWMWriter** writer);
HRESULT CreateProfileManager(IWMProfileManager** manager);

}  // namespace kolvat::ffmpeg
