#include "platform/wmf/system_profiles.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace kolvat {

namespace fs = std::filesystem;

namespace {
constexpr const char* kFileName = "WMSysPr9.prx";

std::string InFolder(const fs::path& folder) { return (folder / kFileName).string(); }

bool IsFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// The folder of the file that holds this code: the shared library, or the
// program or Python extension it is linked into. Symbolic links are followed
// so that a link to the library (lib/libkolvatwmv.so) leads to the real tree.
fs::path CodeFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&CodeFolder), &info) || !info.dli_fname || !*info.dli_fname) return {};
  std::error_code ec;
  fs::path file = fs::canonical(info.dli_fname, ec);
  if (ec) file = fs::absolute(info.dli_fname, ec);
  return ec ? fs::path() : file.parent_path();
}
}  // namespace

std::string SystemProfileFilePathFrom(const std::string& codeFolder, std::string_view relativeFolders) {
  if (codeFolder.empty()) return {};
  while (!relativeFolders.empty()) {
    std::size_t colon = relativeFolders.find(':');
    std::string_view relative = relativeFolders.substr(0, colon);
    relativeFolders = colon == std::string_view::npos ? std::string_view() : relativeFolders.substr(colon + 1);
    if (relative.empty()) continue;
    std::string candidate = InFolder((fs::path(codeFolder) / relative).lexically_normal());
    if (IsFile(candidate)) return candidate;
  }
  return {};
}

std::string SystemProfileFilePath() {
  if (const char* dir = std::getenv("KOLVAT_SYSTEM_PROFILES_DIR"); dir && *dir) return InFolder(dir);
  std::string installed = SystemProfileFilePathFrom(CodeFolder().string(), KOLVAT_PROFILE_SEARCH);
  if (!installed.empty()) return installed;
  return InFolder(KOLVAT_SOURCE_DATA_DIR);
}

}  // namespace kolvat
