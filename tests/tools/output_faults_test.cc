// The command's outputs under faults: a file-size limit met at each stage of
// writing (with SIGXFSZ ignored, so that writes fail, and with it left to
// end the command), a full file system, a full standard output, and the
// signals that end a command. Each case ends in a whole file that ffprobe
// and the library read, or in exit status 1 with the cause (or death by the
// signal); the file that was there before is untouched, and no temporary
// file is left beside it.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/paths.h"
#include "support/run_command.h"
#include "tools/run_tool.h"

namespace kolvat::test {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int exitCode = -1;  // -1 when ended by a signal
  int signal = 0;
  std::string err;
};

struct Limits {
  rlim_t fileSize = RLIM_INFINITY;
  bool ignoreXfsz = false;
  std::string stdoutPath = "/dev/null";
};

// Runs the command with the limits; `during` is called with its process id
// while it runs.
Outcome RunLimited(const std::vector<std::string>& args, const Limits& limits,
                   const std::function<void(pid_t)>& during = {}) {
  const std::string errPath = TempDir("faults-stderr") + "/err";
  std::vector<std::string> argv = {ToolPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    rlimit limit{limits.fileSize, limits.fileSize};
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, limits.ignoreXfsz ? SIG_IGN : SIG_DFL);
    for (int s : {SIGINT, SIGTERM}) signal(s, SIG_DFL);
    const int in = open("/dev/null", O_RDONLY), out = open(limits.stdoutPath.c_str(), O_WRONLY),
              err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0), dup2(out, 1), dup2(err, 2);
    execv(raw[0], raw.data());
    _exit(127);
  }
  if (during) during(pid);
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome o;
  if (WIFEXITED(status)) o.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
  o.err = ReadFileBytes(errPath);
  return o;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

constexpr const char* kOld = "the file that was there before";
constexpr int kFrames = 60;
const std::vector<std::string> kEncode = {"--pattern", "2", "--size", "320x240", "--rate", "30", "-y"};

std::vector<std::string> EncodeArgs(const std::string& out) {
  std::vector<std::string> args = {"encode", out};
  args.insert(args.end(), kEncode.begin(), kEncode.end());
  return args;
}

// A whole file: ffprobe reads it without a word and counts its pictures; the
// library reads as many.
void ExpectWholeFile(const std::string& path) {
  EXPECT_EQ(RunCommand("ffprobe -v error -i " + ShellQuote(path) + " 2>&1"), "");
  EXPECT_EQ(RunCommand("ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames "
                       "-of csv=p=0 " + ShellQuote(path)),
            std::to_string(kFrames) + "\n");
  const ToolRun info = RunTool({"info", path, "--json"});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(JsonNumber(info.out, "videoFramesCount"), kFrames);
}

TEST(OutputFaults, EncodeUnderAFileSizeLimit) {
  const std::string folder = TempDir("encode-limit");
  const std::string reference = folder + "/reference.wmv";
  ASSERT_EQ(RunLimited(EncodeArgs(reference), {}).exitCode, 0);
  const auto whole = static_cast<rlim_t>(fs::file_size(reference));
  fs::remove(reference);

  enum Expect { kWhole, kFails, kKilled };
  struct Case {
    const char* name;
    rlim_t limit;
    bool ignoreXfsz;
    Expect expect;
  };
  // The header rewrite at the end copies the file with a larger header: the
  // last hundred bytes are the copy's.
  const Case cases[] = {
      {"media, writes fail", whole / 2, true, kFails},
      {"media, SIGXFSZ", whole / 2, false, kKilled},
      {"header rewrite, writes fail", whole - 100, true, kFails},
      {"last byte of the header rewrite", whole - 1, true, kFails},
      {"last byte of the header rewrite, SIGXFSZ", whole - 1, false, kKilled},
      {"room enough", whole, true, kWhole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = folder + "/out.wmv";
    WriteFileBytes(out, kOld);
    const Outcome o = RunLimited(EncodeArgs(out), {c.limit, c.ignoreXfsz});
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"out.wmv"}) << "a temporary file was left";
    switch (c.expect) {
      case kWhole:
        EXPECT_EQ(o.exitCode, 0) << o.err;
        ExpectWholeFile(out);
        break;
      case kFails:
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_NE(o.err.find("kolvat-wmv: " + out + ": "), std::string::npos) << o.err;
        EXPECT_EQ(ReadFileBytes(out), kOld);
        break;
      case kKilled:
        EXPECT_EQ(o.signal, SIGXFSZ);
        EXPECT_EQ(ReadFileBytes(out), kOld);
        break;
    }
  }
}

