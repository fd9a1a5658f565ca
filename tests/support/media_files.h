#pragma once
#include <string>
#include <vector>

namespace kolvat::test {

// Every .wmv fixture and, where the test data is present, every real .wmv
// file, by full path, sorted.
std::vector<std::string> EveryWmvFile();
// A test name made of a path's file name.
std::string FileTestName(const std::string& path);

}  // namespace kolvat::test
