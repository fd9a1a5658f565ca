#pragma once
// What the muxer cannot know when it writes the ASF header, set once the file
// is finished: each stream's bit rate (a Stream Bitrate Properties Object,
// and an Extended Stream Properties Object per stream, which is where FFmpeg
// reads a video stream's rate) and the play duration of what was really
// written, and the names the Codec List gives the codecs (the muxer writes
// its own short names).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/hresult.h"
#include "platform/com/types.h"

namespace kolvat::asf {

struct StreamFacts {
  WORD streamNumber = 0;     // 1..127
  DWORD bitrate = 0;         // bits per second
  DWORD bufferMs = 0;        // 0: the file's preroll
  DWORD maxObjectSize = 0;   // the largest sample in the stream, bytes
  QWORD timePerFrame = 0;    // 100-ns units; 0 for sound
};

struct HeaderFacts {
  std::vector<StreamFacts> streams;  // empty: no bit rates stated
  // Where the content ends, in 100-ns units from time 0 (preroll not
  // included); 0 leaves the durations as they are.
  QWORD contentEnd = 0;
  // What each stream's Codec List entry names, in the file's stream order
  // (the muxer lists one entry a stream, in that order); an empty name
  // leaves the entry's own.
  std::vector<std::u16string> codecNames;
};

// The header (from its first byte, `header.size()` bytes long) rewritten
// with `facts`; `fileSize` is the whole file's size now. Fails with
// NS_E_INVALID_DATA, leaving `out` alone, when the header does not parse.
[[nodiscard]] HRESULT PatchHeaderBytes(const std::vector<std::uint8_t>& header, std::uint64_t fileSize,
                                       const HeaderFacts& facts, std::vector<std::uint8_t>* out);

// Rewrites the file at `path` with its header patched. The new file is made
// beside it and renamed over it, so on any failure the file stays exactly as
// it was.
[[nodiscard]] HRESULT PatchAsfHeader(const std::string& path, const HeaderFacts& facts);

// Test seam: called with the temporary file's path just before it is
// renamed over the original; a failure it returns aborts the rewrite.
using BeforeRenameHook = HRESULT (*)(const std::string& tempPath);
void SetBeforeRenameHookForTesting(BeforeRenameHook hook);

}  // namespace kolvat::asf
