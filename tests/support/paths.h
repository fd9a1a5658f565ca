#pragma once
#include <string>

namespace kolvat::test {

// Real media and profile files made by other tools (read-only), in a folder
// beside the source tree that a clone may lack; tests that read it start with
// KOLVAT_REQUIRE_TESTDATA() and are skipped, named, without it.
std::string TestDataPath(const std::string& relative);
bool HaveTestData();
// Why the test is skipped: where the folder was expected and how to point elsewhere.
std::string TestDataMissing();
// Media generated at build time by tests/fixtures/gen-*.sh.
std::string FixturePath(const std::string& name);
// A fresh, empty folder for one test's output, removed when the process ends.
std::string TempDir(const std::string& tag);
std::string SourcePath(const std::string& relative);
std::string BinaryPath(const std::string& relative);
// The built public library, libkolvatwmv.so.
std::string SharedLibraryPath();

}  // namespace kolvat::test

// In a test body or SetUp (it returns from the function).
#define KOLVAT_REQUIRE_TESTDATA() \
  if (!::kolvat::test::HaveTestData()) GTEST_SKIP() << ::kolvat::test::TestDataMissing()
