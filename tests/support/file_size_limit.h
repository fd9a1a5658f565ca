#pragma once
// A file-size limit for the life of the object, with SIGXFSZ ignored so
// that writes past it fail with EFBIG instead of ending the test program.
#include <sys/resource.h>

#include <csignal>

namespace kolvat::test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved);
    previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() { Lift(); }

  // Gives the old limit back before the object ends.
  void Lift() {
    if (lifted) return;
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    lifted = true;
  }

 private:
  rlimit saved{};
  void (*previous)(int) = SIG_DFL;
  bool lifted = false;
};

}  // namespace kolvat::test
