#pragma once
// Helpers for the shell tests: a private component registry, and calls by
// name through IDispatch.
#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/dispatch.h"
#include "support/paths.h"

namespace kolvat::test {

// Points KOLVAT_REGISTRY at a file in a fresh folder for the test's life.
class PrivateRegistry {
 public:
  explicit PrivateRegistry(const std::string& tag) : path(TempDir("shell-" + tag) + "/registry") {
    if (const char* old = std::getenv("KOLVAT_REGISTRY")) oldValue = old, hadOld = true;
    setenv("KOLVAT_REGISTRY", path.c_str(), 1);
  }
  ~PrivateRegistry() {
    if (hadOld)
      setenv("KOLVAT_REGISTRY", oldValue.c_str(), 1);
    else unsetenv("KOLVAT_REGISTRY");
  }
  const std::string& Path() const { return path; }
  std::string Read() const {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void Write(const std::string& text) const { std::ofstream(path, std::ios::binary) << text; }

 private:
  std::string path, oldValue;
  bool hadOld = false;
};

// Registers the built shared library the way a client registers a module:
// loads it and calls its own DllRegisterServer, so the registry names that
// library (a test program holds a copy of the code but cannot be loaded).
inline HRESULT RegisterSharedLibrary() {
  void* module = dlopen(SharedLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    ADD_FAILURE() << dlerror();
    return E_FAIL;
  }
  auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllRegisterServer"));
  HRESULT hr = registerServer ? registerServer() : E_FAIL;
  dlclose(module);
  return hr;
}

inline VARIANT Str(const std::u16string& s) {
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = BstrFromUtf16(s);
  return v;
}
inline VARIANT Long(LONG n) {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

// Looks `name` up and invokes it with `args` in declaration order (they are
// handed over reversed, as automation passes them, and cleared afterwards).
inline HRESULT CallByName(IDispatch* object, const char16_t* name, WORD flags, std::vector<VARIANT> args,
                          VARIANT* result, EXCEPINFO* excep = nullptr) {
  DISPID id = DISPID_UNKNOWN;
  const WCHAR* names[] = {name};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 1033, &id);
  if (FAILED(hr)) return hr;
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS params;
  params.rgvarg = reversed.data();
  params.cArgs = static_cast<unsigned>(reversed.size());
  if (flags & DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &putId;
    params.cNamedArgs = 1;
  }
  unsigned argErr = 0;
  hr = object->Invoke(id, IID_NULL, 1033, flags, &params, result, excep, &argErr);
  for (VARIANT& v : reversed) VariantClear(&v);
  return hr;
}

}  // namespace kolvat::test
