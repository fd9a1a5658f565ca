// The creation functions of the public interface: the classes themselves
// stay inside the library.
#include "kolvatwmv/kolvatwmv.h"
#include "mediafile/wmv_file.h"
#include "profiles/kolvat_profile_manager.h"

namespace kolvat {

HRESULT CreateWMVFile(IWMVFile** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  WMVFile* file = nullptr;
  HRESULT hr = WMVFile::Create(&file);
  if (SUCCEEDED(hr)) *out = file;
  return hr;
}

HRESULT CreateKolvatProfileManager(IKolvatProfileManager** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  KolvatProfileManager* manager = nullptr;
  HRESULT hr = KolvatProfileManager::Create(&manager);
  if (SUCCEEDED(hr)) *out = manager;
  return hr;
}

const char* LibraryVersion() { return KOLVAT_VERSION_STRING; }

}  // namespace kolvat
