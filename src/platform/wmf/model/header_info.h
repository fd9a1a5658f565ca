#pragma once
// The reader's IWMHeaderInfo: a fixed list of attributes gathered at open.
#include <vector>

#include "platform/wmf/asf/asf_probe.h"
#include "platform/wmf/reader.h"

namespace kolvat::ffmpeg {

ComPtr<IWMHeaderInfo> CreateHeaderInfo(std::vector<asf::AsfAttribute> attributes);

// Attribute value helpers.
asf::AsfAttribute QwordAttribute(const char16_t* name, QWORD value);
asf::AsfAttribute DwordAttribute(const char16_t* name, DWORD value);
asf::AsfAttribute BoolAttribute(const char16_t* name, bool value);

}  // namespace kolvat::ffmpeg
