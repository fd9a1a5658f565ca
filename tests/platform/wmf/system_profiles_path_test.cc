// Finding the system profile file relative to the folder of the code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/wmf/system_profiles.h"
#include "support/paths.h"

namespace kolvat::test {
namespace {

namespace fs = std::filesystem;

// The search text is a colon-separated list of folders relative to codeFolder, tried from left to
// right. With "../../pkg/kolvatwmv/data:../share/kolvatwmv" both files can be reached from
// prefix/lib, and the packaged one is expected because its entry comes first.
TEST(SystemProfilesPath, FirstRelativeFolderHoldingTheFileWins) {
  const fs::path root = TempDir("system-profiles-path");
  // prefix/lib and prefix/bin stay empty but must exist, since a path such as prefix/lib/../share
  // is resolved through them.
  for (const char* dir : {"prefix/lib", "prefix/bin", "prefix/share/kolvatwmv", "pkg/kolvatwmv/data"})
    fs::create_directories(root / dir);
  std::ofstream(root / "prefix/share/kolvatwmv/WMSysPr9.prx") << "<profiles/>";
  std::ofstream(root / "pkg/kolvatwmv/data/WMSysPr9.prx") << "<profiles/>";
  const std::string installed = (root / "prefix/share/kolvatwmv/WMSysPr9.prx").string();
  const std::string packaged = (root / "pkg/kolvatwmv/data/WMSysPr9.prx").string();
  struct Case {
    std::string codeFolder, search, expected;
  } cases[] = {
      {(root / "prefix/lib").string(), "../share/kolvatwmv", installed},
      {(root / "prefix/bin").string(), "../share/kolvatwmv", installed},
      {(root / "pkg/kolvatwmv").string(), "../share/kolvatwmv:data", packaged},
      {(root / "pkg/kolvatwmv").string(), "::data:", packaged},     // empty entries are passed over
      {(root / "prefix/lib").string(), "data:../share/kolvatwmv", installed},
      {(root / "prefix/lib").string(), "../../pkg/kolvatwmv/data:../share/kolvatwmv", packaged},
      {(root / "prefix/lib").string(), "data", ""},                 // nowhere: the caller falls back
      {(root / "prefix/lib").string(), "", ""},
      {"", "../share/kolvatwmv", ""},                                // the code's file is unknown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codeFolder + " | " + c.search);
    const std::string found = SystemProfileFilePathFrom(c.codeFolder, c.search);
    // An empty result is compared as text, since fs::equivalent needs existing files.
    if (c.expected.empty()) {
      EXPECT_EQ(found, "");
    } else {
      // The result may still contain .. parts, so the files themselves are compared, not the path
      // strings.
      EXPECT_TRUE(fs::equivalent(found, c.expected)) << found;
    }
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace kolvat::test
