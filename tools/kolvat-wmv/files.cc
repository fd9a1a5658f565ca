#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "failure.h"

namespace kolvat::cli {
namespace {

// The temporary files being written, removed if a signal ends the command.
// Plain buffers claimed through an atomic flag: the handler may touch
// nothing else, and pictures are written from several threads at once.
struct Pending {
  std::atomic<bool> claimed{false};
  std::atomic<bool> ready{false};  // the name is whole: the handler may use it
  char path[4096];
};
constexpr int kPendingSlots = 64;
Pending pending[kPendingSlots];

extern "C" void RemovePendingAndDie(int signal) {
  for (Pending& p : pending)
    if (p.ready.load(std::memory_order_acquire)) ::unlink(p.path);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// A signal that was ignored when the command started stays ignored (a
// background job's SIGINT; with SIGXFSZ ignored a write past the size
// limit fails, and the failure is reported): only the default is replaced.
void WatchSignals() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) {
    struct sigaction now {};
    if (::sigaction(s, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemovePendingAndDie;
    sigemptyset(&action.sa_mask);
    ::sigaction(s, &action, nullptr);
  }
}

int Claim(const std::string& path) {
  if (path.size() >= sizeof pending[0].path) return -1;
  for (int i = 0; i < kPendingSlots; ++i) {
    bool free = false;
    if (!pending[i].claimed.compare_exchange_strong(free, true, std::memory_order_acquire)) continue;
    std::memcpy(pending[i].path, path.c_str(), path.size() + 1);
    pending[i].ready.store(true, std::memory_order_release);
    return i;
  }
  return -1;
}

void Release(int slot) {
  if (slot < 0) return;
  pending[slot].ready.store(false, std::memory_order_release);
  pending[slot].claimed.store(false, std::memory_order_release);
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
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  struct stat folderInfo {};
  if (::stat(folder.c_str(), &folderInfo) != 0) ThrowErrnoFailure(path);
  if (!S_ISDIR(folderInfo.st_mode)) ThrowToolFailure(path, "Not a directory");
  // Several outputs of one command (pictures) are told apart by a number.
  static std::atomic<unsigned> serial{0};
  const unsigned n = serial++;
  temporary = (folder / ("." + target.stem().string() + ".part-" + std::to_string(::getpid()) +
                          (n ? "-" + std::to_string(n) : "") + target.extension().string()))
                  .string();
  WatchSignals();
  slot = Claim(temporary);
}

OutputFile::~OutputFile() {
  if (stream) std::fclose(stream);
  if (!committed) ::unlink(temporary.c_str());
  Release(slot);
}

std::FILE* OutputFile::Stream() {
  if (!stream) {
    stream = std::fopen(temporary.c_str(), "wb");
    if (!stream) ThrowErrnoFailure(finalPath);
  }
  return stream;
}

void OutputFile::Write(const void* data, std::size_t bytes) {
  if (bytes && std::fwrite(data, 1, bytes, Stream()) != bytes) ThrowErrnoFailure(finalPath);
}

void OutputFile::CheckWrites() {
  if (!stream) return;
  // fclose may drop what fflush would have said; the stream's error flag
  // remembers a write that failed while buffered (errno is gone by then).
  errno = 0;
  const bool flushed = std::fflush(stream) == 0;
  const bool clean = !std::ferror(stream);
  int error = errno;
  const bool closed = std::fclose(stream) == 0;
  if (!closed && !error) error = errno;
  stream = nullptr;
  if (!flushed || !clean || !closed) {
    errno = error ? error : EIO;
    ThrowErrnoFailure(finalPath);
  }
}

void OutputFile::Commit(bool sync) {
  CheckWrites();
  // On the disk before it takes the real name: a crash then leaves the old
  // file or the whole new one.
  if (sync) Sync();
  if (std::rename(temporary.c_str(), finalPath.c_str()) != 0) ThrowErrnoFailure(finalPath);
  committed = true;
  Release(slot);
  slot = -1;
}

void OutputFile::Sync() const {
  const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowErrnoFailure(finalPath);
  const bool synced = ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  if (!synced && error != EINVAL) {  // EINVAL: a special file, nothing to sync
    errno = error;
    ThrowErrnoFailure(finalPath);
  }
}

void HoldStandardOutput() {
  // Into a file or a pipe, what is printed goes out in one piece at the end
  // where it is small, so a failure to write it is known with its cause.
  static char buffer[1 << 16];
  if (!::isatty(STDOUT_FILENO)) std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

void FinishStandardOutput() {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  if (!flushed || std::ferror(stdout)) {
    // A failure while printing, earlier, left no cause behind.
    if (!errno) ThrowToolFailure("standard output", "A write failed");
    ThrowErrnoFailure("standard output");
  }
}

}  // namespace kolvat::cli
