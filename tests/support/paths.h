#pragma once
#include <string>

namespace kolvat::test {

// Real media and profile files made by other tools (read-only).
std::string TestDataPath(const std::string& relative);
// Media generated at build time by tests/fixtures/gen-*.sh.
std::string FixturePath(const std::string& name);
// A fresh, empty folder for one test's output.
std::string TempDir(const std::string& tag);
std::string SourcePath(const std::string& relative);
std::string BinaryPath(const std::string& relative);

}  // namespace kolvat::test
