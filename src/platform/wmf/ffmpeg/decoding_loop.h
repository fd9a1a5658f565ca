#pragma once
// One decoder: send a packet, take the frames it gives. Keeps FFmpeg's raw
// error code of the last failure. Private to the runtime's .cc files.
#include "platform/wmf/ffmpeg/ffmpeg_deleters.h"

namespace kolvat::ffmpeg {

class DecodingLoop {
 public:
  // Opens a decoder for the stream with one thread (decoding parity with
  // `ffmpeg -threads 1`). False when the codec is missing or fails to open.
  bool Open(const AVStream* stream);
  bool IsOpen() const { return codecContext != nullptr; }
  AVCodecContext* Context() const { return codecContext.get(); }

  // Sends a packet (null: end of stream, the decoder gives what it holds).
  // A packet the decoder refuses is dropped; false then.
  bool Send(const AVPacket* packet);
  // The next decoded frame into `frame`; false when the decoder needs more
  // input or has nothing more.
  bool Receive(AVFrame* frame);
  // Starts over (after a seek): nothing buffered, no end-of-stream state.
  void Flush();
  bool Drained() const { return drained; }
  // Whether a packet or the end was sent since the decoder opened.
  bool Fed() const { return fed; }
  int LastError() const { return lastError; }

 private:
  // The video decoder first opened, kept after the first flush only for its
  // frame pool: every later decoder of this loop takes its pictures from it,
  // so that a seek does not start a pool of fresh (zeroed) pictures again.
  // Declared first: it outlives the decoder that draws on it.
  ScopedCodecContext poolOwner;
  ScopedCodecContext codecContext;
  ScopedCodecParameters parameters;  // to open a fresh decoder
  bool drained = false;
  bool fed = false;  // a packet or the end was sent since the decoder opened
  int lastError = 0;
};

}  // namespace kolvat::ffmpeg
