// kolvat-wmv's exit status: 0 on success, 1 with one line naming the file,
// the description and the HRESULT when the library fails (a missing file is
// named as such before the library is asked), 2 with the usage on a usage
// error.
#include <gtest/gtest.h>

#include "run_tool.h"

namespace kolvat::test {
namespace {

TEST(ExitStatus, LibraryFailureIsOneExactLine) {
  const std::string dir = TempDir("exit-missing");
  const std::string missing = dir + "/missing.wmv";
  const std::string notMedia = dir + "/not-media.wmv";
  {
    std::ofstream(notMedia) << "not a media file";
  }
  // line is the whole of standard error, newline included. The missing file and the folder are
  // reported without a code; only the file that exists but is not media carries the library's
  // description and HRESULT.
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"info", missing}, "kolvat-wmv: " + missing + ": No such file or directory\n"},
      {{"frames", missing, "--out", "-", "--format", "raw"}, "kolvat-wmv: " + missing + ": No such file or directory\n"},
      {{"audio", missing, "--out", "-"}, "kolvat-wmv: " + missing + ": No such file or directory\n"},
      {{"profiles", "--file", missing}, "kolvat-wmv: " + missing + ": No such file or directory\n"},
      {{"info", notMedia}, "kolvat-wmv: " + notMedia + ": File format error. (0x80040304)\n"},
      {{"info", dir}, "kolvat-wmv: " + dir + ": Is a folder, not a file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.status, 1);
    // Comparing the full text also rules out a second line, such as one printed by FFmpeg itself.
    EXPECT_EQ(run.err, c.line);
    // With --out - the samples or frames go to standard output, so a failed command must not have
    // put anything there.
    EXPECT_EQ(run.out, "");
  }
}

TEST(ExitStatus, UsageErrorsGiveTwoAndTheUsage) {
  const std::string file = FixturePath("mf-av-320x240-25.wmv");
  // The input file is a real one, so status 2 can come only from the arguments; a missing input
  // would give 1. Names such as x and out.wmv are relative and would land in the working directory
  // if a command got past its argument checks.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"no-such-command"},
      {"info"},
      {"info", file, "--bogus"},
      {"info", file, "extra"},
      {"frames", file},
      {"frames", file, "--out", "-", "--format", "gif"},
      {"frames", file, "--out", "-"},  // pictures cannot go to standard output
      {"frames", file, "--out", "x", "--size", "12by4"},
      {"frames", file, "--out", "x", "--start-frame", "1", "--start-ms", "1"},
      {"frames", file, "--out", "x", "--count", "-1"},
      {"audio", file, "--out", "-", "--channels", "9"},
      {"encode", "out.wmv"},
      {"encode", "out.wmv", "--pattern", "1", "--frames", "dir"},
      {"encode", "out.wmv", "--raw-video", "f.raw"},
      {"profile-build"},
      {"profile-build", "--out", "p.prx", "--version", "5"},
      {"contact-sheet", file},
      {"info", file, "--json=yes"},
  };
  for (const auto& args : cases) {
    // The arguments joined into one line tell which case failed, as the table has no names.
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    SCOPED_TRACE(joined);
    ToolRun run = RunTool(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("usage: kolvat-wmv"), std::string::npos) << run.err;
    // The usage goes to standard error here, so that output piped to another program stays empty.
    // Help that was asked for goes to standard output instead.
    EXPECT_EQ(run.out, "");
  }
}

TEST(ExitStatus, EveryCommandHasHelp) {
  for (const char* name :
       {"info", "frames", "audio", "encode", "profiles", "profile-build", "contact-sheet", "demo"}) {
    SCOPED_TRACE(name);
    ToolRun run = RunTool({name, "--help"});
    EXPECT_EQ(run.status, 0);
    // The help must begin with the usage line of this very command, not with the general one.
    EXPECT_EQ(run.out.rfind(std::string("usage: kolvat-wmv ") + name, 0), 0u) << run.out;
    ToolRun help = RunTool({"help", name});
    EXPECT_EQ(help.status, 0);
    // Both ways of asking must give the same text, byte for byte.
    EXPECT_EQ(help.out, run.out);
    // The manual page is made from the same texts.
    EXPECT_NE(ReadFileBytes(BinaryPath("tools/kolvat-wmv/kolvat-wmv.1")).find(std::string(".SS ") + name),
              std::string::npos);
  }
  ToolRun version = RunTool({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("kolvat-wmv ", 0), 0u);
  // Longer than the name and a newline alone, so some version text must follow, whatever it is.
  EXPECT_GT(version.out.size(), std::string("kolvat-wmv \n").size());
  // Help on an unknown command is a usage error, although help itself is a valid command.
  EXPECT_EQ(RunTool({"help", "no-such-command"}).status, 2);
  ToolRun overview = RunTool({"--help"});
  EXPECT_EQ(overview.status, 0);
  EXPECT_NE(overview.out.find("contact-sheet"), std::string::npos);
}

}  // namespace
}  // namespace kolvat::test
