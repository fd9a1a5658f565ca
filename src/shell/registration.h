#pragma once
// What the module writes into the component registry: the application
// entry, each class of the object map with its ProgIDs, and the type library
// with its interfaces.
#include <string>
#include <vector>

#include "shell/registry_file.h"

namespace kolvat {

// Every value, for a module found at `modulePath`.
std::vector<RegistryValue> RegistrationEntries(const std::string& modulePath);

// Writes them into / removes exactly them from the registry at `path`;
// other lines are kept as they stand.
HRESULT RegisterServer(const std::string& path, const std::string& modulePath);
HRESULT UnregisterServer(const std::string& path);

// Absolute path of the shared library holding this code.
std::string ModulePath();

}  // namespace kolvat