// SIGINT, SIGTERM and SIGXFSZ (sent) while the file is being written.
TEST(OutputFaults, SignalsLeaveNoTemporary) {
  for (int sig : {SIGINT, SIGTERM, SIGXFSZ, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    const std::string folder = TempDir("encode-signal");
    const std::string out = folder + "/out.wmv";
    WriteFileBytes(out, kOld);
    std::vector<std::string> args = {"encode", out, "--pattern", "600", "--size", "320x240", "-y"};
    const Outcome o = RunLimited(args, {}, [&](pid_t pid) {
      // Until the temporary has grown: the command is in the middle of it.
      const std::string temp = folder + "/.out.part-" + std::to_string(pid) + ".wmv";
      for (int i = 0; i < 600; ++i) {
        std::error_code error;
        if (fs::file_size(temp, error) > 100000 && !error) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      kill(pid, sig);
    });
    EXPECT_EQ(o.signal, sig) << o.err;
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"out.wmv"});
    EXPECT_EQ(ReadFileBytes(out), kOld);
  }
}

// A full file system: a small tmpfs of the process's own (in a user and
// mount namespace), where the machine allows one.
TEST(OutputFaults, FullFileSystem) {
  if (RunCommand("unshare -Urm true 2>/dev/null && echo yes") != "yes\n")
    GTEST_SKIP() << "no user namespaces here to mount a small file system in";
  const std::string folder = TempDir("full-fs");
  const std::string mount = folder + "/mnt";
  fs::create_directory(mount);
  const std::string reference = folder + "/reference.wmv";
  ASSERT_EQ(RunLimited(EncodeArgs(reference), {}).exitCode, 0);
  const std::uintmax_t whole = fs::file_size(reference);
  const std::string media = FixturePath("mf-av-320x240-25.wmv");

  struct Case {
    const char* name;
    std::uintmax_t size;  // of the file system
    std::string target;   // in it
    std::vector<std::string> args;
    bool fits;
  };
  // The temporary and the header rewrite's copy of it need room side by side.
  const auto in = [&](const std::string& name) { return mount + "/" + name; };
  const Case cases[] = {
      {"encode: full in the media", whole / 2, "out.wmv", EncodeArgs(in("out.wmv")), false},
      {"encode: full in the header rewrite", whole * 3 / 2, "out.wmv", EncodeArgs(in("out.wmv")), false},
      {"encode: room enough", whole * 3, "out.wmv", EncodeArgs(in("out.wmv")), true},
      {"audio", 32 * 1024, "out.wav", {"audio", media, "--out", in("out.wav"), "-y"}, false},
      {"contact-sheet", 32 * 1024, "out.png", {"contact-sheet", media, in("out.png"), "-y"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Mounted, the older file put there, the command run, then what the
    // file system holds and what the target holds.
    std::string command = "mount -t tmpfs -o size=" + std::to_string(c.size) + " tmpfs " + ShellQuote(mount) +
                          " && cd " + ShellQuote(mount) + " && printf %s " + ShellQuote(kOld) + " > " + c.target +
                          " && " + ShellQuote(ToolPath());
    for (const auto& a : c.args) command += " " + ShellQuote(a);
    command += " >/dev/null 2>" + ShellQuote(folder + "/err") + "; echo \"exit $?\"; ls -A";
    command += c.fits ? " && ffprobe -v error -i " + c.target + " 2>&1 && echo probed" : " && cat " + c.target;
    const std::string seen = RunCommand("unshare -Urm sh -c " + ShellQuote(command));
    const std::string err = ReadFileBytes(folder + "/err");
    if (c.fits) {
      EXPECT_EQ(seen, "exit 0\n" + c.target + "\nprobed\n") << err;
    } else {
      EXPECT_EQ(seen, "exit 1\n" + c.target + "\n" + kOld) << err;
      EXPECT_NE(err.find("kolvat-wmv: " + in(c.target) + ": "), std::string::npos) << err;
    }
  }
}

// Standard output on a full disk: what the command printed is part of its
// work.
TEST(OutputFaults, FullStandardOutputFails) {
  const std::string media = FixturePath("mf-av-320x240-25.wmv");
  const std::vector<std::vector<std::string>> commands = {
      {"info", media},
      {"info", media, "--json"},
      {"profiles"},
      {"profiles", "--json"},
      {"audio", media, "--out", "-"},
      {"frames", media, "--out", "-", "--format", "raw", "--count", "3"},
      {"--version"},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args.back() : ""));
    Limits limits;
    limits.stdoutPath = "/dev/full";
    const Outcome o = RunLimited(args, limits);
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_NE(o.err.find("No space left on device"), std::string::npos) << o.err;
  }
}

// audio with a file-size limit one byte short of the WAV file: no shorter
// file, and an older one stays.
TEST(OutputFaults, AudioOneByteShort) {
  const std::string media = FixturePath("mf-av-320x240-25.wmv");
  const std::string folder = TempDir("audio-limit");
  const std::string out = folder + "/out.wav";
  ASSERT_EQ(RunLimited({"audio", media, "--out", out}, {}).exitCode, 0);
  const auto size = static_cast<rlim_t>(fs::file_size(out));
  WriteFileBytes(out, kOld);
  const Outcome o = RunLimited({"audio", media, "--out", out, "-y"}, {size - 1, true});
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_NE(o.err.find("File too large"), std::string::npos) << o.err;
  EXPECT_EQ(ReadFileBytes(out), kOld);
  EXPECT_EQ(Entries(folder), std::vector<std::string>{"out.wav"});
}

}  // namespace
}  // namespace kolvat::test
