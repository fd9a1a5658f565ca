#pragma once
// The codecs the FFmpeg runtime can encode into ASF, with their formats.
#include <string>
#include <vector>

#include "platform/wmf/model/profile_objects.h"

namespace kolvat::ffmpeg {

struct CodecFormat {
  MediaTypeBuffer mediaType;
  DWORD bitrate = 0;  // bits per second
  std::u16string description;
};

struct Codec {
  std::u16string name;
  bool hasVbr = false;  // none of FFmpeg's ASF encoders offers VBR
  std::vector<CodecFormat> formats;
};

// The codecs of a major type (audio or video), built once; empty for others.
const std::vector<Codec>& CatalogueCodecs(const GUID& majorType);

// The name of the catalogue's video codec that writes `subtype`; empty when
// none does.
std::u16string CatalogueVideoCodecName(const GUID& subtype);

}  // namespace kolvat::ffmpeg
