/*
 * Resolves the places tests read from and write to. Inputs hang off folders fixed at build time by
 * KOLVAT_ macros, while TempDir makes output folders and notes them in one process-wide list,
 * whose destructor deletes them at exit.
 */
#include "support/paths.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <unistd.h>

namespace kolvat::test {

std::string TestDataPath(const std::string& relative) {
  return std::string(KOLVAT_TESTDATA_DIR) + "/" + relative;
}

bool HaveTestData() {
  std::error_code ec;
  // The error_code form makes an unreadable path count as missing instead of throwing.
  return std::filesystem::is_directory(KOLVAT_TESTDATA_DIR, ec);
}

std::string TestDataMissing() {
  return std::string("test data not found at ") + KOLVAT_TESTDATA_DIR +
         " (configure with -DKOLVAT_TESTDATA_DIR=<folder> to point elsewhere)";
}

std::string FixturePath(const std::string& name) {
  return std::string(KOLVAT_FIXTURES_DIR) + "/" + name;
}

namespace {

// The folders handed out, removed when the test process ends: some hold
// hundreds of megabytes of decoded media, and runs add up.
// KOLVAT_KEEP_TEMP=1 keeps them for a look after a failure.
class TempDirs {
 public:
  ~TempDirs() {
    // Unset, empty or starting with '0' means delete.
    if (const char* keep = std::getenv("KOLVAT_KEEP_TEMP"); keep && *keep && *keep != '0') return;
    std::error_code ec;
    // A destructor must not throw, so failures to delete are ignored.
    for (const auto& dir : dirs) std::filesystem::remove_all(dir, ec);
  }
  void Add(const std::filesystem::path& dir) {
    std::lock_guard lock(mutex);
    dirs.insert(dir);
  }

 private:
  std::mutex mutex;
  std::set<std::filesystem::path> dirs;
};

TempDirs& CreatedTempDirs() {
  // Built on first use and destroyed at normal process exit, which triggers the clean-up.
  static TempDirs dirs;
  return dirs;
}

}  // namespace

std::string TempDir(const std::string& tag) {
  namespace fs = std::filesystem;
  // The process id keeps parallel test programs apart. Within one process a repeated tag names the
  // same folder, and the next line empties it.
  fs::path dir = fs::temp_directory_path() /
                 ("kolvat-" + tag + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  CreatedTempDirs().Add(dir);
  return dir.string();
}

std::string SourcePath(const std::string& relative) {
  return std::string(KOLVAT_SOURCE_DIR) + "/" + relative;
}

std::string BinaryPath(const std::string& relative) {
  return std::string(KOLVAT_BINARY_DIR) + "/" + relative;
}

std::string SharedLibraryPath() { return KOLVAT_SHARED_LIBRARY; }

}  // namespace kolvat::test
