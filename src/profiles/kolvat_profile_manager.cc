/*
 * Creates the manager object and turns its internal failures into one generic COM error. Creation
 * reads the codec counts before the name search, because that search loops up to those counts;
 * both steps fill `selection`, which the later codec choices read. The error overloads funnel into
 * the one without arguments, so clients get the same error whether or not the cause is logged.
 */
#include "profiles/kolvat_profile_manager.h"

#include <cstdio>
#include <new>
#include <string>

#include "errors/class_ids.h"
#include "errors/set_error_info.h"
#include "platform/diagnostic_log.h"

namespace kolvat {

namespace {
// The class reports every failure as this string number, which the module's
// table does not hold: clients see 0x8004FFF6 "Unknown Error".
constexpr std::uint16_t kGenericErrorResource = 0xFFF6;
}  // namespace

KolvatProfileManager::KolvatProfileManager(Runtime& runtime) : runtime(runtime) {}

HRESULT KolvatProfileManager::GenericError() {
  return SetErrorInfoFor(CLSID_KolvatProfileManager, ErrorDescription::Resource(kGenericErrorResource), 0, nullptr,
                         GUID_NULL, 0, &ComponentStrings());
}

// Passes `where` on explicitly, since the default argument would name this overload instead of the
// failing caller. E_FAIL, for example, is logged as "cause 0x80004005".
HRESULT KolvatProfileManager::GenericError(HRESULT cause, SourcePlace where) {
  if (diag::Enabled()) {
    char text[64];
    std::snprintf(text, sizeof text, "cause 0x%08X", static_cast<unsigned>(cause));
    return GenericError(text, where);
  }
  return GenericError();
}

HRESULT KolvatProfileManager::GenericError(const char* cause, SourcePlace where) {
  if (diag::Enabled()) diag::Write(where.function_name(), std::string(cause) + ", reported as the generic error");
  return GenericError();
}

HRESULT KolvatProfileManager::CreateInstance(Runtime& runtime, IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // An aggregated object hands its outer only its own IUnknown.
  if (outer && !(riid == IidOf<IUnknown>())) return CLASS_E_NOAGGREGATION;
  auto* object = new (std::nothrow) KolvatProfileManager(runtime);
  if (!object) return E_OUTOFMEMORY;
  object->SetOuterUnknown(outer);
  IUnknown* own = object->NonDelegatingUnknown();
  // Holds the object during set-up, before any caller owns it. After QueryInterface the matching
  // Release leaves only the reference handed out through `ppv`.
  own->AddRef();
  if (HRESULT hr = object->ReadCodecCounts(); FAILED(hr)) {
    own->Release();
    return GenericError(hr);
  }
  // A failed name search does not stop creation: generations without a match stay at -1, which the
  // choosers skip.
  object->FindCodecsByName();
  HRESULT hr = own->QueryInterface(riid, ppv);
  own->Release();
  return hr;
}

HRESULT KolvatProfileManager::Create(Runtime& runtime, KolvatProfileManager** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IKolvatProfileManager* itf = nullptr;
  // With no outer, the interface belongs to the object just made, so the downcast below is valid
  // and its reference passes to the caller.
  HRESULT hr = CreateInstance(runtime, nullptr, IidOf<IKolvatProfileManager>(), reinterpret_cast<void**>(&itf));
  if (FAILED(hr)) return hr;
  *out = static_cast<KolvatProfileManager*>(itf);
  return S_OK;
}

HRESULT KolvatProfileManager::ReadCodecCounts() {
  ComPtr<IWMProfileManager> manager;
  HRESULT hr = runtime.WMCreateProfileManager(manager.Put());
  if (FAILED(hr)) return hr;
  if (!manager) return E_FAIL;
  ComPtr<IWMCodecInfo3> codecs;
  if (FAILED(hr = manager.As(&codecs))) return hr;
  // Both counts are fetched before either is stored, so a failure leaves `selection` unchanged.
  DWORD video = 0, audio = 0;
  if (FAILED(hr = codecs->GetCodecInfoCount(WMMEDIATYPE_Video, &video))) return hr;
  if (FAILED(hr = codecs->GetCodecInfoCount(WMMEDIATYPE_Audio, &audio))) return hr;
  selection.videoCodecCount = static_cast<LONG>(video);
  selection.audioCodecCount = static_cast<LONG>(audio);
  return S_OK;
}

HRESULT KolvatProfileManager::InterfaceSupportsErrorInfo(REFIID riid) {
  return riid == IidOf<IKolvatProfileManager>() ? S_OK : S_FALSE;
}

}  // namespace kolvat
