/*
 * Turns the settings asked for into a profile in the manager's collection. The codec catalogue is
 * searched once for the video generations it offers, and the answer is kept as bits for later
 * calls. BuildProfile uses it to choose or replace the version, sets the properties that were
 * given, and then adds the profile.
 */
#include "custom_profile.h"

#include <cstdio>
#include <string>

#include "failure.h"
#include "platform/runtime.h"
#include "platform/wmf/media_types.h"

namespace kolvat::cli {
namespace {

// The position is the generation number used for the bits and for --version, so the order matters.
constexpr const char16_t* kVideoCodecNames[] = {u"Windows Media Video V7", u"Windows Media Video V8",
                                                u"Windows Media Video 9"};

// Bit i set when generation i has a video codec in the catalogue.
unsigned OfferedVideoGenerations() {
  // Runs on the first call only. A failure also sticks: the result is then 0, no generation
  // offered, for the rest of the run.
  static const unsigned offered = [] {
    unsigned bits = 0;
    ComPtr<IWMProfileManager> manager;
    if (FAILED(DefaultRuntime().WMCreateProfileManager(manager.Put())) || !manager) return bits;
    ComPtr<IWMCodecInfo3> codecs;
    if (FAILED(manager.As(&codecs)) || !codecs) return bits;
    DWORD count = 0;
    if (FAILED(codecs->GetCodecInfoCount(WMMEDIATYPE_Video, &count))) return bits;
    for (DWORD i = 0; i < count; ++i) {
      DWORD length = 0;
      // The call without a buffer asks for the length. The name is later cut at its first null,
      // since a trailing one would make the comparison fail.
      if (FAILED(codecs->GetCodecName(WMMEDIATYPE_Video, i, nullptr, &length)) || length == 0) continue;
      std::u16string name(length, u'\0');
      if (FAILED(codecs->GetCodecName(WMMEDIATYPE_Video, i, name.data(), &length))) continue;
      name.resize(std::char_traits<char16_t>::length(name.c_str()));
      for (unsigned g = 0; g < 3; ++g)
        if (name == kVideoCodecNames[g]) bits |= 1u << g;
    }
    return bits;
  }();
  return offered;
}

}  // namespace

bool CatalogueOffersVideo(long version) {
  // The range is checked before the shift. With generations 1 and 2 offered the bits are 6, so
  // version 0 gives false and version 1 true.
  return version >= 0 && version <= 2 && (OfferedVideoGenerations() >> version & 1u);
}

long NewestVideoGeneration() {
  for (long g = 2; g >= 0; --g)
    if (CatalogueOffersVideo(g)) return g;
  // Reached when no generation is offered, so callers still get a usable number.
  return 1;
}

void BuildProfile(KolvatProfileManager* manager, const ProfileSettingsAsked& asked, const std::string& file) {
  const long version = asked.version.value_or(NewestVideoGeneration());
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
  if (asked.noAudio) Check(manager->put_hasAudio(VARIANT_FALSE), file);
  if (asked.noVideo) Check(manager->put_hasVideo(VARIANT_FALSE), file);
  LONG before = 0, after = 0;
  manager->get_profileCount(&before);
  const HRESULT hr = manager->AddProfile();
  Check(hr, file);
  manager->get_profileCount(&after);
  // S_FALSE passes Check, so the exact code and a count grown by one are both required before the
  // profile counts as built.
  if (hr != S_OK || after != before + 1)
    ThrowToolFailure(file, "The runtime did not build the profile from these settings");
}

}  // namespace kolvat::cli
