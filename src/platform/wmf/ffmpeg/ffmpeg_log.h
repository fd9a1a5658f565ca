#pragma once
// FFmpeg's log and this library: FFmpeg's log level and callback belong to
// the whole process, so they are the host's to set. Only when the diagnostic
// log is asked for (KOLVAT_LOG) are FFmpeg's warnings and errors routed into
// it, with the context that raised them.

namespace kolvat::ffmpeg {

// Called before any FFmpeg object is made; does its work once.
void RouteFfmpegLog();

}  // namespace kolvat::ffmpeg
