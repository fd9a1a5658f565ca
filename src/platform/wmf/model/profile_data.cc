// Equality of profile data: what "the same profile" means after a round trip.
#include "platform/wmf/model/profile_objects.h"

namespace kolvat::ffmpeg {

// Media types go through SameMediaType, since each record's pbFormat points into its own buffer
// and differs even between equal copies.
bool operator==(const StreamData& a, const StreamData& b) {
  return a.type == b.type && a.number == b.number && a.name == b.name && a.connection == b.connection &&
         a.bitrate == b.bitrate && a.bufferWindow == b.bufferWindow && SameMediaType(a.mediaType, b.mediaType) &&
         a.maxKeyFrameSpacing == b.maxKeyFrameSpacing && a.quality == b.quality && a.language == b.language &&
         a.reliableTransport == b.reliableTransport && a.decoderComplexity == b.decoderComplexity &&
         a.vault == b.vault;
}

// Stream order counts: vectors compare element by element, so streams 1, 2 and streams 2, 1 make
// unequal profiles.
bool operator==(const ProfileData& a, const ProfileData& b) {
  return a.version == b.version && a.name == b.name && a.description == b.description && a.streams == b.streams;
}

}  // namespace kolvat::ffmpeg
