// FFmpeg's warnings and errors into Python's logging, logger
// "kolvatwmv.ffmpeg". FFmpeg logs on whatever thread it runs, mostly inside
// calls that have released the GIL, so lines are kept here and handed to
// logging on the calling thread once a member returns.
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "binding.h"
#include "platform/runtime.h"

namespace kolvat::python {
namespace {

// A damaged file can make FFmpeg complain on every packet; past this many
// unread lines the rest are counted, not kept.
constexpr std::size_t kMostKept = 200;

std::mutex pendingLock;
std::deque<std::pair<FfmpegLogLevel, std::string>> pending;
std::size_t dropped = 0;

void Keep(FfmpegLogLevel level, std::string_view line) {
  std::lock_guard<std::mutex> hold(pendingLock);
  if (pending.size() < kMostKept) pending.emplace_back(level, std::string(line));
  else ++dropped;
}

int PythonLevel(FfmpegLogLevel level) {
  switch (level) {
    case FfmpegLogLevel::Fatal: return 50;  // logging.CRITICAL
    case FfmpegLogLevel::Error: return 40;  // logging.ERROR
    case FfmpegLogLevel::Warning: break;
  }
  return 30;  // logging.WARNING
}

}  // namespace

void FlushFfmpegLog() {
  std::deque<std::pair<FfmpegLogLevel, std::string>> lines;
  std::size_t lost = 0;
  {
    std::lock_guard<std::mutex> hold(pendingLock);
    if (pending.empty() && !dropped) return;
    lines.swap(pending);
    std::swap(lost, dropped);
  }
  // The logger lives as long as the interpreter; never released at exit.
  static py::handle logger = py::module_::import("logging").attr("getLogger")("kolvatwmv.ffmpeg").release();
  try {
    for (const auto& [level, line] : lines) logger.attr("log")(PythonLevel(level), "%s", line);
    if (lost) logger.attr("warning")("%d more lines of FFmpeg's log were dropped", lost);
  } catch (py::error_already_set& e) {
    // A failing handler must not turn a member's result into an exception.
    e.discard_as_unraisable("kolvatwmv: handing FFmpeg's log to logging");
  }
}

void RegisterFfmpegLog(py::module_& m) {
  SetFfmpegLogSink(&Keep);
  m.def("_flush_ffmpeg_log", &FlushFfmpegLog, "Hands FFmpeg's lines kept so far to logging.");
}

}  // namespace kolvat::python
