#pragma once
// One subcommand: its name, a line for the overview, its help text, the
// options it knows and the function that runs it (returning the exit status;
// failures are thrown as Failure or UsageError).
#include <string>
#include <vector>

#include "options.h"

namespace kolvat::cli {

struct Command {
  const char* name;
  const char* summary;
  const char* usage;  // full help, starting with the "usage:" line
  std::vector<OptionSpec> options;
  int (*run)(const Options& options);
};

const Command& InfoCommand();
const Command& FramesCommand();
const Command& AudioCommand();
const Command& EncodeCommand();
const Command& ProfilesCommand();
const Command& ProfileBuildCommand();
const Command& ContactSheetCommand();
const Command& DemoCommand();

}  // namespace kolvat::cli
