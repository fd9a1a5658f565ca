#pragma once
// Media types in the one-block form: the uncompressed ones the runtime and the
// component hand each other (bottom-up 24-bit RGB frames, interleaved 16-bit
// PCM), and an owned copy of what a media properties object holds. Video bit
// rates are each caller's own rule, so they are left to the caller.
#include "platform/wmf/media_props.h"
#include "platform/wmf/media_types.h"

namespace kolvat {

// Bytes in one RGB24 row, padded to 4 as in bitmaps.
DWORD Rgb24Stride(LONG width);

// Rectangles and bitmap header of bottom-up RGB24 frames of width x height
// (image size counts padded rows); dwBitRate is left at 0.
VIDEOINFOHEADER Rgb24VideoInfo(LONG width, LONG height, LONGLONG timePerFrame);

// A video media type carrying `format`: fixed-size samples of biSizeImage bytes.
MediaTypeBuffer Rgb24VideoType(const VIDEOINFOHEADER& format);

// 16-bit PCM, channels interleaved.
WAVEFORMATEX Pcm16Format(DWORD samplesPerSec, WORD channels);

// An audio media type carrying `format`: samples of whole blocks.
MediaTypeBuffer PcmAudioType(const WAVEFORMATEX& format);

// The largest media type taken from a properties object: far above any real
// format block, low enough that a wild size cannot exhaust memory.
inline constexpr DWORD kMaxMediaTypeSize = 1u << 20;

// The media type `props` holds, asked for in two calls (size, then fill), as
// an owned copy. Fails as either call fails; NS_E_INVALID_DATA for a size too
// small to hold the record or above kMaxMediaTypeSize, or a format block that
// does not lie inside what was filled.
[[nodiscard]] HRESULT CopyMediaType(IWMMediaProps* props, MediaTypeBuffer* type);

}  // namespace kolvat
