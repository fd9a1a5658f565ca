/*
 * Sends FFmpeg's log lines to the diagnostic log when that is enabled. Otherwise
 * QuietFfmpegLogForHost silences FFmpeg, while RouteFfmpegLog leaves its settings alone.
 */
#include "platform/wmf/ffmpeg/ffmpeg_log.h"

#include <cstdarg>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/diagnostic_log.h"
#include "platform/runtime.h"

namespace kolvat::ffmpeg {
namespace {

void Forward(void* context, int level, const char* format, va_list args) {
  // FFmpeg calls a custom callback for messages of every level, so the filter has to be here.
  if (level > av_log_get_level()) return;
  char line[1024];
  // Set to 1 on each call, so that the context prefix is requested every time.
  int prefix = 1;
  av_log_format_line2(context, level, format, args, line, sizeof line, &prefix);
  std::size_t n = std::strlen(line);
  while (n && (line[n - 1] == '\n' || line[n - 1] == '\r')) --n;
  if (n) diag::Write("ffmpeg", std::string_view(line, n));
}

}  // namespace

void RouteFfmpegLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!diag::Enabled()) return;
    av_log_set_level(AV_LOG_WARNING);
    av_log_set_callback(&Forward);
  });
}

}  // namespace kolvat::ffmpeg

namespace kolvat {

void QuietFfmpegLogForHost() {
  if (diag::Enabled()) return ffmpeg::RouteFfmpegLog();
  av_log_set_level(AV_LOG_QUIET);
}

}  // namespace kolvat
