#pragma once
// The properties of an open file as its getters report them, printed as
// aligned "name value" lines or as one JSON object with the getters' names.
#include <cstdio>
#include <string>

#include "mediafile/wmv_file.h"

namespace kolvat::cli {

struct FileProperties {
  bool isWMVFile = false, indexed = false, hasVideo = false, hasAudio = false;
  long videoWidth = 0, videoHeight = 0, videoFramesCount = 0, videoDuration = 0, videoBitrate = 0;
  double videoFrameRate = 0;
  std::string videoCodecName;
  long audioFrequency = 0, audioChannels = 0, audioSamplesCount = 0, audioDuration = 0, audioBitrate = 0;
  std::string audioCodecName;
};

// `path` is the file `media` has open.
FileProperties ReadProperties(WMVFile* media, const std::string& path);
void PrintProperties(const FileProperties& p, std::FILE* out);
std::string PropertiesJson(const FileProperties& p);

}  // namespace kolvat::cli
