#include "platform/wmf/ffmpeg/ffmpeg_log.h"

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/diagnostic_log.h"
#include "platform/runtime.h"

namespace kolvat::ffmpeg {
namespace {

std::atomic<FfmpegLogSink> sink{nullptr};

// Warnings FFmpeg gives on ordinary files, matched on the format text:
// - the ASF demuxer's timestamp probe during a seek misses a key frame now and
//   then and tries the next packet;
// - an audio decoder that takes one frame of a packet at a time is handed the
//   rest of the packet again, so nothing is lost.
constexpr std::array<const char*, 2> kNormalInput = {
    "asf_read_pts failed",
    "Multiple frames in a packet",
};

bool DescribesNormalInput(const char* format) {
  for (const char* text : kNormalInput)
    if (std::strncmp(format, text, std::strlen(text)) == 0) return true;
  return false;
}

FfmpegLogLevel LevelOf(int level) {
  if (level <= AV_LOG_FATAL) return FfmpegLogLevel::Fatal;
  if (level <= AV_LOG_ERROR) return FfmpegLogLevel::Error;
  return FfmpegLogLevel::Warning;
}

// "[name] text", without the context's address, which tells a reader nothing.
std::string Line(void* context, const char* format, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  std::size_t n = std::strlen(text);
  while (n && (text[n - 1] == '\n' || text[n - 1] == '\r')) --n;
  std::string line;
  const AVClass* avClass = context ? *static_cast<AVClass**>(context) : nullptr;
  if (avClass && avClass->item_name) {
    line += '[';
    line += avClass->item_name(context);
    line += "] ";
  }
  line.append(text, n);
  return line;
}

void Forward(void* context, int level, const char* format, va_list args) {
  if (format && DescribesNormalInput(format)) level = AV_LOG_VERBOSE;
  const int hostLevel = av_log_get_level();
  if (level > hostLevel) return;
  // Information is no problem: shown only to a host that asked for more.
  if (level > AV_LOG_WARNING && hostLevel <= AV_LOG_INFO) return;
  const FfmpegLogSink to = sink.load(std::memory_order_acquire);
  if (!to && !diag::Enabled()) return av_log_default_callback(context, level, format, args);
  if (level > AV_LOG_WARNING || !format) return;
  const std::string line = Line(context, format, args);
  if (line.empty()) return;
  if (diag::Enabled()) diag::Write("ffmpeg", line);
  if (to) to(LevelOf(level), line);
}

}  // namespace

void RouteFfmpegLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (diag::Enabled()) av_log_set_level(AV_LOG_WARNING);
    av_log_set_callback(&Forward);
  });
}

}  // namespace kolvat::ffmpeg

namespace kolvat {

void QuietFfmpegLogForHost() {
  ffmpeg::RouteFfmpegLog();
  if (!diag::Enabled()) av_log_set_level(AV_LOG_QUIET);
}

void SetFfmpegLogSink(FfmpegLogSink to) {
  ffmpeg::RouteFfmpegLog();
  ffmpeg::sink.store(to, std::memory_order_release);
}

}  // namespace kolvat
