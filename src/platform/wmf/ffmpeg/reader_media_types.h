#pragma once
// The media types of the reader's outputs: bottom-up RGB24 pictures with a
// VIDEOINFOHEADER, 16-bit PCM with a WAVEFORMATEX. Private to the runtime's
// .cc files (FFmpeg types).
#include "platform/wmf/ffmpeg/ffmpeg_deleters.h"
#include "platform/wmf/media_types.h"

namespace kolvat::ffmpeg {

MediaTypeBuffer VideoOutputType(int width, int height, LONGLONG timePerFrame);
MediaTypeBuffer AudioOutputType(int rate, int channels);

// The frame duration the file declares: the header's average time per frame
// where the packets keep it, else the average frame rate the demuxer
// established; 0 when neither.
LONGLONG DeclaredFrameDuration(const AVStream* stream, LONGLONG headerTimePerFrame);
// A frame duration for pictures whose file declares none (never 0).
LONGLONG FallbackFrameDuration(const AVStream* stream);

// Whether a client's type can replace the output's: the same subtype, a
// picture size or PCM format the reader can convert to.
bool AcceptableOutputType(const MediaTypeBuffer& current, const MediaTypeBuffer& wanted);
DWORD MaxSampleSize(const MediaTypeBuffer& type);

}  // namespace kolvat::ffmpeg
