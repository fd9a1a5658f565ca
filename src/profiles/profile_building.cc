// Building profiles from the settings, and removing stored ones.
#include <new>

#include "profiles/kolvat_profile_manager.h"
#include "profiles/profile_text.h"
#include "profiles/stream_configuration.h"

namespace kolvat {

namespace {

// 0 and 1 select the 7.0 and 8.0 formats; every other number, negative ones included, selects 9.0.
// get_profileVersion maps the other way, so a setting of 5 builds a 9.0 profile that reads back as
// 2.
WMT_VERSION VersionOf(LONG profileVersion) {
  return profileVersion == 0 ? WMT_VER_7_0 : profileVersion == 1 ? WMT_VER_8_0 : WMT_VER_9_0;
}

// Names, numbers and adds a new stream; the connection name is what the
// writer's inputs and the summary readers go by.
HRESULT AddNamedStream(IWMProfile* profile, IWMStreamConfig* stream, const WCHAR* name, const WCHAR* connection,
                       WORD* streamCounter) {
  // The counter goes up before it is used, so the first stream gets number 1; Windows Media stream
  // numbers start there, not at 0. AddStream comes last, once the stream carries its names and
  // number.
  HRESULT hr;
  if (FAILED(hr = stream->SetStreamName(name))) return hr;
  if (FAILED(hr = stream->SetConnectionName(connection))) return hr;
  if (FAILED(hr = stream->SetStreamNumber(++*streamCounter))) return hr;
  return profile->AddStream(stream);
}

}  // namespace

// Builds into the slot just past the visible entries and counts it only afterwards, so a build
// that does not finish stays out of sight of Shown().
HRESULT KolvatProfileManager::AddProfile() {
  // The table never grows: a full collection refuses, with nothing changed.
  if (profileCount >= kMaxProfiles) return GenericError();
  HRESULT hr = BuildProfileEntry(profileCount);
  // The test is for S_OK itself: BuildProfileEntry also returns S_FALSE, which SUCCEEDED would
  // accept although no complete entry exists.
  if (hr == S_OK) ++profileCount;
  return hr;
}

// Rebuilds the entry wholly from the current settings; nothing of the stored profile is merged in.
// Settings the caller did not set again keep the values last put.
HRESULT KolvatProfileManager::UpdateProfile(LONG ProfileIndex) {
  if (ProfileIndex < 0 || ProfileIndex >= profileCount) return GenericError();
  return BuildProfileEntry(ProfileIndex);
}

// An index outside the collection counts as already deleted and gives S_OK, where UpdateProfile
// reports an error. profileNum is not adjusted, so afterwards it may select the following profile
// or none.
HRESULT KolvatProfileManager::DeleteProfile(LONG ProfileIndex) {
  if (ProfileIndex < 0 || ProfileIndex >= profileCount) return S_OK;
  // Moving keeps every field, videoSecPerKey included; the entry past the
  // new count holds the last profile's values until overwritten.
  try {
    // With four profiles and index 1, entry 2 moves to 1 and entry 3 to 2; deleting the last one
    // moves nothing.
    for (LONG i = ProfileIndex; i < profileCount - 1; ++i)
      storedProfiles[static_cast<std::size_t>(i)] = storedProfiles[static_cast<std::size_t>(i) + 1];
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // Lowered only after the moves, because the loop bound is taken from the old count.
  --profileCount;
  return S_OK;
}

// Makes a profile object in the runtime, gives it the wanted streams and keeps it as text plus a
// summary. Results fall in three groups: GenericError for a missing manager or codec, S_FALSE when
// the runtime refuses a building step, and E_OUTOFMEMORY. `target` is not checked here; the
// callers keep it within the table.
HRESULT KolvatProfileManager::BuildProfileEntry(LONG target) {
  ComPtr<IWMProfileManager> manager;
  ComPtr<IWMCodecInfo3> codecs;
  if (HRESULT hr = runtime.WMCreateProfileManager(manager.Put()); FAILED(hr)) return GenericError(hr);
  if (!manager) return GenericError("no profile manager");
  if (HRESULT hr = manager.As(&codecs); FAILED(hr)) return GenericError(hr);

  ComPtr<IWMProfile> profile;
  if (FAILED(manager->CreateEmptyProfile(VersionOf(settings.profileVersion), profile.Put())) || !profile)
    return S_FALSE;
  // Both choices are made whatever hasAudio and hasVideo say, so a build needs both to succeed
  // even for a profile with one stream.
  if (!ChooseVideoCodec()) return GenericError("no video codec to build with");
  if (HRESULT hr = ChooseAudioCodec(); hr != S_OK)
    return hr == S_FALSE ? GenericError("no audio codec or format to build with") : GenericError(hr);

  // Shared by both blocks so that numbers have no gaps: with both streams audio is 1 and video 2,
  // while video alone gets 1.
  WORD streamCounter = 0;
  if (settings.hasAudio != 0) {
    ComPtr<IWMStreamConfig> stream;
    if (FAILED(BuildAudioStream(
            profile.Get(), codecs.Get(), kStreamBufferWindowMs, static_cast<DWORD>(selection.audioCodecIndex),
            static_cast<DWORD>(selection.audioFormatIndex), false, 0, kStreamLanguage, stream.Put())) ||
        FAILED(AddNamedStream(profile.Get(), stream.Get(), u"Audio Stream", u"Audio", &streamCounter)))
      return S_FALSE;
  }
  if (settings.hasVideo != 0) {
    ComPtr<IWMStreamConfig> stream;
    // Fields not assigned below keep their defaults, so vbr stays false and vbrQuality 0.
    VideoStreamSettings video;
    video.codec = static_cast<DWORD>(selection.videoCodecIndex);
    video.bitrate = static_cast<DWORD>(settings.videoBitrate);
    video.bufferWindowMs = kStreamBufferWindowMs;
    video.width = settings.videoWidth;
    video.height = settings.videoHeight;
    video.frameRate = settings.videoFrameRate;
    video.quality = kVideoQuality;
    video.secondsPerKey = static_cast<DWORD>(settings.videoSecPerKey);
    video.vbrMode = kVideoVbrMode;
    video.peakBitrate = kVideoPeakBitrate;
    video.language = kStreamLanguage;
    if (FAILED(BuildVideoStream(profile.Get(), codecs.Get(), video, stream.Put())) ||
        FAILED(AddNamedStream(profile.Get(), stream.Get(), u"Video Stream", u"Video", &streamCounter)))
      return S_FALSE;
  }
  // A name that was never set, or was reset, reaches SetName as null and not as an empty string.
  const WCHAR* name = settings.profileName ? settings.profileName->c_str() : nullptr;
  if (FAILED(profile->SetName(name)) || FAILED(profile->SetDescription(u"Description name"))) return S_FALSE;

  // The entry shows the settings as asked for, not what the chosen format has.
  ProfileSummary& entry = storedProfiles[static_cast<std::size_t>(target)];
  entry.hasAudio = settings.hasAudio != 0;
  entry.hasVideo = settings.hasVideo != 0;
  entry.videoFrameRate = settings.videoFrameRate;
  entry.videoWidth = settings.videoWidth;
  entry.videoHeight = settings.videoHeight;
  entry.videoBitrate = settings.videoBitrate;
  entry.videoSecPerKey = settings.videoSecPerKey;
  entry.audioFrequency = settings.audioFrequency;
  entry.audioChannels = settings.audioChannels;
  entry.audioBitrate = settings.audioBitrate;

  std::u16string text;
  HRESULT hr = SaveProfileText(manager.Get(), profile.Get(), &text);
  // Lack of memory keeps its own code; other failures to save become S_FALSE, like the building
  // steps above.
  if (hr == E_OUTOFMEMORY) return hr;
  if (FAILED(hr)) return S_FALSE;
  try {
    // The saved text counts its terminating NUL; cutting there keeps it out of the stored string,
    // which LoadStored later passes on through c_str().
    entry.text = TextUpToNul(text);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

}  // namespace kolvat
