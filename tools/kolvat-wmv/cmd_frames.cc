// kolvat-wmv frames: a file's video frames as pictures or raw arrays.
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "command.h"
#include "failure.h"
#include "image_file.h"
#include "library.h"
#include "picture.h"
#include "progress.h"

namespace kolvat::cli {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

void MakeFolder(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) ThrowToolFailure(folder, error.message());
}

int RunFrames(const Options& options) {
  options.ExpectPositionals(1, 1, "FILE");
  options.ExpectAtMostOne({"start-frame", "start-ms"});
  const auto out = options.Value("out");
  if (!out) throw UsageError("--out DIR or --out - is needed");
  const std::string format = options.Choice("format", {"png", "bmp", "raw"}).value_or("png");
  if (*out == "-" && format != "raw") throw UsageError("--out - writes raw frames only (--format raw)");
  const auto size = options.Size("size");
  const auto rate = options.NumberAbove("rate", 0, 1000);
  const auto resize = options.Choice("resize", {"nearest", "bilinear"});
  const auto startFrame = options.Integer("start-frame", 0, kMaxLong);
  const auto startMs = options.Integer("start-ms", 0, kMaxLong);
  const auto count = options.Integer("count", 0, kMaxLong);
  const std::string& path = options.Positionals()[0];

  ComPtr<WMVFile> media = NewWMVFile(path);
  OpenForReading(media.Get(), path);
  if (!GetBool(media.Get(), &WMVFile::get_hasVideo)) ThrowToolFailure(path, "no video stream");
  const double fileRate = GetDouble(media.Get(), &WMVFile::get_videoFrameRate);
  const long fileFrames = GetLong(media.Get(), &WMVFile::get_videoFramesCount);
  const int width = size ? size->width : static_cast<int>(GetLong(media.Get(), &WMVFile::get_videoWidth));
  const int height = size ? size->height : static_cast<int>(GetLong(media.Get(), &WMVFile::get_videoHeight));
  const double arrayRate = rate ? *rate : fileRate;
  media->put_ResizingMode(resize == "bilinear" ? 1 : 0);
  if (size || rate) Check(media->SetVideoArrayFormat(width, height, arrayRate), path);
  if (startFrame) Check(media->SeekToFrame(static_cast<LONG>(*startFrame)), path);
  if (startMs) Check(media->Seek(static_cast<LONG>(*startMs)), path);

  const long firstFrame = GetLong(media.Get(), &WMVFile::get_videoCurrentFrame);
  long expected = fileRate > 0 ? std::lround((fileFrames - firstFrame) * arrayRate / fileRate) : 0;
  if (count) expected = std::min(expected, *count);

  std::unique_ptr<std::FILE, FileCloser> rawFile;
  std::FILE* rawOut = nullptr;
  std::string rawName = "-";
  if (format == "raw") {
    if (*out == "-") {
      if (isatty(STDOUT_FILENO)) ThrowToolFailure("-", "not writing raw frames to a terminal");
      rawOut = stdout;
    } else {
      MakeFolder(*out);
      rawName = (std::filesystem::path(*out) / "frames.raw").string();
      rawFile.reset(std::fopen(rawName.c_str(), "wb"));
      if (!rawFile) ThrowErrnoFailure(rawName);
      rawOut = rawFile.get();
    }
  } else {
    MakeFolder(*out);
  }

  // One array, filled again for every frame.
  SafeArrayPtr array = NewVideoArray(width, height);
  const std::size_t frameBytes = SafeArrayDataBytes(array.get());
  Picture picture;
  picture.Resize(width, height);
  Progress progress("frames", expected);
  long written = 0;
  while (!count || written < *count) {
    VARIANT_BOOL got = VARIANT_FALSE;
    Check(media->ReadVideoFast(reinterpret_cast<BYTE*>(array.get()), &got), path);
    if (got == VARIANT_FALSE) break;
    if (rawOut) {
      if (std::fwrite(ArrayBytes(array.get()), 1, frameBytes, rawOut) != frameBytes) ThrowErrnoFailure(rawName);
    } else {
      char name[32];
      std::snprintf(name, sizeof name, "frame-%06ld.%s", written, format.c_str());
      PictureFromVideoArray(ArrayBytes(array.get()), &picture);
      WriteImageFile((std::filesystem::path(*out) / name).string(), picture,
                     format == "bmp" ? ImageFormat::Bmp : ImageFormat::Png);
    }
    progress.Update(++written);
  }
  progress.Finish();
  if (rawOut && std::fflush(rawOut) != 0) ThrowErrnoFailure(rawName);
  if (rawFile && std::fclose(rawFile.release()) != 0) ThrowErrnoFailure(rawName);
  media->CloseFile();
  if (*out != "-") std::printf("%ld frames of %dx%d written to %s\n", written, width, height, out->c_str());
  return 0;
}

}  // namespace

const Command& FramesCommand() {
  static const Command command{
      "frames", "save video frames as pictures or raw arrays",
      "usage: kolvat-wmv frames FILE --out DIR|- [--format png|bmp|raw] [--size WxH] [--rate FPS]\n"
      "                         [--resize nearest|bilinear] [--start-frame N | --start-ms MS]\n"
      "                         [--count N]\n\n"
      "Reads FILE's video frame by frame.\n\n"
      "  --out DIR           png and bmp write DIR/frame-000000.png ...; raw writes DIR/frames.raw\n"
      "  --out -             raw frames to standard output\n"
      "  --format F          png (default), bmp, or raw: the arrays as the library hands them\n"
      "                      out, 4 bytes a pixel (blue, green, red, unused), bottom row first\n"
      "  --size WxH          frame size (default: the file's)\n"
      "  --rate FPS          frame rate; frames are repeated or dropped (default: the file's)\n"
      "  --resize MODE       nearest (default) or bilinear\n"
      "  --start-frame N     begin at file frame N\n"
      "  --start-ms MS       begin at the frame shown at MS milliseconds\n"
      "  --count N           at most N frames\n",
      {{"out", true},
       {"format", true},
       {"size", true},
       {"rate", true},
       {"resize", true},
       {"start-frame", true},
       {"start-ms", true},
       {"count", true}},
      RunFrames};
  return command;
}

}  // namespace kolvat::cli
