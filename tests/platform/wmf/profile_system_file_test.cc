/*
 * Checks that the folder in KOLVAT_SYSTEM_PROFILES_DIR decides where the system profile file is
 * looked for, and that an empty value counts as no folder at all.
 */
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/wmf/system_profiles.h"

namespace kolvat {
namespace {

class SystemProfileFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("KOLVAT_SYSTEM_PROFILES_DIR")) saved = old, had = true;
  }
  void TearDown() override {
    if (had) setenv("KOLVAT_SYSTEM_PROFILES_DIR", saved.c_str(), 1);
    else unsetenv("KOLVAT_SYSTEM_PROFILES_DIR");
  }
  std::string saved;
  // Tells an unset variable from one set to empty: saved is empty in both cases, but TearDown must
  // restore them differently.
  bool had = false;
};

TEST_F(SystemProfileFileTest, EnvironmentFolderWins) {
  setenv("KOLVAT_SYSTEM_PROFILES_DIR", "/some/where", 1);
  EXPECT_EQ(SystemProfileFilePath(), "/some/where/WMSysPr9.prx");
}

TEST_F(SystemProfileFileTest, EmptyEnvironmentFallsBackToDataFolder) {
  setenv("KOLVAT_SYSTEM_PROFILES_DIR", "", 1);
  std::string path = SystemProfileFilePath();
  // The installed copy when there is one, else the source tree's.
  EXPECT_EQ(std::filesystem::path(path).filename(), "WMSysPr9.prx");
  EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
}

}  // namespace
}  // namespace kolvat
