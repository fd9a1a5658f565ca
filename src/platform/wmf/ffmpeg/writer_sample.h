#pragma once
// Sample buffers the writer hands out from AllocateSample.
#include "platform/wmf/sample_buffer.h"

namespace kolvat::ffmpeg {

HRESULT CreateWriterSample(DWORD maxLength, INSSBuffer** sample);

}  // namespace kolvat::ffmpeg
