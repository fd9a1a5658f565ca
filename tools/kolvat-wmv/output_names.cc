#include "output_names.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "options.h"

namespace kolvat::cli {

std::string ExtensionOf(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

void RequireExtension(const std::string& path, const std::vector<std::string>& extensions, const std::string& what) {
  if (std::find(extensions.begin(), extensions.end(), ExtensionOf(path)) != extensions.end()) return;
  std::string list;
  for (std::size_t i = 0; i < extensions.size(); ++i)
    list += (i == 0 ? "" : i + 1 == extensions.size() ? " or " : ", ") + extensions[i];
  throw UsageError("OUT must end in " + list + " (" + what + "), not '" + path + "'");
}

}  // namespace kolvat::cli
