/*
 * Runs a command through popen's shell and collects its standard output until it ends; the exit
 * status is dropped.
 */
#include "support/run_command.h"

#include <cstdio>
#include <memory>

namespace kolvat::test {

std::string RunCommand(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  char buf[1 << 16];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0) out.append(buf, n);
  return out;
}

}  // namespace kolvat::test
