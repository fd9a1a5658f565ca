// kolvat-wmv: reads and writes Windows Media files from the command line.
// Dispatches to one subcommand; exit status 0 on success, 1 when the library
// or a file fails, 2 on a usage error.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "failure.h"
#include "files.h"
#include "platform/runtime.h"

namespace kolvat::cli {
namespace {

const std::vector<const Command*>& Commands() {
  static const std::vector<const Command*> commands = {
      &InfoCommand(),     &FramesCommand(),       &AudioCommand(),        &EncodeCommand(),
      &ProfilesCommand(), &ProfileBuildCommand(), &ContactSheetCommand(), &DemoCommand(),
  };
  return commands;
}

#ifndef KOLVAT_VERSION
#define KOLVAT_VERSION "unknown"
#endif

void PrintOverview(std::FILE* out) {
  std::fprintf(out,
               "usage: kolvat-wmv COMMAND [ARGS...]\n"
               "       kolvat-wmv COMMAND --help | kolvat-wmv help COMMAND\n"
               "       kolvat-wmv --version\n\n"
               "Reads and writes Windows Media files (WMV, WMA, ASF) frame by frame.\n\n"
               "Commands:\n");
  for (const Command* c : Commands()) std::fprintf(out, "  %-14s %s\n", c->name, c->summary);
  std::fprintf(out,
               "\nExit status: 0 on success; 1 when the library or a file fails, with one line on\n"
               "standard error; 2 on a usage error, with the usage.\n");
}

const Command* Find(const std::string& name) {
  for (const Command* c : Commands())
    if (name == c->name) return c;
  return nullptr;
}

// Text for a man page: backslashes doubled, leading dots and quotes kept
// from being read as requests.
std::string Roff(const std::string& text) {
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') out += "\\e";
    else if (c == '-') out += "\\-";
    else out += c;
    lineStart = c == '\n';
  }
  return out;
}

// The manual page, made from the usage texts so that the two never differ.
void PrintManPage() {
  std::printf(".TH KOLVAT-WMV 1 \"\" \"kolvat-wmv %s\" \"User Commands\"\n", KOLVAT_VERSION);
  std::printf(".SH NAME\nkolvat-wmv \\- read and write Windows Media files frame by frame\n");
  std::printf(".SH SYNOPSIS\n.B kolvat-wmv\n.I COMMAND\n[\\fIARGS\\fR...]\n.br\n.B kolvat-wmv\n\\-\\-version\n");
  std::printf(".SH DESCRIPTION\nReads and writes Windows Media files (WMV, WMA, ASF) frame by frame, through the\n"
              "kolvatwmv library.\n.SH COMMANDS\n");
  for (const Command* c : Commands()) {
    std::printf(".SS %s\n%s.\n.PP\n.nf\n%s.fi\n", c->name, Roff(c->summary).c_str(), Roff(c->usage).c_str());
  }
  std::printf(".SH EXIT STATUS\n0 on success; 1 when the library or a file fails, with one line on standard error,\n"
              "\\fBkolvat-wmv: FILE: DESCRIPTION (0xHRESULT)\\fR; 2 on a usage error, with the usage.\n"
              ".SH ENVIRONMENT\n.TP\n.B KOLVAT_SYSTEM_PROFILES_DIR\nthe folder of the system profile file WMSysPr9.prx\n");
}

int Main(int argc, char** argv) {
  // Failures here are one-line messages of the command's own.
  QuietFfmpegLogForHost();
  if (argc < 2) {
    PrintOverview(stderr);
    return 2;
  }
  const std::string name = argv[1];
  if (name == "--version" || name == "-V") {
    std::printf("kolvat-wmv %s\n", KOLVAT_VERSION);
    return 0;
  }
  // Not in the overview: the build makes the manual page with it.
  if (name == "--man-page") {
    PrintManPage();
    return 0;
  }
  if (name == "help" && argc > 2) {
    const Command* asked = Find(argv[2]);
    if (!asked) {
      std::fprintf(stderr, "kolvat-wmv: unknown command '%s'\n\n", argv[2]);
      PrintOverview(stderr);
      return 2;
    }
    std::fputs(asked->usage, stdout);
    return 0;
  }
  if (name == "--help" || name == "-h" || name == "help") {
    PrintOverview(stdout);
    return 0;
  }
  const Command* command = Find(name);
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

int main(int argc, char** argv) {
  kolvat::cli::HoldStandardOutput();
  const int code = kolvat::cli::Main(argc, argv);
  // What a command printed is part of its work: a full disk or a closed pipe
  // behind standard output is a failure, even after the rest succeeded.
  try {
    kolvat::cli::FinishStandardOutput();
  } catch (const kolvat::cli::Failure& f) {
    std::fprintf(stderr, "%s\n", kolvat::cli::FailureLine(f).c_str());
    return code == 0 ? 1 : code;
  }
  return code;
}
