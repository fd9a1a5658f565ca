#pragma once
// The module's exported entry points, as an activation client finds them
// with dlsym, and KolvatCreateInstance, which activates a registered class
// by ProgID or class id the way such a client does.
#include "kolvatwmv/export.h"
#include "kolvatwmv/unknown.h"


extern "C" {

// The class object (IClassFactory) of a class of the object map;
// CLASS_E_CLASSNOTAVAILABLE for any other class id.
KOLVAT_API kolvat::HRESULT DllGetClassObject(kolvat::REFCLSID clsid, kolvat::REFIID riid, void** ppv);
// S_OK when no object and no server lock is outstanding, else S_FALSE.
KOLVAT_API kolvat::HRESULT DllCanUnloadNow();
// Write / remove this module's entries in the component registry
// (RegistryFile::DefaultPath()).
KOLVAT_API kolvat::HRESULT DllRegisterServer();
KOLVAT_API kolvat::HRESULT DllUnregisterServer();

// `name` is a ProgID (either form, any case) or a class id in braces. Looks
// the class up in the component registry, loads the module registered for
// it and creates the object through that module's class object.
// CO_E_CLASSSTRING for an unknown ProgID or a malformed class id,
// REGDB_E_CLASSNOTREG for a class without a module, CO_E_DLLNOTFOUND when
// the module does not load, CO_E_ERRORINDLL when it has no
// DllGetClassObject.
KOLVAT_API kolvat::HRESULT KolvatCreateInstance(const kolvat::WCHAR* name, kolvat::REFIID riid, void** ppv);

}  // extern "C"

namespace kolvat {
using DllGetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void**);
}
