#pragma once
// The ASF file being written: opened on a path, one stream per encoder,
// packets interleaved by time. Every write error is kept and reported by
// the call that meets it.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/wmf/ffmpeg/writer_av.h"

namespace kolvat::ffmpeg {

class Muxer {
 public:
  Muxer() = default;
  Muxer(const Muxer&) = delete;
  Muxer& operator=(const Muxer&) = delete;
  ~Muxer();  // closes without finishing when Finish was not reached

  [[nodiscard]] HRESULT Open(const std::string& path);
  // Streams are numbered in the order they are added; `encoder` must be open
  // and outlive the muxer's use of the stream.
  [[nodiscard]] HRESULT AddStream(const AVCodecContext* encoder, int* index);
  [[nodiscard]] HRESULT WriteHeader();
  // Takes the packet's contents (it comes back empty); times are in the
  // encoder's time base.
  [[nodiscard]] HRESULT WritePacket(int index, AVPacket* packet);
  // Lets one stream's packets come up to `span` (100-ns units) behind the
  // others' before the file takes the others on without waiting.
  void AllowLag(std::int64_t span);
  // Writes out the packets held back for interleaving.
  [[nodiscard]] HRESULT Flush();
  // Trailer, then close. The file is closed whatever the outcome. Fails
  // also when the name no longer leads to the file written (its folder was
  // removed or it was replaced), since the client would lose it unknowingly.
  [[nodiscard]] HRESULT Finish();
  // The largest packet written to a stream so far, bytes.
  std::uint32_t LargestPacket(int index) const {
    return index >= 0 && index < static_cast<int>(largest.size()) ? largest[index] : 0;
  }

 private:
  [[nodiscard]] HRESULT CheckIo(HRESULT fallback);
  void Close();

  AVFormatContext* ctx = nullptr;
  std::vector<const AVCodecContext*> encoders;
  std::vector<std::uint32_t> largest;  // kept past Finish, for the header's last touches
  bool headerWritten = false;
  // Which file the name led to when it was opened.
  std::string openedPath;
  bool identified = false;
  std::uint64_t device = 0, inode = 0;
};

}  // namespace kolvat::ffmpeg
