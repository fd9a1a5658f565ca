/*
 * Checks an output path: its extension against the format written, whether something already
 * stands there, and whether its last folder has to be made. Each check returns quietly when all is
 * well and throws otherwise.
 */
#include "output_names.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>

#include "failure.h"
#include "options.h"

namespace kolvat::cli {

std::string ExtensionOf(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  // The cast keeps bytes above 127 from reaching tolower as negative values, which it does not
  // allow.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

void RequireExtension(const std::string& path, const std::vector<std::string>& extensions, const std::string& what) {
  if (std::find(extensions.begin(), extensions.end(), ExtensionOf(path)) != extensions.end()) return;
  std::string list;
  // Three extensions read ".a, .b or .c", two read ".a or .b".
  for (std::size_t i = 0; i < extensions.size(); ++i)
    list += (i == 0 ? "" : i + 1 == extensions.size() ? " or " : ", ") + extensions[i];
  throw UsageError("OUT must end in " + list + " (" + what + "), not '" + path + "'");
}

void RefuseToReplace(const std::string& path, bool overwrite) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return;
  // Tested before `overwrite`, so -y does not get past a folder.
  if (S_ISDIR(info.st_mode)) ThrowToolFailure(path, "Is a folder, not a file");
  if (!overwrite) ThrowToolFailure(path, "File exists (give -y or --overwrite to replace it)");
}

void MakeLastFolder(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) ThrowToolFailure(folder, "Not a folder");
    return;
  }
  // mkdir makes one level only, so a missing parent ends here.
  if (::mkdir(folder.c_str(), 0777) != 0) ThrowErrnoFailure(folder);
}

}  // namespace kolvat::cli
