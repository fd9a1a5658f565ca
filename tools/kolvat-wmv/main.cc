// kolvat-wmv: reads and writes Windows Media files from the command line.
// Dispatches to one subcommand; exit status 0 on success, 1 when the library
// or a file fails, 2 on a usage error.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "failure.h"

namespace kolvat::cli {
namespace {

const std::vector<const Command*>& Commands() {
  static const std::vector<const Command*> commands = {
      &InfoCommand(),     &FramesCommand(),       &AudioCommand(),        &EncodeCommand(),
      &ProfilesCommand(), &ProfileBuildCommand(), &ContactSheetCommand(), &DemoCommand(),
  };
  return commands;
}

void PrintOverview(std::FILE* out) {
  std::fprintf(out,
               "usage: kolvat-wmv COMMAND [ARGS...]\n"
               "       kolvat-wmv COMMAND --help\n\n"
               "Reads and writes Windows Media files (WMV, WMA, ASF) frame by frame.\n\n"
               "Commands:\n");
  for (const Command* c : Commands()) std::fprintf(out, "  %-14s %s\n", c->name, c->summary);
}

int Main(int argc, char** argv) {
  if (argc < 2) {
    PrintOverview(stderr);
    return 2;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    PrintOverview(stdout);
    return 0;
  }
  const Command* command = nullptr;
  for (const Command* c : Commands())
    if (name == c->name) command = c;
  if (!command) {
    std::fprintf(stderr, "kolvat-wmv: unknown command '%s'\n\n", name.c_str());
    PrintOverview(stderr);
    return 2;
  }
  try {
    Options options(std::vector<std::string>(argv + 2, argv + argc), command->options);
    if (options.Help()) {
      std::fputs(command->usage, stdout);
      return 0;
    }
    return command->run(options);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "kolvat-wmv %s: %s\n\n%s", command->name, e.what(), command->usage);
    return 2;
  } catch (const Failure& f) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", FailureLine(f).c_str());
    return 1;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "kolvat-wmv: out of memory\n");
    return 1;
  }
}

}  // namespace
}  // namespace kolvat::cli

int main(int argc, char** argv) { return kolvat::cli::Main(argc, argv); }
