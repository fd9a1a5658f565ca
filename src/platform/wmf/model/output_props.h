#pragma once
// IWMOutputMediaProps of a reader output: a media type that the client can
// read and change (SetMediaType copies), handed back through SetOutputProps.
#include "platform/wmf/media_props.h"

namespace kolvat::ffmpeg {

ComPtr<IWMOutputMediaProps> CreateOutputProps(const MediaTypeBuffer& type);

}  // namespace kolvat::ffmpeg
