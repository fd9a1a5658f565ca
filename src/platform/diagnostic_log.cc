#include "platform/diagnostic_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace kolvat::diag {
namespace {

struct Sink {
  std::FILE* file = nullptr;
  std::mutex lock;

  Sink() {
    const char* target = std::getenv("KOLVAT_LOG");
    if (!target || !*target) return;
    if (std::strcmp(target, "stderr") == 0) {
      file = stderr;
    } else {
      file = std::fopen(target, "a");
    }
  }
};

Sink& TheSink() {
  // Made on first use, so the variable is read once; never destroyed, since
  // FFmpeg may still log from other objects' destructors at exit.
  static Sink* sink = new Sink;
  return *sink;
}

}  // namespace

bool Enabled() { return TheSink().file != nullptr; }

void Write(std::string_view where, std::string_view what) {
  Sink& sink = TheSink();
  if (!sink.file) return;
  std::lock_guard<std::mutex> hold(sink.lock);
  std::fprintf(sink.file, "kolvat: %.*s: %.*s\n", static_cast<int>(where.size()), where.data(),
               static_cast<int>(what.size()), what.data());
  std::fflush(sink.file);
}

void WriteMapped(std::string_view where, HRESULT cause, long code) {
  char text[96];
  std::snprintf(text, sizeof text, "cause 0x%08X, reported as %ld", static_cast<unsigned>(cause), code);
  Write(where, text);
}

}  // namespace kolvat::diag
