#pragma once
// FFmpeg's log and this library. The library puts its own callback in front
// of FFmpeg's printer when it first makes an FFmpeg object: lines that tell
// of no problem (information, and a few warnings that describe normal input,
// listed in the .cc) are dropped unless the host raised FFmpeg's log level
// above information; the rest goes to the host's sink when one is set
// (SetFfmpegLogSink, the Python module's `logging`), to the diagnostic log
// (KOLVAT_LOG), or else to FFmpeg's own printer on standard error. A host
// that sets its own callback afterwards keeps it.

namespace kolvat::ffmpeg {

// Called before any FFmpeg object is made; does its work once.
void RouteFfmpegLog();

}  // namespace kolvat::ffmpeg
