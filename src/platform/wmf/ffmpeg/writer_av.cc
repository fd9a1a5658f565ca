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
#include "platform/wmf/file_errors.h"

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

// FFmpeg's file errors are errno values in its AVERROR form; its own codes
// (end of file, invalid data) lie far outside errno's range.
HRESULT MapAvError(int err, HRESULT fallback) {
  return err < 0 && err > -4096 ? HrFromErrno(AVUNERROR(err), fallback) : fallback;
}

}  // namespace

HRESULT HrFromAvError(int err, HRESULT fallback) { return Noted(err, MapAvError(err, fallback)); }

HRESULT HrFromCodecError(int err, HRESULT fallback) {
  return Noted(err, err == AVERROR(ENOMEM) ? E_OUTOFMEMORY : fallback);
}

}  // namespace kolvat::ffmpeg
