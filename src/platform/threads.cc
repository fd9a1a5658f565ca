#include "platform/threads.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace kolvat {

namespace {

// The processors the scheduler lets this process use (taskset, a container's
// share), which may be fewer than the machine has.
int UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

int DefaultThreads() {
  if (const char* text = std::getenv("KOLVAT_THREADS"); text && *text) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (*end == '\0' && n >= 1 && n <= kMaxThreads) return static_cast<int>(n);
  }
  return std::clamp(UsableProcessors(), 1, 8);
}

}  // namespace kolvat
