#pragma once
// What a profile text says about its streams, read out of the profile XML
// without asking the runtime: the few attributes the profile manager and the
// media file's profile catalogue show to their clients. It lives below both
// classes, which may not include each other.
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/types.h"
#include "platform/xml/xml_document.h"

namespace kolvat {

// The values a profile text gives for its streams.
struct ProfileValues {
  bool hasAudio = false;
  bool hasVideo = false;
  double videoFrameRate = 0.0;
  LONG videoWidth = 0;
  LONG videoHeight = 0;
  LONG videoBitrate = 0;
  LONG videoSecPerKey = 0;
  LONG audioFrequency = 0;
  LONG audioChannels = 0;
  LONG audioBitrate = 0;
};

struct ProfileSummary : ProfileValues {
  std::u16string text;  // the profile element as the XML service renders it
};

// Reads an attribute by the "%d" rule: blanks skipped, an optional sign, then
// decimal digits up to the first other character. nullopt when the attribute
// is missing or does not begin with a number. Values beyond 64 bits saturate.
std::optional<LONGLONG> ScanProfileNumber(const XmlElement& element, std::u16string_view attribute);

// The same, stored into a 32-bit field when there is a number that fits it
// and [lowest, highest], the range of the profile's own field; false for one
// that does not (the field is then left alone).
bool ReadProfileNumber(const XmlElement& element, std::u16string_view attribute, LONG* field,
                       LONGLONG lowest = -2147483648LL, LONGLONG highest = 2147483647LL);

// Reads one "profile" element. Streams are told apart by "inputname", exactly
// "Audio" or "Video"; a later stream of the same name replaces an earlier
// one's values. The media file's catalogue does not keep the key-frame
// distance and reads without "videomediaprops".
// `outOfRange`, when given, receives the name of the first attribute whose
// number does not fit its field (empty when all fit): such a profile is to be
// refused, not shown with a value cut to fit.
ProfileSummary ReadProfileSummary(const XmlElement& profile, bool readVideoMediaProps = true,
                                  std::u16string* outOfRange = nullptr);

}  // namespace kolvat
