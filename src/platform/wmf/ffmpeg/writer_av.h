#pragma once
// Shared by the writer's FFmpeg pieces: forward declarations (no FFmpeg
// header leaves the .cc files), owners with their deleters, and the mapping
// of FFmpeg error codes to HRESULTs.
#include <memory>

#include "platform/com/hresult.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;
struct AVAudioFifo;

namespace kolvat::ffmpeg {

struct AvDeleter {
  void operator()(AVCodecContext* p) const;
  void operator()(AVFrame* p) const;
  void operator()(AVPacket* p) const;
  void operator()(SwsContext* p) const;
  void operator()(SwrContext* p) const;
  void operator()(AVAudioFifo* p) const;
};
template <class T>
using AvPtr = std::unique_ptr<T, AvDeleter>;

// File errors keep their meaning (disk full, access denied, no such folder);
// anything else becomes `fallback`.
[[nodiscard]] HRESULT HrFromAvError(int err, HRESULT fallback);
// Codec errors carry no file meaning (some are a bare -1): only running out
// of memory is told apart.
[[nodiscard]] HRESULT HrFromCodecError(int err, HRESULT fallback);

}  // namespace kolvat::ffmpeg
