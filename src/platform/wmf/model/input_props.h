#pragma once
// The properties of one writer input (IWMInputMediaProps): a major type, a
// connection name and a media type the caller may replace before handing
// the object back with SetInputProps.
#include <string>

#include "platform/wmf/media_props.h"
#include "platform/wmf/media_type_builders.h"

namespace kolvat::ffmpeg {

ComPtr<IWMInputMediaProps> CreateInputProps(const GUID& majorType, std::u16string connectionName,
                                            const MediaTypeBuffer& type);

}  // namespace kolvat::ffmpeg
