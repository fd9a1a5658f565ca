// kolvat-wmv frames: a file's video frames as pictures or raw arrays.
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "command.h"
#include "mediafile/array_clock.h"
#include "failure.h"
#include "files.h"
#include "image_file.h"
#include "library.h"
#include "output_names.h"
#include "picture.h"
#include "picture_pool.h"
#include "progress.h"

namespace kolvat::cli {
namespace {

// The pictures an earlier run left in `folder` ("frame-000123.png"), which
// would otherwise lie beside the new ones.
std::vector<std::filesystem::path> EarlierFrames(const std::string& folder) {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  // With an error code given, a folder that is missing or cannot be opened ends the loop at once
  // instead of throwing, so it counts as holding no frames.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    const std::string extension = ExtensionOf(name);
    const std::size_t digitsEnd = name.size() - extension.size();
    // The prefix is 6 characters long, so digitsEnd >= 12 asks for at least six digits, and the
    // first non-digit after the prefix must be the dot. "frame-000123.png" passes with digitsEnd
    // 12; "frame-0001.png" has 10 and is left alone. Longer numbers pass too, as names grow beyond
    // six digits from frame 1000000 on.
    if ((extension == ".png" || extension == ".bmp") && name.rfind("frame-", 0) == 0 && digitsEnd >= 12 &&
        name.find_first_not_of("0123456789", 6) == digitsEnd)
      found.push_back(entry.path());
  }
  return found;
}

// Refuses what it can before the input is opened, then sets the array format, seeks, works out how
// many frames to take, and reads them into one raw stream or a pool of picture writers.
int RunFrames(const Options& options) {
  options.ExpectPositionals(1, 1, "FILE");
  options.ExpectAtMostOne({"start-frame", "start-ms"});
  // --end-ms is measured against a start in milliseconds, so it cannot be joined with a start
  // given as a frame number.
  options.ExpectAtMostOne({"start-frame", "end-ms"});
  const auto out = options.Value("out");
  if (!out) throw UsageError("--out DIR or --out - is needed");
  const std::string format = options.Choice("format", {"png", "bmp", "raw"}).value_or("png");
  if (*out == "-" && format != "raw") throw UsageError("--out - writes raw frames only (--format raw)");
  const auto size = options.Size("size");
  const auto rate = options.NumberAbove("rate", 0, 1000);
  const std::string ruleName = options.Choice("rule", {"screen", "object"}).value_or("screen");
  // The rule decides which file frame stands at a tick of the new rate; without --rate no array
  // clock is set.
  if (options.Value("rule") && !rate) throw UsageError("--rule needs --rate");
  const auto rule = ruleName == "object" ? ArrayClock::Rule::Object : ArrayClock::Rule::OnScreen;
  const auto resize = options.Choice("resize", {"nearest", "bilinear"});
  const auto startFrame = options.Integer("start-frame", 0, kMaxLong);
  const auto startMs = options.Integer("start-ms", 0, kMaxLong);
  const auto count = options.Integer("count", 0, kMaxLong);
  const auto endMs = options.Integer("end-ms", 1, kMaxLong);
  // A missing start counts as 0, so the range holds at least one millisecond.
  if (endMs && *endMs <= startMs.value_or(0))
    throw UsageError("--end-ms must be after --start-ms (" + std::to_string(startMs.value_or(0)) + ")");
  // hardware_concurrency may return 0 when the number is unknown; that counts as one processor.
  const long hardware = static_cast<long>(std::max(1u, std::thread::hardware_concurrency()));
  const auto threadsAsked = options.Integer("threads", 1, 256);
  // By default one more than the processors, kept between 2 and 16: 1 processor gives 2 threads, 8
  // give 9 and 32 give 16. A number given with --threads is not clamped here.
  const int threads = static_cast<int>(threadsAsked.value_or(std::clamp(hardware + 1, 2L, 16L)));
  const std::string& path = options.Positionals()[0];
  const bool overwrite = options.Has("overwrite");

  // Where the frames go, refused before anything is read: raw frames into
  // the file named, or into frames.raw of a folder that exists.
  std::optional<OutputFile> rawOutput;
  std::string rawName = "-";
  if (format == "raw" && *out != "-") {
    std::error_code error;
    // A path that does not exist is no folder, so it is taken as the name of the raw file itself.
    rawName = std::filesystem::is_directory(*out, error) ? (std::filesystem::path(*out) / "frames.raw").string() : *out;
    rawOutput.emplace(rawName, overwrite);
  }
  if (format != "raw") {
    // Only looks at this stage. The old pictures are deleted after the input has opened and its
    // start has been accepted, so a bad input does not cost them.
    std::error_code error;
    if (std::filesystem::is_directory(*out, error) && !overwrite && !EarlierFrames(*out).empty())
      ThrowToolFailure(*out, "Holds frames of an earlier run (give -y or --overwrite to replace them)");
  }

  ComPtr<WMVFile> media = NewWMVFile(path);
  // Video is decoded ahead on as many threads; without --threads, the library's default.
  if (threadsAsked) media->SetDecodingThreads(static_cast<LONG>(std::min(*threadsAsked, 64L)));
  OpenForReading(media.Get(), path);
  if (!GetBool(media.Get(), &WMVFile::get_hasVideo)) ThrowToolFailure(path, "no video stream");
  const double fileRate = GetDouble(media.Get(), &WMVFile::get_videoFrameRate);
  const long fileFrames = GetLong(media.Get(), &WMVFile::get_videoFramesCount);
  const int width = size ? size->width : static_cast<int>(GetLong(media.Get(), &WMVFile::get_videoWidth));
  const int height = size ? size->height : static_cast<int>(GetLong(media.Get(), &WMVFile::get_videoHeight));
  const double arrayRate = rate ? *rate : fileRate;
  media->put_ResizingMode(resize == "bilinear" ? 1 : 0);
  // Both values are set together, so with only --size the file's own rate is passed, and with only
  // --rate its own size.
  if (size || rate) Check(media->SetVideoArrayFormat(width, height, arrayRate), path);
  if (rate) Check(media->SetVideoArrayClock(arrayRate, rule), path);
  // A start past the end would still show the last frame; it is no frame of the file.
  const long fileDuration = GetLong(media.Get(), &WMVFile::get_videoDuration);
  // Frames count from 0, so a file of 100 frames accepts 0 to 99.
  if (startFrame && *startFrame >= fileFrames)
    ThrowToolFailure(path, "--start-frame " + std::to_string(*startFrame) + " is past the end of the video (" +
                               std::to_string(fileFrames) + " frames)");
  if (startMs && *startMs >= fileDuration)
    ThrowToolFailure(path, "--start-ms " + std::to_string(*startMs) + " is past the end of the video (" +
                               std::to_string(fileDuration) + " ms)");
  if (startFrame) Check(media->SeekToFrame(static_cast<LONG>(*startFrame)), path);
  if (startMs) Check(media->Seek(static_cast<LONG>(*startMs)), path);

  // Asked after the seek, since a start in milliseconds becomes a frame number only there.
  const long firstFrame = GetLong(media.Get(), &WMVFile::get_videoCurrentFrame);
  // Array frames follow each other at the array rate, on the clock the
  // reader follows, from the one a read at the first frame goes on with;
  // those whose ticks come before --end-ms are taken.
  const ArrayClock clock(fileRate, arrayRate, rule);
  const std::int64_t firstArrayFrame = clock.ArrayFrameAt(firstFrame);
  // The array frames from the first to the end of the file: 250 file frames at 25 fps, read at 10
  // fps from the start, make about 100. This number serves only the progress display; reading
  // stops at the limit or when no frame comes.
  long expected = static_cast<long>(std::max<std::int64_t>(0, clock.ArrayFrameAt(fileFrames) - firstArrayFrame));
  std::optional<long> limit = count;
  if (endMs && clock.Valid()) {
    std::int64_t end = clock.ArrayFrameAtTime(static_cast<double>(*endMs));
    // Makes end the first array frame left out. At 10 fps a frame 10 found for --end-ms 1050 has
    // its tick at 1000 ms, before the end, so end becomes 11 and frames 0 to 10 are taken. For
    // --end-ms 1000 the tick is not before the end, and frame 10 stays out.
    if (clock.ArrayFrameTime(end) < static_cast<double>(*endMs)) ++end;  // the tick at or after --end-ms
    const long untilEnd = static_cast<long>(std::max<std::int64_t>(0, end - firstArrayFrame));
    // With --count as well, the smaller of the two holds. A limit of 0 is kept as a limit and
    // takes no frames.
    limit = limit ? std::min(*limit, untilEnd) : untilEnd;
  }
  if (limit) expected = std::min(expected, *limit);

  // Stays null for pictures, which is how the code below tells the two ways of writing apart.
  std::FILE* rawOut = nullptr;
  if (format == "raw") {
    if (*out == "-") {
      if (isatty(STDOUT_FILENO)) ThrowToolFailure("-", "not writing raw frames to a terminal");
      rawOut = stdout;
    } else {
      rawOut = rawOutput->Stream();
    }
  } else {
    MakeLastFolder(*out);
    // Left in place, pictures of a longer run would follow the new ones: after 200 old and 50 new
    // frames, numbers 50 to 199 would still be the old. Both PNG and BMP files go, whichever
    // format is written now.
    for (const auto& earlier : EarlierFrames(*out)) {
      std::error_code error;
      if (!std::filesystem::remove(earlier, error)) ThrowToolFailure(earlier.string(), error.message());
    }
  }

  Progress progress("frames", expected);
  long written = 0;
  if (rawOut) {
    // One array, filled again for every frame.
    SafeArrayPtr array = NewVideoArray(width, height);
    const std::size_t frameBytes = SafeArrayDataBytes(array.get());
    while (!limit || written < *limit) {
      VARIANT_BOOL got = VARIANT_FALSE;
      // The parameter is a byte pointer, but what is passed is the SAFEARRAY itself, not its pixel
      // data; ArrayBytes gives the data for writing.
      Check(media->ReadVideoFast(reinterpret_cast<BYTE*>(array.get()), &got), path);
      if (got == VARIANT_FALSE) break;
      // A short write, such as on a full disk, ends the run here instead of leaving a gap in the
      // stream.
      if (std::fwrite(ArrayBytes(array.get()), 1, frameBytes, rawOut) != frameBytes) ThrowErrnoFailure(rawName);
      progress.Update(++written);
    }
  } else {
    PicturePool pool(width, height, format == "bmp" ? ImageFormat::Bmp : ImageFormat::Png, threads);
    const std::string extension = format;
    // Numbers count the pictures of this run and not the file's frames: with --start-frame 100 the
    // first is still frame-000000.
    auto nameOf = [&](long index) {
      char name[32];
      std::snprintf(name, sizeof name, "frame-%06ld.%s", index, extension.c_str());
      return (std::filesystem::path(*out) / name).string();
    };
    // The frames in order, each written by the pool as it comes.
    while (!limit || written < *limit) {
      // A slot taken here is given back either by Release, when no frame came, or by Submit, when
      // it holds one; a new path out of the loop must do the same.
      PicturePool::Slot* slot = pool.Acquire();
      VARIANT_BOOL got = VARIANT_FALSE;
      const HRESULT hr = media->ReadVideoFast(reinterpret_cast<BYTE*>(PicturePool::ArrayOf(slot)), &got);
      if (FAILED(hr) || got == VARIANT_FALSE) {
        // Released before Check, which throws on a failed read. At the end of the video hr is a
        // success, so Check passes and the loop ends normally.
        pool.Release(slot);
        Check(hr, path);
        break;
      }
      // The index is used before it is raised, so numbering starts at 0 while written is already
      // the count shown as progress. Frames are submitted in reading order, which fixes their
      // numbers however many threads encode them.
      pool.Submit(slot, nameOf(written++));
      progress.Update(written);
    }
    // The pool's own count replaces the number submitted, so the closing message tells what the
    // pool reports.
    written = pool.Finish();
  }
  progress.Finish();
  // Every write checked, then the file takes its name; standard output is
  // checked as the command ends.
  if (rawOutput)
    rawOutput->Commit();
  else if (rawOut && std::fflush(rawOut) != 0)
    ThrowErrnoFailure(rawName);
  media->CloseFile();
  // Kept off standard output when the frames themselves went there.
  if (*out != "-")
    std::printf("%ld frames of %dx%d written to %s\n", written, width, height, rawOutput ? rawName.c_str() : out->c_str());
  return 0;
}

}  // namespace

