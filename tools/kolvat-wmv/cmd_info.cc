// kolvat-wmv info: the properties of a file.
#include <cstdio>

#include "command.h"
#include "library.h"
#include "properties.h"

namespace kolvat::cli {
namespace {

int RunInfo(const Options& options) {
  options.ExpectPositionals(1, 1, "FILE");
  const std::string& path = options.Positionals()[0];
  ComPtr<WMVFile> media = NewWMVFile(path);
  OpenForReading(media.Get(), path);
  FileProperties properties = ReadProperties(media.Get(), path);
  media->CloseFile();
  if (options.Has("json")) {
    std::printf("%s\n", PropertiesJson(properties).c_str());
  } else {
    std::printf("%s\n", path.c_str());
    PrintProperties(properties, stdout);
  }
  return 0;
}

}  // namespace

const Command& InfoCommand() {
  static const Command command{
      "info", "show a file's properties",
      "usage: kolvat-wmv info FILE [--json]\n\n"
      "Opens FILE and prints its properties as the library reports them.\n\n"
      "  --json   one JSON object with the keys isWMVFile, indexed, hasVideo, hasAudio,\n"
      "           videoWidth, videoHeight, videoFrameRate, videoFramesCount,\n"
      "           videoDuration, videoBitrate, videoCodecName, audioFrequency,\n"
      "           audioChannels, audioSamplesCount, audioDuration, audioBitrate,\n"
      "           audioCodecName (durations in ms, bit rates in bit/s)\n",
      {{"json", false}},
      RunInfo};
  return command;
}

}  // namespace kolvat::cli
