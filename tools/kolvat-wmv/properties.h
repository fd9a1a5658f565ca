#pragma once
// The properties of an open file as its getters report them, printed as
// aligned "name value" lines or as one JSON object with the getters' names.
#include <cstdio>
#include <string>
#include <vector>

#include "file_details.h"
#include "mediafile/wmv_file.h"

namespace kolvat::cli {

struct FileProperties {
  bool isWMVFile = false, indexed = false, hasVideo = false, hasAudio = false;
  long videoWidth = 0, videoHeight = 0, videoFramesCount = 0, videoDuration = 0, videoBitrate = 0;
  double videoFrameRate = 0;
  std::string videoCodecName;
  long audioFrequency = 0, audioChannels = 0, audioSamplesCount = 0, audioDuration = 0, audioBitrate = 0;
  std::string audioCodecName;
  long keyFrames = -1;  // -1 when not asked for or not known
  std::vector<long> keyFrameTimes;  // ms, in order
  FileDetails details;
};

// `path` is the file `media` has open. The getters' values, then the
// file's codecs, tags and, when asked (it walks the video's packets), its
// key frames.
FileProperties ReadProperties(WMVFile* media, const std::string& path, bool withKeyFrames = true);
void PrintProperties(const FileProperties& p, std::FILE* out);
// A frame rate for people: the rate the stream's stored frame duration (in
// 100-ns units) was made from, "15" for 666667 units, "29.97" for 333667,
// where the getter reports their quotient (14.999993).
std::string RateText(double rate);
std::string PropertiesJson(const FileProperties& p);
// The codecs, key frames, protection and tags alone, for a file the library
// cannot open.
void PrintDetails(const FileProperties& p, std::FILE* out);
std::string DetailsJson(const FileProperties& p);

}  // namespace kolvat::cli