const Command& FramesCommand() {
  // The thread limits and default format in this text repeat values fixed in RunFrames; a change
  // to one needs the other.
  static const Command command{
      "frames", "save video frames as pictures or raw arrays",
      "usage: kolvat-wmv frames FILE --out DIR|FILE.raw|- [-y] [--format png|bmp|raw] [--size WxH]\n"
      "                         [--rate FPS [--rule screen|object]] [--resize nearest|bilinear]\n"
      "                         [--start-frame N | --start-ms MS] [--count N] [--end-ms MS] [--threads N]\n\n"
      "Reads FILE's video frame by frame.\n\n"
      "  --out DIR           png and bmp write DIR/frame-000000.png ... (DIR is made if its\n"
      "                      parent exists); raw writes the file named, or DIR/frames.raw\n"
      "                      when DIR is a folder\n"
      "  --out -             raw frames to standard output\n"
      "  -y, --overwrite     replace the raw file, or the frames an earlier run left in DIR\n"
      "                      (otherwise they are refused)\n"
      "  --format F          png (default), bmp, or raw: the arrays as the library hands them\n"
      "                      out, 4 bytes a pixel (blue, green, red, unused), bottom row first\n"
      "  --size WxH          frame size (default: the file's)\n"
      "  --rate FPS          frame rate; frames are repeated or dropped (default: the file's)\n"
      "  --rule R            with --rate, the file frame each frame shows: screen (default),\n"
      "                      the picture on screen at its tick, n / FPS s, as players and\n"
      "                      ffmpeg's fps filter show it; object, the library's own\n"
      "                      conversion (what ReadVideo hands out after SetVideoArrayFormat)\n"
      "  --resize MODE       nearest (default) or bilinear\n"
      "  --start-frame N     begin at file frame N\n"
      "  --start-ms MS       begin at the frame shown at MS milliseconds\n"
      "  --count N           at most N frames\n"
      "  --end-ms MS         only frames shown before MS milliseconds\n"
      "  --threads N         video decoded ahead on N threads (default: KOLVAT_THREADS, else the\n"
      "                      processors, at most 8) and pictures encoded on N threads at once (default: one\n"
      "                      more than the processors, at most 16); the files are numbered in order\n",
      {{"out", true},
       {"overwrite", false, 'y'},
       {"format", true},
       {"size", true},
       {"rate", true},
       {"rule", true},
       {"resize", true},
       {"start-frame", true},
       {"start-ms", true},
       {"count", true},
       {"end-ms", true},
       {"threads", true}},
      RunFrames};
  return command;
}

}  // namespace kolvat::cli
