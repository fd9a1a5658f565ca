// kolvat-wmv info: the properties of a file.
#include <cstdio>

#include "command.h"
#include "failure.h"
#include "files.h"
#include "library.h"
#include "properties.h"

namespace kolvat::cli {
namespace {

// Reads in two stages: a normal open gives the full properties, and when that fails the header
// alone may still be printed. The failure is thrown in both failing cases, so output for a
// protected file never turns into exit status 0.
int RunInfo(const Options& options) {
  options.ExpectPositionals(1, 1, "FILE");
  const std::string& path = options.Positionals()[0];
  RequireInputFile(path);
  ComPtr<WMVFile> media = NewWMVFile(path);
  Bstr name(path);
  if (HRESULT hr = media->OpenFile(name.Get()); FAILED(hr)) {
    // Built straight after the failed call, because MemberFailure takes the pending error details
    // and the header read below must not come between them.
    const Failure failure = MemberFailure(path, hr);
    // What the header says is still worth showing for protected content.
    FileProperties header;
    header.details = ReadFileDetails(path);
    // Only protection earns the partial output; a file that failed for another reason gets the
    // failure of OpenFile alone.
    if (!header.details.isProtected) throw failure;
    if (options.Has("json"))
      std::printf("%s\n", DetailsJson(header).c_str());
    else
      std::printf("%s\n", path.c_str()), PrintDetails(header, stdout);
    throw failure;
  }
  // The values are gathered while the file is open; printing works from this copy after CloseFile.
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
  // A function-local static is built on the first call and lives until exit, so the returned
  // reference stays valid for the caller.
  static const Command command{
      "info", "show a file's properties",
      "usage: kolvat-wmv info FILE [--json]\n\n"
      "Opens FILE and prints its properties as the library reports them.\n\n"
      "  --json   one JSON object with the keys isWMVFile, indexed, hasVideo, hasAudio,\n"
      "           videoWidth, videoHeight, videoFrameRate, videoFramesCount,\n"
      "           videoDuration, videoBitrate, videoCodecName, audioFrequency,\n"
      "           audioChannels, audioSamplesCount, audioDuration, audioBitrate,\n"
      "           audioCodecName (durations in ms, bit rates in bit/s), as the getters\n"
      "           report them; then what the file itself says: streams (a list of\n"
      "           {number, type, codec, fourcc or formatTag}), tags (title, author,\n"
      "           copyright, description and the WM/ attributes), protected, and for\n"
      "           video keyFrames (how many the stream has) and keyFrameTimes (when each\n"
      "           is shown, ms)\n\n"
      "The getters name every codec \"Windows Media Video\" or \"Windows Media Audio\";\n"
      "the stream lines give the real one (WMV1/WMV2/WMV3/WVC1; WMA 1, 2, Pro, Lossless,\n"
      "Voice with the format tag).\n",
      {{"json", false}},
      RunInfo};
  return command;
}

}  // namespace kolvat::cli
