#include "platform/wmf/system_profiles.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kolvat {

namespace {
constexpr const char* kFileName = "WMSysPr9.prx";

std::string InFolder(const std::string& folder) {
  return (std::filesystem::path(folder) / kFileName).string();
}
}  // namespace

std::string SystemProfileFilePath() {
  if (const char* dir = std::getenv("KOLVAT_SYSTEM_PROFILES_DIR"); dir && *dir) return InFolder(dir);
  std::string installed = InFolder(KOLVAT_INSTALL_DATA_DIR);
  std::error_code ec;
  if (std::filesystem::is_regular_file(installed, ec)) return installed;
  return InFolder(KOLVAT_SOURCE_DATA_DIR);
}

}  // namespace kolvat
