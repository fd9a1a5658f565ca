/*
 * Ties each class's names to a function that creates it with the default runtime; class lookup and
 * registration both read this one table.
 */
#include "shell/object_map.h"

#include <array>

#include "mediafile/wmv_file.h"
#include "profiles/kolvat_profile_manager.h"

namespace kolvat {

namespace {

HRESULT CreateProfileManager(IUnknown* outer, REFIID riid, void** ppv) {
  return KolvatProfileManager::CreateInstance(DefaultRuntime(), outer, riid, ppv);
}
HRESULT CreateMediaFile(IUnknown* outer, REFIID riid, void** ppv) {
  return WMVFile::CreateInstance(DefaultRuntime(), outer, riid, ppv);
}

constexpr std::array<ObjectMapEntry, 2> kObjectMap{{
    {&kKolvatProfileManagerNames, &CreateProfileManager},
    {&kWMVFileNames, &CreateMediaFile},
}};

}  // namespace

std::span<const ObjectMapEntry> ObjectMap() { return kObjectMap; }

// Linear search by CLSID; null tells the caller that the module does not serve the class.
const ObjectMapEntry* FindObjectMapEntry(REFCLSID clsid) {
  for (const ObjectMapEntry& entry : kObjectMap)
    if (*entry.names->clsid == clsid) return &entry;
  return nullptr;
}

}  // namespace kolvat
