#include "profiles/kolvat_profile_manager.h"

#include "errors/class_ids.h"
#include "errors/set_error_info.h"

namespace kolvat {

namespace {
// The class reports every failure as this string number, which the module's
// table does not hold: clients see 0x8004FFF6 "Unknown Error".
constexpr std::uint16_t kGenericErrorResource = 0xFFF6;
}  // namespace

KolvatProfileManager::KolvatProfileManager(Runtime& runtime) : runtime_(runtime) {}

HRESULT KolvatProfileManager::GenericError() {
  return SetErrorInfoFor(CLSID_KolvatProfileManager, ErrorDescription::Resource(kGenericErrorResource), 0, nullptr,
                         GUID_NULL, 0, &ComponentStrings());
}

HRESULT KolvatProfileManager::Create(Runtime& runtime, KolvatProfileManager** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<KolvatProfileManager> manager = MakeCom<KolvatProfileManager>(runtime);
  if (FAILED(manager->ReadCodecCounts())) return GenericError();
  manager->FindCodecsByName();
  *out = manager.Detach();
  return S_OK;
}

HRESULT KolvatProfileManager::ReadCodecCounts() {
  ComPtr<IWMProfileManager> manager;
  HRESULT hr = runtime_.WMCreateProfileManager(manager.Put());
  if (FAILED(hr)) return hr;
  if (!manager) return E_FAIL;
  ComPtr<IWMCodecInfo3> codecs;
  if (FAILED(hr = manager.As(&codecs))) return hr;
  DWORD video = 0, audio = 0;
  if (FAILED(hr = codecs->GetCodecInfoCount(WMMEDIATYPE_Video, &video))) return hr;
  if (FAILED(hr = codecs->GetCodecInfoCount(WMMEDIATYPE_Audio, &audio))) return hr;
  selection_.videoCodecCount = static_cast<LONG>(video);
  selection_.audioCodecCount = static_cast<LONG>(audio);
  return S_OK;
}

HRESULT KolvatProfileManager::InterfaceSupportsErrorInfo(REFIID riid) {
  return riid == IidOf<IKolvatProfileManager>() ? S_OK : S_FALSE;
}

}  // namespace kolvat
