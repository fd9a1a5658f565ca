#pragma once
// The classes this module serves, in registration order: the profile
// manager, then the media file object.
#include <span>

#include "errors/class_ids.h"
#include "platform/com/unknown.h"

namespace kolvat {

// Creates one object alone or aggregated (then `riid` must be IUnknown).
using ClassCreator = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);

struct ObjectMapEntry {
  const ClassNames* names;
  ClassCreator create;
};

std::span<const ObjectMapEntry> ObjectMap();
const ObjectMapEntry* FindObjectMapEntry(REFCLSID clsid);

}  // namespace kolvat
