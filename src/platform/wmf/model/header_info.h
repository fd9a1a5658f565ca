#pragma once
// The reader's IWMHeaderInfo: a fixed list of attributes gathered at open.
#include <vector>

#include "platform/wmf/asf/asf_probe.h"
#include "platform/wmf/reader.h"

namespace kolvat::ffmpeg {

ComPtr<IWMHeaderInfo> CreateHeaderInfo(std::vector<AsfAttribute> attributes);

// Attribute value helpers.
AsfAttribute QwordAttribute(const char16_t* name, QWORD value);
AsfAttribute DwordAttribute(const char16_t* name, DWORD value);
AsfAttribute BoolAttribute(const char16_t* name, bool value);

}  // namespace kolvat::ffmpeg
