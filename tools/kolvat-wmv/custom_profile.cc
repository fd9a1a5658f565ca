/*
 * Builds one profile from the settings given and gets it into a collection file at the frame size
 * asked for. BuildProfile drives the manager's setters and adds the profile, after checking the
 * wanted generation against the codec catalogue. SaveAtAskedSize must follow it: it saves the
 * collection, then edits the last profile's sizes in the XML and lets a WMVFile load each attempt
 * to learn whether the size is accepted. The file on disk is thus the working copy, and the
 * unedited XML is kept to put it back when an attempt is refused.
 */
#include "custom_profile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "failure.h"
#include "file_details.h"
#include "platform/com/error_info.h"
#include "platform/runtime.h"
#include "platform/wmf/media_types.h"
#include "platform/xml/xml_document.h"

namespace kolvat::cli {
namespace {

// The index is the generation number, so the order must stay as it is. Names are compared whole,
// and a codec whose name differs at all sets no bit.
constexpr const char16_t* kVideoCodecNames[] = {u"Windows Media Video V7", u"Windows Media Video V8",
                                                u"Windows Media Video 9"};

// Bit i set when generation i has a video codec in the catalogue.
unsigned OfferedVideoGenerations() {
  // The catalogue is asked once and the answer kept for the rest of the run. A failure on the way
  // gives 0, meaning nothing offered, and that is kept too.
  static const unsigned offered = [] {
    unsigned bits = 0;
    ComPtr<IWMProfileManager> manager;
    if (FAILED(DefaultRuntime().WMCreateProfileManager(manager.Put())) || !manager) return bits;
    ComPtr<IWMCodecInfo3> codecs;
    if (FAILED(manager.As(&codecs)) || !codecs) return bits;
    DWORD count = 0;
    if (FAILED(codecs->GetCodecInfoCount(WMMEDIATYPE_Video, &count))) return bits;
    for (DWORD i = 0; i < count; ++i) {
      // The first call passes no buffer and only learns the length; the second fills the buffer.
      // The name is then cut at its first null, since a trailing null left in the string would
      // make every comparison fail.
      DWORD length = 0;
      if (FAILED(codecs->GetCodecName(WMMEDIATYPE_Video, i, nullptr, &length)) || length == 0) continue;
      std::u16string name(length, u'\0');
      if (FAILED(codecs->GetCodecName(WMMEDIATYPE_Video, i, name.data(), &length))) continue;
      name.resize(std::char_traits<char16_t>::length(name.c_str()));
      // With generations 1 and 2 in the catalogue the result is 2 | 4 = 6.
      for (unsigned g = 0; g < 3; ++g)
        if (name == kVideoCodecNames[g]) bits |= 1u << g;
    }
    return bits;
  }();
  return offered;
}

}  // namespace

bool CatalogueOffersVideo(long version) {
  // The range test comes first so that the shift count is never negative or too large. With bits
  // 6, version 1 gives 6 >> 1 & 1 = 1 and version 0 gives 0.
  return version >= 0 && version <= 2 && (OfferedVideoGenerations() >> version & 1u);
}

long NewestVideoGeneration() {
  // Searches downwards so that the first hit is the newest; the fallback below is reached when no
  // bit is set.
  for (long g = 2; g >= 0; --g)
    if (CatalogueOffersVideo(g)) return g;
  return 1;
}

void BuildProfile(KolvatProfileManager* manager, const ProfileSettingsAsked& asked, const std::string& file) {
  const long version = asked.version.value_or(NewestVideoGeneration());
  // With bits 6 and version 0 asked for, this warns, and generation 2 is what put_profileVersion
  // receives further down. Without video the catalogue does not matter, so there is no warning and
  // the number is passed on unchanged.
  if (!asked.noVideo && !CatalogueOffersVideo(version))
    std::fprintf(stderr,
                 "kolvat-wmv: warning: the codec catalogue has no version %s video codec; the profile gets "
                 "version %s's instead\n",
                 GenerationName(version), GenerationName(NewestVideoGeneration()));
  if (asked.name) {
    Bstr text(*asked.name);
    Check(manager->put_profileName(text.Get()), file);
  }
  if (asked.size) {
    Check(manager->put_videoWidth(asked.size->width), file);
    Check(manager->put_videoHeight(asked.size->height), file);
  }
  if (asked.rate) Check(manager->put_videoFrameRate(*asked.rate), file);
  if (asked.videoBitrate) Check(manager->put_videoBitrate(*asked.videoBitrate), file);
  if (asked.secPerKey) Check(manager->put_videoSecPerKey(*asked.secPerKey), file);
  if (asked.audioFrequency) Check(manager->put_audioFrequency(*asked.audioFrequency), file);
  if (asked.audioChannels) Check(manager->put_audioChannels(*asked.audioChannels), file);
  if (asked.audioBitrate) Check(manager->put_audioBitrate(*asked.audioBitrate), file);
  // A generation the catalogue lacks would be replaced by the oldest one;
  // the newest is what the user is warned of and gets.
  Check(manager->put_profileVersion(CatalogueOffersVideo(version) || asked.noVideo ? version
                                                                                   : NewestVideoGeneration()),
        file);
  // The streams are only ever switched off here; otherwise the manager's setting is left alone.
  if (asked.noAudio) Check(manager->put_hasAudio(VARIANT_FALSE), file);
  if (asked.noVideo) Check(manager->put_hasVideo(VARIANT_FALSE), file);
  LONG before = 0, after = 0;
  // A success code alone is not trusted as proof: the count must also grow by exactly one, because
  // SaveAtAskedSize relies on the last profile being the new one.
  manager->get_profileCount(&before);
  const HRESULT hr = manager->AddProfile();
  Check(hr, file);
  manager->get_profileCount(&after);
  if (hr != S_OK || after != before + 1)
    ThrowToolFailure(file, "The runtime did not build the profile from these settings");
}

namespace {

std::string SizeText(FrameSize size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

// A missing attribute reads as an empty string, which strtol turns into 0.
long Number(const XmlElement& e, std::u16string_view name) {
  const std::string text = Utf16ToUtf8(e.GetAttribute(name).value_or(u""));
  return std::strtol(text.c_str(), nullptr, 10);
}

// The video frame size of a profile element, and setting it.
FrameSize SizeOf(const XmlElement& profile) {
  // The size is the extent of the first target rectangle: left 0 and right 400 give a width of
  // 400.
  XmlElement target = profile.GetElementsByTagName(u"rctarget").Item(0);
  return {static_cast<int>(Number(target, u"right") - Number(target, u"left")),
          static_cast<int>(Number(target, u"bottom") - Number(target, u"top"))};
}
void SetSize(const XmlElement& profile, FrameSize size) {
  const std::u16string w = Utf8ToUtf16(std::to_string(size.width)), h = Utf8ToUtf16(std::to_string(size.height));
  // Source and target rectangles and the bitmap header all carry the size, so they are changed
  // together to keep the profile consistent. For 400x300 both rectangles become 0, 0, 400, 300 and
  // the header 400 by 300.
  for (std::u16string_view rect : {u"rcsource", u"rctarget"}) {
    XmlNodeList rects = profile.GetElementsByTagName(rect);
    for (long i = 0; i < rects.Length(); ++i) {
      rects.Item(i).SetAttribute(u"left", u"0");
      rects.Item(i).SetAttribute(u"top", u"0");
      rects.Item(i).SetAttribute(u"right", w);
      rects.Item(i).SetAttribute(u"bottom", h);
    }
  }
  XmlNodeList bitmaps = profile.GetElementsByTagName(u"bitmapinfoheader");
  for (long i = 0; i < bitmaps.Length(); ++i) {
    bitmaps.Item(i).SetAttribute(u"biwidth", w);
    bitmaps.Item(i).SetAttribute(u"biheight", h);
  }
}

void WriteText(const std::string& path, const std::u16string& xml) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string bytes = Utf16ToUtf8(xml);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing before the test flushes the buffer, so a write error that shows only then, such as a
  // full disk, is caught as well.
  out.close();
  if (!out) ThrowErrnoFailure(path);
}

// Why `path` cannot be written, in the system's words; empty when it can
// (the manager's save says only that it failed).
std::string WhyNotWritable(const std::string& path) {
  // Opened without O_TRUNC, so probing leaves existing content alone, though a missing file is
  // created.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0666);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  return "";
}

// Whether the writer takes profile `number` of the collection in `path`.
bool WriterTakes(const std::string& path, long number) {
  // Each question gets a fresh WMVFile, so no earlier attempt can affect the answer. Adopt takes
  // over the reference that Create returned.
  WMVFile* raw = nullptr;
  if (FAILED(WMVFile::Create(&raw))) return false;
  ComPtr<WMVFile> media = ComPtr<WMVFile>::Adopt(raw);
  Bstr name(path);
  const bool taken = SUCCEEDED(media->LoadWMVProfileFile(name.Get())) && SUCCEEDED(media->SetWMVProfileNum(number));
  // A refusal is an expected answer here. Its error details are taken and dropped so that a later
  // MemberFailure does not report them as its own.
  ErrorDetails ignored;
  TakeErrorDetails(&ignored);
  return taken;
}

}  // namespace

std::string SaveAtAskedSize(KolvatProfileManager* manager, const ProfileSettingsAsked& asked,
                            const std::string& path, const std::string& file) {
  Bstr name(path);
  if (Check(manager->SaveProfiles(name.Get()), file) != S_OK) {
    const std::string why = WhyNotWritable(path);
    ThrowToolFailure(file, "The built profile could not be saved" + (why.empty() ? "" : ": " + why));
  }
  // With no size asked for, or no video stream to apply it to, the manager's save is final.
  if (!asked.size || asked.noVideo) return "";
  XmlDocument document;
  if (!document.Load(path)) ThrowToolFailure(file, "The built profile could not be read back (" + document.LastError() + ")");
  XmlElement root = document.SelectSingleNode(u"PRX");
  XmlNodeList profiles = root.GetElementsByTagName(u"profile");
  // The writer counts profiles from 1 and the node list from 0: with four profiles the built one
  // is Item(3) here and number 4 for WriterTakes.
  const long number = profiles.Length();
  XmlElement built = profiles.Item(number - 1);
  // Must be read before the first attempt, which overwrites these attributes. Rounding down to
  // multiples of 16 turns 400x300 into 400x288, as 300 / 16 gives 18 whole steps.
  const FrameSize rounded = SizeOf(built);
  const FrameSize wanted = *asked.size;
  const bool same = rounded.width == wanted.width && rounded.height == wanted.height;
  // Kept as text because takesSize changes the document itself as well as the file.
  const std::u16string original = root.Xml();
  // Leaves the attempted size in the file. After a yes the file is already the wanted result;
  // after a no it must be restored from the original.
  auto takesSize = [&](FrameSize size) {
    SetSize(built, size);
    WriteText(path, root.Xml());
    return WriterTakes(path, number);
  };
  if (takesSize(wanted)) return "";
  std::string codec = "its codec";
  if (auto fourcc = built.GetElementsByTagName(u"bitmapinfoheader").Item(0).GetAttribute(u"bicompression"))
    codec = VideoCodecName(Utf16ToUtf8(*fourcc));
  WriteText(path, original);
  // Falls back to the size the manager chose, now that the file holds it again. When it equals the
  // wanted size it has just been refused, so asking again is pointless.
  if (!same && rounded.width > 0 && rounded.height > 0 && WriterTakes(path, number))
    return "the frame size is " + SizeText(rounded) + ": " + codec + " takes no " + SizeText(wanted) +
           ", and the profile manager keeps sizes in multiples of 16";
  // A size close by that it does take, as a hint.
  std::string hint;
  // Tries the neighbours one pixel away, single sides first. For 5x5 and a codec taking only even
  // sides, 6x5, 4x5, 5x6 and 5x4 fail and 6x6 becomes the hint.
  for (FrameSize near : std::array<FrameSize, 8>{{{wanted.width + 1, wanted.height},
                                                 {wanted.width - 1, wanted.height},
                                                 {wanted.width, wanted.height + 1},
                                                 {wanted.width, wanted.height - 1},
                                                 {wanted.width + 1, wanted.height + 1},
                                                 {wanted.width - 1, wanted.height - 1},
                                                 {wanted.width + 1, wanted.height - 1},
                                                 {wanted.width - 1, wanted.height + 1}}}) {
    if (near.width < 1 || near.height < 1 || near.width > kMaxFrameSide || near.height > kMaxFrameSide) continue;
    if (takesSize(near)) {
      hint = " (" + SizeText(near) + " is taken)";
      break;
    }
  }
  // The hint is only a suggestion, so its size must not stay in the file.
  WriteText(path, original);
  throw UsageError(asked.sizeSource + " " + SizeText(wanted) + ": " + codec + " cannot encode frames of that size" + hint);
}

}  // namespace kolvat::cli
