/*
 * Builds the full list of registry values for the module and applies it to a registry file. One
 * list drives both directions: registering sets each value, unregistering removes the same keys
 * and names. The file is loaded, changed in memory and saved once, so a failed load changes
 * nothing on disk.
 */
#include "shell/registration.h"

#include <dlfcn.h>

#include <filesystem>

#include "errors/class_ids.h"
#include "platform/com/bstr.h"
#include "shell/object_map.h"
#include "shell/type_library.h"

namespace kolvat {

namespace {

constexpr const char* kDefault = "@";

std::string Utf8(std::u16string_view text) { return Utf16ToUtf8(text); }

void AddApplication(std::vector<RegistryValue>& out) {
  const std::string appId = GuidToString(APPID_KolvatWMVFile);
  out.push_back({"AppID\\" + appId, kDefault, "KolvatWMVFile"});
  out.push_back({"AppID\\KolvatWMVFile.DLL", "AppID", appId});
}

// Links the names both ways: each ProgID leads to the CLSID, and the CLSID key leads back to both
// ProgIDs. CurVer points the version-independent ProgID at the versioned one.
void AddClass(std::vector<RegistryValue>& out, const ClassNames& names, const std::string& modulePath) {
  const std::string clsid = GuidToString(*names.clsid);
  const std::string progId = Utf8(names.progId);
  const std::string independent = Utf8(names.versionIndependentProgId);
  const std::string description = Utf8(names.description);
  out.push_back({progId, kDefault, description});
  out.push_back({progId + "\\CLSID", kDefault, clsid});
  out.push_back({independent, kDefault, description});
  out.push_back({independent + "\\CLSID", kDefault, clsid});
  out.push_back({independent + "\\CurVer", kDefault, progId});
  const std::string key = "CLSID\\" + clsid;
  out.push_back({key, kDefault, description});
  out.push_back({key, "AppID", GuidToString(APPID_KolvatWMVFile)});
  out.push_back({key + "\\ProgID", kDefault, progId});
  out.push_back({key + "\\VersionIndependentProgID", kDefault, independent});
  out.push_back({key + "\\Programmable", kDefault, ""});
  out.push_back({key + "\\InprocServer32", kDefault, modulePath});
  out.push_back({key + "\\InprocServer32", "ThreadingModel", "Apartment"});
  out.push_back({key + "\\TypeLib", kDefault, GuidToString(LIBID_KolvatWMVFileLib)});
}

void AddTypeLibrary(std::vector<RegistryValue>& out, const std::string& modulePath) {
  const std::string libId = GuidToString(LIBID_KolvatWMVFileLib);
  // Major 1 and minor 0 give "1.0", used in the library's key and in the Version value of each
  // interface.
  const std::string version = std::to_string(kTypeLibMajor) + "." + std::to_string(kTypeLibMinor);
  const std::string key = "TypeLib\\" + libId + "\\" + version;
  out.push_back({key, kDefault, Utf8(kTypeLibHelpString)});
  out.push_back({key + "\\" + std::to_string(kTypeLibLcid) + "\\linux", kDefault, modulePath});
  out.push_back({key + "\\FLAGS", kDefault, "0"});
  out.push_back({key + "\\HELPDIR", kDefault, std::filesystem::path(modulePath).parent_path().string()});
  // Interfaces described by the library, as type library registration lists them.
  for (const auto& [iid, name] : {std::pair{&IID_IWMVFile, "IWMVFile"},
                                  std::pair{&IID_IKolvatProfileManager, "IKolvatProfileManager"},
                                  std::pair{&DIID__IWMVFileEvents, "_IWMVFileEvents"}}) {
    const std::string itf = "Interface\\" + GuidToString(*iid);
    out.push_back({itf, kDefault, name});
    out.push_back({itf + "\\TypeLib", kDefault, libId});
    out.push_back({itf + "\\TypeLib", "Version", version});
  }
}

}  // namespace

// With the two classes of the object map this yields 41 values: 2 for the application, 13 for each
// class and 13 for the type library.
std::vector<RegistryValue> RegistrationEntries(const std::string& modulePath) {
  std::vector<RegistryValue> out;
  AddApplication(out);
  for (const ObjectMapEntry& entry : ObjectMap()) AddClass(out, *entry.names, modulePath);
  AddTypeLibrary(out, modulePath);
  return out;
}

HRESULT RegisterServer(const std::string& path, const std::string& modulePath) {
  // ModulePath returns an empty string when it fails, and a class registered without a path could
  // not be loaded.
  if (modulePath.empty()) return E_UNEXPECTED;
  RegistryFile registry;
  if (HRESULT hr = registry.Load(path); FAILED(hr)) return hr;
  for (const RegistryValue& value : RegistrationEntries(modulePath)) registry.Set(value);
  return registry.Save();
}

HRESULT UnregisterServer(const std::string& path) {
  RegistryFile registry;
  if (HRESULT hr = registry.Load(path); FAILED(hr)) return hr;
  bool changed = false;
  // Keys and names do not depend on the module path, so an empty one gives the same set. Remove
  // stands first in the expression so that it runs even after changed is true.
  for (const RegistryValue& value : RegistrationEntries(std::string()))
    changed = registry.Remove(value.key, value.name) || changed;
  // Without a match the file is not rewritten, nor created where it was missing.
  return changed ? registry.Save() : S_OK;
}

std::string ModulePath() {
  Dl_info info{};
  // The function's own address makes dladdr report the library that holds this code rather than
  // the program that loaded it.
  if (!dladdr(reinterpret_cast<void*>(&ModulePath), &info) || !info.dli_fname || !*info.dli_fname) return {};
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(info.dli_fname, ec);
  return ec ? std::string(info.dli_fname) : path.lexically_normal().string();
}

}  // namespace kolvat
