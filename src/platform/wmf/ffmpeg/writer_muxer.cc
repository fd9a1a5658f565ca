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
  if (!ctx_) return;
  if (ctx_->pb) avio_closep(&ctx_->pb);
  avformat_free_context(ctx_);
  ctx_ = nullptr;
  encoders_.clear();
  headerWritten_ = false;
}

HRESULT Muxer::Open(const std::string& path) {
  Close();
  largest_.clear();
  int err = avformat_alloc_output_context2(&ctx_, nullptr, "asf", nullptr);
  if (err < 0 || !ctx_) return HrFromAvError(err, E_OUTOFMEMORY);
  // The file protocol always: a name with a colon is still a file name.
  err = avio_open(&ctx_->pb, ("file:" + path).c_str(), AVIO_FLAG_WRITE);
  if (err < 0) {
    Close();
    return HrFromAvError(err, NS_E_FILE_OPEN_FAILED);
  }
  struct stat st {};
  path_ = path;
  identified_ = stat(path.c_str(), &st) == 0;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  return S_OK;
}

HRESULT Muxer::AddStream(const AVCodecContext* encoder, int* index) {
  if (!ctx_ || headerWritten_) return E_UNEXPECTED;
  AVStream* st = avformat_new_stream(ctx_, nullptr);
  if (!st) return E_OUTOFMEMORY;
  int err = avcodec_parameters_from_context(st->codecpar, encoder);
  if (err < 0) return HrFromAvError(err, E_FAIL);
  st->time_base = encoder->time_base;
  if (encoder->codec_type == AVMEDIA_TYPE_VIDEO) {
    st->avg_frame_rate = encoder->framerate;
    st->r_frame_rate = encoder->framerate;
  }
  encoders_.push_back(encoder);
  largest_.push_back(0);
  *index = st->index;
  return S_OK;
}

HRESULT Muxer::CheckIo(HRESULT fallback) {
  if (ctx_ && ctx_->pb && ctx_->pb->error < 0) return HrFromAvError(ctx_->pb->error, fallback);
  return S_OK;
}

HRESULT Muxer::WriteHeader() {
  if (!ctx_ || headerWritten_) return E_UNEXPECTED;
  int err = avformat_write_header(ctx_, nullptr);
  if (err < 0) return HrFromAvError(err, NS_E_FILE_WRITE);
  headerWritten_ = true;
  return CheckIo(NS_E_FILE_WRITE);
}

HRESULT Muxer::WritePacket(int index, AVPacket* packet) {
  if (!headerWritten_ || index < 0 || index >= static_cast<int>(encoders_.size())) return E_UNEXPECTED;
  HRESULT hr = CheckIo(NS_E_FILE_WRITE);
  if (FAILED(hr)) {
    av_packet_unref(packet);
    return hr;
  }
  packet->stream_index = index;
  if (packet->size > 0) largest_[index] = std::max(largest_[index], static_cast<std::uint32_t>(packet->size));
  av_packet_rescale_ts(packet, encoders_[index]->time_base, ctx_->streams[index]->time_base);
  int err = av_interleaved_write_frame(ctx_, packet);
  if (err < 0) return HrFromAvError(err, NS_E_FILE_WRITE);
  return CheckIo(NS_E_FILE_WRITE);
}

HRESULT Muxer::Flush() {
  if (!headerWritten_) return E_UNEXPECTED;
  int err = av_interleaved_write_frame(ctx_, nullptr);
  if (err < 0) return HrFromAvError(err, NS_E_FILE_WRITE);
  avio_flush(ctx_->pb);
  return CheckIo(NS_E_FILE_WRITE);
}

HRESULT Muxer::Finish() {
  if (!ctx_) return E_UNEXPECTED;
  HRESULT hr = S_OK;
  if (headerWritten_) {
    int err = av_write_trailer(ctx_);
    if (err < 0) hr = HrFromAvError(err, NS_E_FILE_WRITE);
    if (SUCCEEDED(hr)) hr = CheckIo(NS_E_FILE_WRITE);
  }
  if (ctx_->pb) {
    // avio_close drops flush errors, so flush and look first.
    avio_flush(ctx_->pb);
    if (SUCCEEDED(hr)) hr = CheckIo(NS_E_FILE_WRITE);
    int err = avio_closep(&ctx_->pb);
    if (err < 0 && SUCCEEDED(hr)) hr = HrFromAvError(err, NS_E_FILE_WRITE);
  }
  Close();
  struct stat st {};
  if (SUCCEEDED(hr) && identified_ &&
      (stat(path_.c_str(), &st) != 0 || st.st_dev != device_ || st.st_ino != inode_))
    hr = NS_E_FILE_WRITE;
  identified_ = false;
  return hr;
}

}  // namespace kolvat::ffmpeg
