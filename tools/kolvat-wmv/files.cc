/*
 * Checks input files, and writes outputs under a temporary name until a rename gives them the real
 * one. OutputFile and the signal handler share the temporary path through one static buffer, which
 * has room for one output at a time; the constructor fills it, and Commit or the destructor
 * empties it.
 */
#include "files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "failure.h"

namespace kolvat::cli {
namespace {

// The temporary file being written, removed if a signal ends the command.
// A plain buffer: the handler may touch nothing else.
char pendingTemporary[4096];

extern "C" void RemovePendingAndDie(int signal) {
  if (pendingTemporary[0]) ::unlink(pendingTemporary);
  // Restoring the default action and raising the signal again lets the parent process see a death
  // by that signal.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void WatchSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(s, RemovePendingAndDie);
}

}  // namespace

void RequireInputFile(const std::string& path) {
  if (path == "-") return;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) ThrowErrnoFailure(path);
  if (S_ISDIR(info.st_mode)) ThrowToolFailure(path, "Is a folder, not a file");
  if (::access(path.c_str(), R_OK) != 0) ThrowErrnoFailure(path);
}

OutputFile::OutputFile(const std::string& path, bool overwrite) : finalPath(path) {
  namespace fs = std::filesystem;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) ThrowToolFailure(path, "Is a folder, not a file");
    if (!overwrite) ThrowToolFailure(path, "File exists (give -y or --overwrite to replace it)");
  }
  const fs::path target(path);
  // A bare file name has an empty parent path, which stat would reject.
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  struct stat folderInfo {};
  if (::stat(folder.c_str(), &folderInfo) != 0) ThrowErrnoFailure(path);
  if (!S_ISDIR(folderInfo.st_mode)) ThrowToolFailure(path, "Not a directory");
  // With process id 123, "out/clip.wmv" becomes "out/.clip.part-123.wmv".
  temporary = (folder / ("." + target.stem().string() + ".part-" + std::to_string(::getpid()) +
                          target.extension().string()))
                   .string();
  // A path too long for the buffer is not recorded at all, because a shortened one could name
  // another file.
  if (temporary.size() < sizeof pendingTemporary) {
    std::memcpy(pendingTemporary, temporary.c_str(), temporary.size() + 1);
    WatchSignals();
  }
}

OutputFile::~OutputFile() {
  if (!committed) ::unlink(temporary.c_str());
  pendingTemporary[0] = 0;
}

void OutputFile::Commit() {
  // If the rename fails, committed stays false and the destructor removes the temporary file.
  if (std::rename(temporary.c_str(), finalPath.c_str()) != 0) ThrowErrnoFailure(finalPath);
  committed = true;
  pendingTemporary[0] = 0;
}

}  // namespace kolvat::cli
