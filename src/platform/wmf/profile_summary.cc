/*
 * Turns one profile element into a flat summary by walking its streamconfig elements and copying
 * selected attributes into fields that start at zero. Numbers take one of two paths: most go
 * through a range check that leaves the field alone and reports the attribute, while key-frame
 * spacing and frame time are clamped to 32 bits and never reported. The summary is returned filled
 * in even when a number was refused, so a caller that cares must pass outOfRange and test it.
 */
#include "platform/wmf/profile_summary.h"

#include <algorithm>
#include <limits>

#include "platform/xml/xml_number.h"

namespace kolvat {

namespace {

constexpr LONGLONG kHundredNsPerSecond = 10'000'000;

// Clamps instead of casting directly, which would wrap: 4294967297 would become 1.
LONG Saturate32(LONGLONG v) {
  if (v > std::numeric_limits<LONG>::max()) return std::numeric_limits<LONG>::max();
  if (v < std::numeric_limits<LONG>::min()) return std::numeric_limits<LONG>::min();
  return static_cast<LONG>(v);
}

}  // namespace

std::optional<LONGLONG> ScanProfileNumber(const XmlElement& element, std::u16string_view attribute) {
  std::optional<std::u16string> text = element.GetAttribute(attribute);
  if (!text) return std::nullopt;
  return ScanXmlNumber(std::u16string_view(*text));
}

// True also covers a missing or non-numeric attribute, with the field keeping its old value; false
// means only that a number was out of range. The caller's limits are narrowed to those of LONG
// first, so the cast cannot lose bits.
bool ReadProfileNumber(const XmlElement& element, std::u16string_view attribute, LONG* field, LONGLONG lowest,
                       LONGLONG highest) {
  std::optional<LONGLONG> v = ScanProfileNumber(element, attribute);
  if (!v) return true;
  if (*v < std::max<LONGLONG>(lowest, std::numeric_limits<LONG>::min()) ||
      *v > std::min<LONGLONG>(highest, std::numeric_limits<LONG>::max()))
    return false;
  *field = static_cast<LONG>(*v);
  return true;
}

ProfileSummary ReadProfileSummary(const XmlElement& profile, bool readVideoMediaProps, std::u16string* outOfRange) {
  ProfileSummary summary;
  // Every value is shown as a signed 32-bit number; the channel count is a
  // 16-bit field of the profile (written signed or not).
  auto ReadProfileNumber = [&](const XmlElement& element, std::u16string_view attribute, LONG* field) {
    const bool channels = attribute == u"nChannels";
    const LONGLONG highest = channels ? 0xFFFF : std::numeric_limits<LONG>::max();
    const LONGLONG lowest = channels ? -0x8000 : std::numeric_limits<LONG>::min();
    // The qualifier is needed because the lambda hides the function of the same name. Testing for
    // an empty string keeps the first offending attribute when several fail.
    if (!kolvat::ReadProfileNumber(element, attribute, field, lowest, highest) && outOfRange && outOfRange->empty())
      *outOfRange = attribute;
  };
  // Text left over from the caller would otherwise block the recording above and look like a
  // failure.
  if (outOfRange) outOfRange->clear();
  XmlNodeList streams = profile.GetElementsByTagName(u"streamconfig");
  for (XmlElement stream = streams.NextNode(); stream; stream = streams.NextNode()) {
    std::optional<std::u16string> input = stream.GetAttribute(u"inputname");
    if (!input) continue;
    XmlElement mediaType = stream.SelectSingleNode(u"wmmediatype");
    if (*input == u"Audio") {
      summary.hasAudio = true;
      ReadProfileNumber(stream, u"bitrate", &summary.audioBitrate);
      XmlElement wave = mediaType.SelectSingleNode(u"waveformatex");
      ReadProfileNumber(wave, u"nChannels", &summary.audioChannels);
      ReadProfileNumber(wave, u"nSamplesPerSec", &summary.audioFrequency);
    } else if (*input == u"Video") {
      summary.hasVideo = true;
      ReadProfileNumber(stream, u"bitrate", &summary.videoBitrate);
      if (readVideoMediaProps) {
        // Divided before narrowing, so spacings beyond 32 bits (over 214 s) still read.
        XmlElement props = stream.SelectSingleNode(u"videomediaprops");
        // Whole seconds, truncated: 80000000 gives 8, and 5000000 gives 0.
        if (std::optional<LONGLONG> spacing = ScanProfileNumber(props, u"maxkeyframespacing"))
          summary.videoSecPerKey = Saturate32(*spacing / kHundredNsPerSecond);
      }
      // A frame time of 333667 gives about 29.97 frames per second.
      XmlElement header = mediaType.SelectSingleNode(u"videoinfoheader");
      // A missing or unreadable frame time leaves the rate as it was; 0 gives
      // an infinite rate, as IEEE division does.
      if (std::optional<LONGLONG> perFrame = ScanProfileNumber(header, u"avgtimeperframe"))
        summary.videoFrameRate = static_cast<double>(kHundredNsPerSecond) / static_cast<double>(Saturate32(*perFrame));
      XmlElement target = header.SelectSingleNode(u"rctarget");
      ReadProfileNumber(target, u"right", &summary.videoWidth);
      ReadProfileNumber(target, u"bottom", &summary.videoHeight);
    }
  }
  summary.text = profile.Xml();
  return summary;
}

}  // namespace kolvat
