#pragma once
// The read-only IWMProfile a reader answers with: the file's streams, their
// types, numbers and bit rates. Changing it is refused.
#include <string>
#include <vector>

#include "platform/wmf/profile.h"

namespace kolvat::ffmpeg {

struct ReaderStreamInfo {
  WORD number = 0;
  GUID majorType{};
  DWORD bitrate = 0;
  std::u16string language;  // RFC 1766 tag, empty when unknown
};

ComPtr<IWMProfile> CreateReaderProfile(std::vector<ReaderStreamInfo> streams);

}  // namespace kolvat::ffmpeg
