#include "platform/wmf/ffmpeg/writer_av.h"

#include <cerrno>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/diagnostic_log.h"

namespace kolvat::ffmpeg {

void AvDeleter::operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
void AvDeleter::operator()(AVFrame* p) const { av_frame_free(&p); }
void AvDeleter::operator()(AVPacket* p) const { av_packet_free(&p); }
void AvDeleter::operator()(SwsContext* p) const { sws_freeContext(p); }
void AvDeleter::operator()(SwrContext* p) const { swr_free(&p); }
void AvDeleter::operator()(AVAudioFifo* p) const { av_audio_fifo_free(p); }

namespace {

// The FFmpeg error text behind an HRESULT, for the diagnostic log.
HRESULT Noted(int err, HRESULT hr) {
  if (diag::Enabled()) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, text, sizeof text);
    char line[AV_ERROR_MAX_STRING_SIZE + 48];
    std::snprintf(line, sizeof line, "%s (%d), reported as 0x%08X", text, err, static_cast<unsigned>(hr));
    diag::Write("ffmpeg error", line);
  }
  return hr;
}

HRESULT MapAvError(int err, HRESULT fallback) {
  switch (err) {
    case AVERROR(ENOSPC):
    case AVERROR(EDQUOT):
    case AVERROR(EFBIG):
      return E_DISK_FULL;
    case AVERROR(EACCES):
    case AVERROR(EPERM):
    case AVERROR(EROFS):
    case AVERROR(EISDIR):
      return E_ACCESSDENIED;
    case AVERROR(ENOENT):
    case AVERROR(ENOTDIR):
    case AVERROR(ENAMETOOLONG):
      return NS_E_FILE_OPEN_FAILED;
    case AVERROR(EIO):
      return NS_E_FILE_WRITE;
    case AVERROR(ENOMEM):
      return E_OUTOFMEMORY;
    default:
      return fallback;
  }
}

}  // namespace

HRESULT HrFromAvError(int err, HRESULT fallback) { return Noted(err, MapAvError(err, fallback)); }

HRESULT HrFromCodecError(int err, HRESULT fallback) {
  return Noted(err, err == AVERROR(ENOMEM) ? E_OUTOFMEMORY : fallback);
}

}  // namespace kolvat::ffmpeg
