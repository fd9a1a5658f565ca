/*
 * Loads profiles into the library's catalogue and keeps beside it what the library's summary may
 * lack. The file constructor parses the XML itself, checks each profile, reads its stream settings
 * into ownStreams and its codec into codecRanks, and only then has the library load the file or a
 * wrapped copy. Select and CodecRank look these lists up by profile number, so the lists must stay
 * in catalogue order. Use a ProfileSource with the WMVFile it was loaded into, as it keeps no
 * pointer to it.
 */
#include "profile_source.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "failure.h"
#include "files.h"
#include "platform/wmf/profile_summary.h"
#include "platform/wmf/system_profiles.h"
#include "platform/xml/xml_document.h"
#include "profile_choice.h"

namespace kolvat::cli {
namespace {

constexpr std::u16string_view kAudioType = u"{73647561-0000-0010-8000-00AA00389B71}";
constexpr std::u16string_view kVideoType = u"{73646976-0000-0010-8000-00AA00389B71}";

// Hex digits may come in either case, so A to Z are folded before comparing; the braces and
// hyphens must match as they are.
bool SameGuid(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// 0 stands for a missing attribute and for text that does not start with a number, so callers
// treat 0 as not known.
double Attribute(const XmlElement& e, std::u16string_view name) {
  auto value = e.GetAttribute(name);
  if (!value) return 0;
  const std::string text = Utf16ToUtf8(*value);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  return end != text.c_str() ? v : 0;
}

// The settings of one profile element, streams told apart by major type.
ProfileChoice ReadOwnStreams(const XmlElement& profile) {
  // Only the stream settings are filled in. Select takes the number and the hasVideo and hasAudio
  // flags from the library's choice, not from here.
  ProfileChoice p;
  XmlNodeList streams = profile.GetElementsByTagName(u"streamconfig");
  for (long i = 0; i < streams.Length(); ++i) {
    XmlElement s = streams.Item(i);
    const std::u16string type = s.GetAttribute(u"majortype").value_or(u"");
    // The first video stream that yields a width is kept. One that gave 0 leaves the way open for
    // the next, and audio does the same with its frequency.
    if (SameGuid(type, kVideoType) && !p.videoWidth) {
      XmlElement header = s.GetElementsByTagName(u"videoinfoheader").Item(0);
      XmlElement target = header.SelectSingleNode(u"rctarget");
      p.videoWidth = static_cast<long>(Attribute(target, u"right") - Attribute(target, u"left"));
      p.videoHeight = static_cast<long>(Attribute(target, u"bottom") - Attribute(target, u"top"));
      // An empty target rectangle (right equal to left, or no such attributes) means the size is
      // taken from the bitmap header instead.
      if (p.videoWidth <= 0 || p.videoHeight <= 0) {
        XmlElement bitmap = header.SelectSingleNode(u"bitmapinfoheader");
        p.videoWidth = static_cast<long>(Attribute(bitmap, u"biwidth"));
        p.videoHeight = static_cast<long>(Attribute(bitmap, u"biheight"));
      }
      // The time is in units of 100 ns, 1e7 to the second: 333667 gives 29.97 frames per second. A
      // missing time gives rate 0, not a division by zero.
      const double frameTime = Attribute(header, u"avgtimeperframe");
      p.videoFrameRate = frameTime > 0 ? 1e7 / frameTime : 0;
      p.videoBitrate = static_cast<long>(Attribute(s, u"bitrate"));
    } else if (SameGuid(type, kAudioType) && !p.audioFrequency) {
      XmlElement wave = s.GetElementsByTagName(u"waveformatex").Item(0);
      p.audioFrequency = static_cast<long>(Attribute(wave, u"nSamplesPerSec"));
      p.audioChannels = static_cast<long>(Attribute(wave, u"nChannels"));
      p.audioBitrate = static_cast<long>(Attribute(s, u"bitrate"));
    }
  }
  return p;
}

// A collection holding `profile` alone, in a temporary file of its own.
std::string WrapInCollection(const XmlElement& profile) {
  // mkstemp writes the final name over the X's, so this must be a writable array. The file is left
  // for the caller to unlink.
  char name[] = "/tmp/kolvat-wmv-profile-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd < 0) ThrowErrnoFailure("/tmp");
  const std::string text = "<PRX>\r\n" + Utf16ToUtf8(profile.Xml()) + "\r\n</PRX>";
  // A short write counts as a failure too, since half a profile would not parse.
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (!written) {
    ::unlink(name);
    ThrowErrnoFailure(name);
  }
  return name;
}

// The codec ranks of the profiles of a loaded collection, in the order the
// catalogue numbers them.
std::vector<int> CodecRanks(const XmlNodeList& profiles) {
  std::vector<int> ranks;
  // VideoCodecRank takes text, so each profile is written out as XML and parsed again there.
  for (long i = 0; i < profiles.Length(); ++i) ranks.push_back(VideoCodecRank(profiles.Item(i).Xml()));
  return ranks;
}

}  // namespace

ProfileSource::ProfileSource() {
  XmlDocument document;
  // When the system file does not load, codecRanks stays empty and CodecRank answers 0 for each
  // number. ownStreams is empty here in either case, so Select returns the library's settings
  // unchanged.
  if (document.Load(SystemProfileFilePath()))
    codecRanks = CodecRanks(document.SelectSingleNode(u"PRX").GetElementsByTagName(u"profile"));
}

ProfileSource::ProfileSource(WMVFile* media, const std::string& file) {
  RequireInputFile(file);
  XmlDocument document;
  if (!document.Load(file)) ThrowToolFailure(file, "Not a profile file (" + document.LastError() + ")");
  XmlNodeList profiles;
  std::optional<std::string> wrapped;
  if (document.SelectSingleNode(u"PRX")) {
    profiles = document.SelectSingleNode(u"PRX").GetElementsByTagName(u"profile");
  } else if (XmlElement single = document.SelectSingleNode(u"profile")) {
    // The ranks and settings come from the document as given; the wrapped copy is for the library
    // alone.
    profiles = document.GetElementsByTagName(u"profile");
    wrapped = WrapInCollection(single);
  } else {
    ThrowToolFailure(file, "Not a profile file (no <PRX> collection and no <profile>)");
  }
  for (long i = 0; i < profiles.Length(); ++i) {
    // The library refuses a number that does not fit its field; the command
    // says which.
    std::u16string outOfRange;
    // Called for outOfRange only; the summary itself is not used.
    ReadProfileSummary(profiles.Item(i), false, &outOfRange);
    if (!outOfRange.empty())
      ThrowToolFailure(file, "profile " + std::to_string(i + 1) + ": '" + Utf16ToUtf8(outOfRange) +
                                 "' holds a number out of its field's range");
    ownStreams.push_back(ReadOwnStreams(profiles.Item(i)));
  }
  codecRanks = CodecRanks(profiles);
  Bstr name(wrapped.value_or(file));
  const HRESULT hr = media->LoadWMVProfileFile(name.Get());
  // Unlinked before hr is checked, so that a refused load does not leave the temporary file
  // behind. The failure names the user's file, not the copy.
  if (wrapped) ::unlink(wrapped->c_str());
  Check(hr, file);
  if (Count(media) < 1) ThrowToolFailure(file, "Holds no profiles");
}

long ProfileSource::Count(WMVFile* media) const {
  LONG count = 0;
  media->GetWMVProfileCount(&count);
  return count;
}

int ProfileSource::CodecRank(long number) const {
  // Profile numbers start at 1, so number 1 is element 0. A number outside the list gives 0, the
  // same as a profile without a known video codec.
  return number >= 1 && static_cast<std::size_t>(number) <= codecRanks.size()
             ? codecRanks[static_cast<std::size_t>(number - 1)]
             : 0;
}

ProfileChoice ProfileSource::Select(WMVFile* media, long number, const std::string& failureFile) const {
  ProfileChoice p = SelectProfile(media, number, failureFile);
  // A number of 0 would wrap round to a huge index, which the test below turns away.
  const std::size_t index = static_cast<std::size_t>(p.number - 1);
  if (index < ownStreams.size()) {
    const ProfileChoice& own = ownStreams[index];
    // Width and height are replaced together, so a size is never mixed from two sources. The
    // fields after it are filled one by one, and only where the library gave no positive value.
    if (p.hasVideo && (p.videoWidth <= 0 || p.videoHeight <= 0)) {
      p.videoWidth = own.videoWidth;
      p.videoHeight = own.videoHeight;
    }
    if (p.hasVideo && p.videoFrameRate <= 0) p.videoFrameRate = own.videoFrameRate;
    if (p.hasVideo && p.videoBitrate <= 0) p.videoBitrate = own.videoBitrate;
    if (p.hasAudio && p.audioFrequency <= 0) p.audioFrequency = own.audioFrequency;
    if (p.hasAudio && p.audioChannels <= 0) p.audioChannels = own.audioChannels;
    if (p.hasAudio && p.audioBitrate <= 0) p.audioBitrate = own.audioBitrate;
  }
  return p;
}

}  // namespace kolvat::cli
