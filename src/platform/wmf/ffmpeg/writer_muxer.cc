/*
 * Writes encoded packets from several streams into one ASF file. The order is Open, AddStream for
 * each encoder, WriteHeader, WritePacket as data arrives, then Finish; calls that find the context
 * or header in the wrong state return E_UNEXPECTED. Packet times are converted from the encoder's
 * time base to the stream's, and FFmpeg holds packets back to interleave them. Because output is
 * buffered, a disk error may surface late, so CheckIo looks at the I/O context around the writes.
 */
#include "platform/wmf/ffmpeg/writer_muxer.h"

#include <sys/stat.h>

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace kolvat::ffmpeg {

Muxer::~Muxer() { Close(); }

void Muxer::Close() {
  if (!ctx) return;
  // avformat_free_context does not close the I/O context, so that has to happen first.
  if (ctx->pb) avio_closep(&ctx->pb);
  avformat_free_context(ctx);
  ctx = nullptr;
  encoders.clear();
  headerWritten = false;
}

HRESULT Muxer::Open(const std::string& path) {
  Close();
  // Cleared here and not in Close, so LargestPacket still answers after Finish.
  largest.clear();
  int err = avformat_alloc_output_context2(&ctx, nullptr, "asf", nullptr);
  if (err < 0 || !ctx) return HrFromAvError(err, E_OUTOFMEMORY);
  // Times stay as the encoders give them: shifting the whole file to make a
  // sound encoder's start-up non-negative would move time 0 off the first
  // sample and picture written. ASF's preroll holds times below 0.
  ctx->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
  // The file protocol always: a name with a colon is still a file name.
  err = avio_open(&ctx->pb, ("file:" + path).c_str(), AVIO_FLAG_WRITE);
  if (err < 0) {
    Close();
    return HrFromAvError(err, NS_E_FILE_OPEN_FAILED);
  }
  struct stat st {};
  openedPath = path;
  // Taken after avio_open, when the file exists. If stat fails, identified stays false and Finish
  // skips its comparison.
  identified = stat(path.c_str(), &st) == 0;
  device = st.st_dev;
  inode = st.st_ino;
  return S_OK;
}

HRESULT Muxer::AddStream(const AVCodecContext* encoder, int* index) {
  if (!ctx || headerWritten) return E_UNEXPECTED;
  AVStream* st = avformat_new_stream(ctx, nullptr);
  if (!st) return E_OUTOFMEMORY;
  int err = avcodec_parameters_from_context(st->codecpar, encoder);
  if (err < 0) return HrFromAvError(err, E_FAIL);
  // Only a request: writing the header may replace it, which is why WritePacket rescales to the
  // stream's own base.
  st->time_base = encoder->time_base;
  if (encoder->codec_type == AVMEDIA_TYPE_VIDEO) {
    st->avg_frame_rate = encoder->framerate;
    st->r_frame_rate = encoder->framerate;
  }
  encoders.push_back(encoder);
  // Both vectors grow together with the stream list, so one index serves all three.
  largest.push_back(0);
  *index = st->index;
  return S_OK;
}

// The I/O context keeps its error after a failed write, so a failure in an earlier buffered write
// is still found here.
HRESULT Muxer::CheckIo(HRESULT fallback) {
  if (ctx && ctx->pb && ctx->pb->error < 0) return HrFromAvError(ctx->pb->error, fallback);
  return S_OK;
}

HRESULT Muxer::WriteHeader() {
  if (!ctx || headerWritten) return E_UNEXPECTED;
  int err = avformat_write_header(ctx, nullptr);
  if (err < 0) return HrFromAvError(err, NS_E_FILE_WRITE);
  headerWritten = true;
  return CheckIo(NS_E_FILE_WRITE);
}

HRESULT Muxer::WritePacket(int index, AVPacket* packet) {
  if (!headerWritten || index < 0 || index >= static_cast<int>(encoders.size())) return E_UNEXPECTED;
  HRESULT hr = CheckIo(NS_E_FILE_WRITE);
  if (FAILED(hr)) {
    av_packet_unref(packet);
    return hr;
  }
  packet->stream_index = index;
  // Must come before the write, which takes the packet's contents and leaves it blank.
  if (packet->size > 0) largest[index] = std::max(largest[index], static_cast<std::uint32_t>(packet->size));
  // 48000 ticks of 1/48000 second become 1000 in a millisecond base.
  av_packet_rescale_ts(packet, encoders[index]->time_base, ctx->streams[index]->time_base);
  int err = av_interleaved_write_frame(ctx, packet);
  if (err < 0) return HrFromAvError(err, NS_E_FILE_WRITE);
  return CheckIo(NS_E_FILE_WRITE);
}

void Muxer::AllowLag(std::int64_t span) {
  // FFmpeg counts this limit in microseconds, so a span of 200000000 (20 seconds) becomes
  // 20000000. The limit is raised but never lowered.
  if (ctx) ctx->max_interleave_delta = std::max<std::int64_t>(ctx->max_interleave_delta, span / 10);
}

HRESULT Muxer::Flush() {
  if (!headerWritten) return E_UNEXPECTED;
  // A null packet empties the interleaving queue; avio_flush then pushes the buffered bytes out,
  // so CheckIo sees their errors too.
  int err = av_interleaved_write_frame(ctx, nullptr);
  if (err < 0) return HrFromAvError(err, NS_E_FILE_WRITE);
  avio_flush(ctx->pb);
  return CheckIo(NS_E_FILE_WRITE);
}

HRESULT Muxer::Finish() {
  if (!ctx) return E_UNEXPECTED;
  HRESULT hr = S_OK;
  // The trailer is valid only after a header; without one the file is just closed. From here on hr
  // keeps the first failure while the cleanup carries on.
  if (headerWritten) {
    int err = av_write_trailer(ctx);
    if (err < 0) hr = HrFromAvError(err, NS_E_FILE_WRITE);
    if (SUCCEEDED(hr)) hr = CheckIo(NS_E_FILE_WRITE);
  }
  if (ctx->pb) {
    // avio_close drops flush errors, so flush and look first.
    avio_flush(ctx->pb);
    if (SUCCEEDED(hr)) hr = CheckIo(NS_E_FILE_WRITE);
    int err = avio_closep(&ctx->pb);
    if (err < 0 && SUCCEEDED(hr)) hr = HrFromAvError(err, NS_E_FILE_WRITE);
  }
  // Also clears the context, so a second Finish returns E_UNEXPECTED.
  Close();
  struct stat st {};
  if (SUCCEEDED(hr) && identified &&
      (stat(openedPath.c_str(), &st) != 0 || st.st_dev != device || st.st_ino != inode))
    hr = NS_E_FILE_WRITE;
  identified = false;
  return hr;
}

}  // namespace kolvat::ffmpeg
