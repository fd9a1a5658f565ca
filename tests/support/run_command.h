#pragma once
#include <string>

namespace kolvat::test {

// Standard output of a shell command (empty when it cannot be started).
std::string RunCommand(const std::string& command);

}  // namespace kolvat::test
