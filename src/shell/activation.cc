// KolvatCreateInstance: class activation through the component registry.
#include <dlfcn.h>

#include <optional>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "shell/entry_points.h"
#include "shell/registry_file.h"

using namespace kolvat;

namespace {

// The class id a ProgID names: its own CLSID value, else that of its
// current version.
std::optional<GUID> ClsidFromProgId(const RegistryFile& registry, const std::string& progId) {
  std::string name = progId;
  for (int hop = 0; hop < 2; ++hop) {
    if (std::optional<std::string> clsid = registry.Find(name + "\\CLSID", "@")) return GuidFromString(*clsid);
    std::optional<std::string> current = registry.Find(name + "\\CurVer", "@");
    if (!current) break;
    name = *current;
  }
  return std::nullopt;
}

}  // namespace

extern "C" HRESULT KolvatCreateInstance(const WCHAR* name, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!name || !*name) return E_INVALIDARG;
  RegistryFile registry;
  if (HRESULT hr = registry.Load(RegistryFile::DefaultPath()); FAILED(hr)) return hr;

  const std::string text = Utf16ToUtf8(name);
  std::optional<GUID> clsid = text.front() == '{' ? GuidFromString(text) : ClsidFromProgId(registry, text);
  if (!clsid) return CO_E_CLASSSTRING;
  std::optional<std::string> module = registry.Find("CLSID\\" + GuidToString(*clsid) + "\\InprocServer32", "@");
  if (!module || module->empty()) return REGDB_E_CLASSNOTREG;

  // The module stays loaded: objects and class objects from it may outlive
  // this call, and loading the library that is already in the process only
  // hands back the same one.
  void* library = dlopen(module->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return CO_E_DLLNOTFOUND;
  auto getClassObject = reinterpret_cast<DllGetClassObjectFunction>(dlsym(library, "DllGetClassObject"));
  if (!getClassObject) return CO_E_ERRORINDLL;

  ComPtr<IClassFactory> factory;
  if (HRESULT hr = getClassObject(*clsid, IidOf<IClassFactory>(), factory.PutVoid()); FAILED(hr)) return hr;
  if (!factory) return E_UNEXPECTED;
  return factory->CreateInstance(nullptr, riid, ppv);
}
