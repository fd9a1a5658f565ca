#pragma once
// What ffprobe users look for beside the getters: each stream's real codec
// (the four-character code of video, the format tag of audio, read from the
// file's ASF header), the file's tags (through the runtime's header
// information), and whether the content is protected.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kolvat::cli {

struct StreamCodec {
  int number = 0;
  bool video = false;           // else audio
  std::string fourcc;           // video: "WMV3" ...
  std::uint16_t formatTag = 0;  // audio: 0x161 ...
  std::string codec;            // a name for people: "Windows Media Video 9"
};

struct FileDetails {
  bool isProtected = false;
  std::vector<StreamCodec> streams;
  std::vector<std::pair<std::string, std::string>> tags;  // name, value as text
};

// A name for people, from the video stream's four-character code.
std::string VideoCodecName(const std::string& fourcc);

// Never fails: what cannot be read is left out.
FileDetails ReadFileDetails(const std::string& path);

}  // namespace kolvat::cli
