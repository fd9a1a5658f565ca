// The properties: getters show the stored profile selected by profileNum,
// setters write the settings of the next build.
#include <new>

#include "platform/wmf/two_step_read.h"
#include "profiles/kolvat_profile_manager.h"

namespace kolvat {

namespace {

// VARIANT_TRUE is -1, not 1, so a plain conversion from bool would give automation clients the
// wrong value.
VARIANT_BOOL ToVariantBool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

// A shown-profile getter: S_FALSE and the caller's value untouched when
// profileNum is outside the collection.
template <class T, class F>
HRESULT Show(const ProfileSummary* shown, T* out, F field) {
  // A null pointer is reported before the selection is looked at, so it gives E_POINTER even when
  // no profile is shown.
  if (!out) return E_POINTER;
  if (!shown) return S_FALSE;
  *out = field(*shown);
  return S_OK;
}

// The runtime's profile object for a stored text.
HRESULT LoadStored(Runtime& runtime, const ProfileSummary& entry, ComPtr<IWMProfileManager>* manager,
                   ComPtr<IWMProfile>* profile, bool* managerMissing) {
  *managerMissing = false;
  // Both objects go back through the caller's pointers, so the caller decides how long they live.
  HRESULT hr = runtime.WMCreateProfileManager(manager->Put());
  // The flag tells a runtime without a profile manager from a text that does not load;
  // get_profileName answers the two differently. A call that succeeds but hands over nothing is
  // turned into E_FAIL, so that success means a usable pointer.
  if (FAILED(hr) || !*manager) {
    *managerMissing = true;
    return FAILED(hr) ? hr : E_FAIL;
  }
  hr = (*manager)->LoadProfileByData(entry.text.c_str(), profile->Put());
  if (SUCCEEDED(hr) && !*profile) hr = E_FAIL;
  return hr;
}

}  // namespace

// The range is checked at each use and not when profileNum is set, because adding and deleting
// profiles moves the limit. With two profiles, 0 and 1 give an entry, while -1 and 2 give null.
// The pointer leads into the table itself, so a later update or delete changes what it shows.
const ProfileSummary* KolvatProfileManager::Shown() const {
  if (profileNum < 0 || profileNum >= profileCount) return nullptr;
  return &storedProfiles[static_cast<std::size_t>(profileNum)];
}

// Returns the number as it was put, even when it selects no profile.
HRESULT KolvatProfileManager::get_profileNum(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = profileNum;
  return S_OK;
}

// Any number is accepted, so a client may select a profile before it exists; the getters then
// answer S_FALSE until it does.
HRESULT KolvatProfileManager::put_profileNum(LONG newVal) {
  profileNum = newVal;
  return S_OK;
}

HRESULT KolvatProfileManager::get_profileCount(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = profileCount;
  return S_OK;
}

// The summary holds no version, so the stored text is loaded into a fresh profile object on each
// call. Any runtime failure gives S_FALSE and leaves the caller's value alone.
HRESULT KolvatProfileManager::get_profileVersion(LONG* pVal) {
  if (!pVal) return E_POINTER;
  const ProfileSummary* shown = Shown();
  if (!shown) return S_FALSE;
  ComPtr<IWMProfileManager> manager;
  ComPtr<IWMProfile> profile;
  bool managerMissing = false;
  if (FAILED(LoadStored(runtime, *shown, &manager, &profile, &managerMissing))) return S_FALSE;
  // The result reverses VersionOf: 8.0 reads as 1, 9.0 as 2, and 7.0 or any other version as 0.
  WMT_VERSION version{};
  if (FAILED(profile->GetVersion(&version))) return S_FALSE;
  *pVal = version == WMT_VER_8_0 ? 1 : version == WMT_VER_9_0 ? 2 : 0;
  return S_OK;
}

// Kept as given; VersionOf interprets it when a profile is built.
HRESULT KolvatProfileManager::put_profileVersion(LONG newVal) {
  settings.profileVersion = newVal;
  return S_OK;
}

// The name is read from the stored text, not from the settings, so it changes only when the entry
// is rebuilt. A missing manager gives S_FALSE, while a failed load or read is reported through
// GenericError.
HRESULT KolvatProfileManager::get_profileName(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  const ProfileSummary* shown = Shown();
  if (!shown) return S_FALSE;
  ComPtr<IWMProfileManager> manager;
  ComPtr<IWMProfile> profile;
  bool managerMissing = false;
  if (HRESULT hr = LoadStored(runtime, *shown, &manager, &profile, &managerMissing); FAILED(hr))
    return managerMissing ? S_FALSE : GenericError(hr);
  std::u16string name;
  if (HRESULT hr = ReadProfileName(profile.Get(), &name); FAILED(hr))
    return hr == E_OUTOFMEMORY ? hr : GenericError(hr);
  // The string is allocated before the caller's pointer is written, so a failure leaves that
  // untouched. On success the caller owns the BSTR and frees it with SysFreeString.
  BSTR copy = SysAllocString(name.c_str());
  if (!copy) return E_OUTOFMEMORY;
  *pVal = copy;
  return S_OK;
}

HRESULT KolvatProfileManager::put_profileName(BSTR newVal) {
  try {
    // Null clears the name, which differs from an empty string: that is stored as a name of length
    // zero.
    if (!newVal)
      settings.profileName.reset();
    else
      settings.profileName = std::u16string(newVal, WcsLen(newVal));  // up to the first NUL
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT KolvatProfileManager::get_videoWidth(LONG* pVal) {
  return Show(Shown(), pVal, [](const ProfileSummary& s) { return s.videoWidth; });
}
// Rounded toward zero to a multiple of 16: 330 -> 320, -20 -> -16.
HRESULT KolvatProfileManager::put_videoWidth(LONG newVal) {
  settings.videoWidth = newVal - newVal % 16;
  return S_OK;
}

HRESULT KolvatProfileManager::get_videoHeight(LONG* pVal) {
  return Show(Shown(), pVal, [](const ProfileSummary& s) { return s.videoHeight; });
}
// Rounded like the width, so 1080 is stored as 1072 and 240 stays 240.
HRESULT KolvatProfileManager::put_videoHeight(LONG newVal) {
  settings.videoHeight = newVal - newVal % 16;
  return S_OK;
}

HRESULT KolvatProfileManager::get_videoFrameRate(double* pVal) {
  return Show(Shown(), pVal, [](const ProfileSummary& s) { return s.videoFrameRate; });
}
// No range is imposed here; a rate of 0 is caught later, when BuildVideoMediaType works out the
// frame duration.
HRESULT KolvatProfileManager::put_videoFrameRate(double newVal) {
  settings.videoFrameRate = newVal;
  return S_OK;
}

HRESULT KolvatProfileManager::get_videoBitrate(LONG* pVal) {
  return Show(Shown(), pVal, [](const ProfileSummary& s) { return s.videoBitrate; });
}
// Bits per second; the build gives this figure to both the stream and its media type.
HRESULT KolvatProfileManager::put_videoBitrate(LONG newVal) {
  settings.videoBitrate = newVal;
  return S_OK;
}

HRESULT KolvatProfileManager::get_videoSecPerKey(LONG* pVal) {
  return Show(Shown(), pVal, [](const ProfileSummary& s) { return s.videoSecPerKey; });
}
// Whole seconds; BuildVideoStream converts them to units of 100 nanoseconds.
HRESULT KolvatProfileManager::put_videoSecPerKey(LONG newVal) {
  settings.videoSecPerKey = newVal;
  return S_OK;
}

HRESULT KolvatProfileManager::get_hasVideo(VARIANT_BOOL* pVal) {
  return Show(Shown(), pVal, [](const ProfileSummary& s) { return ToVariantBool(s.hasVideo); });
}
// Any nonzero value counts as true, so both VARIANT_TRUE (-1) and a plain 1 are stored as 1.
HRESULT KolvatProfileManager::put_hasVideo(VARIANT_BOOL newVal) {
  settings.hasVideo = newVal != 0 ? 1 : 0;
  return S_OK;
}

HRESULT KolvatProfileManager::get_audioFrequency(LONG* pVal) {
  return Show(Shown(), pVal, [](const ProfileSummary& s) { return s.audioFrequency; });
}
HRESULT KolvatProfileManager::put_audioFrequency(LONG newVal) {
  settings.audioFrequency = newVal;
  return S_OK;
}

HRESULT KolvatProfileManager::get_audioChannels(LONG* pVal) {
  return Show(Shown(), pVal, [](const ProfileSummary& s) { return s.audioChannels; });
}
// Mono or stereo; anything else is taken as mono.
HRESULT KolvatProfileManager::put_audioChannels(LONG newVal) {
  // Values above the range do not clamp to stereo: 6 becomes 1, as do 0 and -1.
  settings.audioChannels = newVal < 1 || newVal > 2 ? 1 : newVal;
  return S_OK;
}

// The rate that was asked for. BuildAudioStream gives the stream the chosen format's own rate,
// which can differ.
HRESULT KolvatProfileManager::get_audioBitrate(LONG* pVal) {
  return Show(Shown(), pVal, [](const ProfileSummary& s) { return s.audioBitrate; });
}
HRESULT KolvatProfileManager::put_audioBitrate(LONG newVal) {
  settings.audioBitrate = newVal;
  return S_OK;
}

HRESULT KolvatProfileManager::get_hasAudio(VARIANT_BOOL* pVal) {
  return Show(Shown(), pVal, [](const ProfileSummary& s) { return ToVariantBool(s.hasAudio); });
}
// Decides whether the next build adds an audio stream; stored entries do not change.
HRESULT KolvatProfileManager::put_hasAudio(VARIANT_BOOL newVal) {
  settings.hasAudio = newVal != 0 ? 1 : 0;
  return S_OK;
}

}  // namespace kolvat
