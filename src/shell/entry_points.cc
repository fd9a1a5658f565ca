/*
 * Exports the functions a COM loader calls: class lookup ends in a factory for the requested
 * class, and registration works on the registry file at its default path.
 */
#include "shell/entry_points.h"

#include "platform/com/module_lock.h"
#include "shell/class_factory.h"
#include "shell/registration.h"

using namespace kolvat;

extern "C" {

HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  const ObjectMapEntry* entry = FindObjectMapEntry(clsid);
  if (!entry) return CLASS_E_CLASSNOTAVAILABLE;
  return CreateComInstance<ClassFactory>(nullptr, riid, ppv, entry->create);
}

// S_FALSE for as long as the lock count is not zero.
HRESULT DllCanUnloadNow() { return ModuleLockCount() == 0 ? S_OK : S_FALSE; }

HRESULT DllRegisterServer() { return RegisterServer(RegistryFile::DefaultPath(), ModulePath()); }

HRESULT DllUnregisterServer() { return UnregisterServer(RegistryFile::DefaultPath()); }

}  // extern "C"
