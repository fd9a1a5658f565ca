// kolvat-wmv demo: the library's main job end to end on built-in defaults:
// encode a test picture with a tone, read the file back, and save a frame,
// a contact sheet and the sound.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "audio_export.h"
#include "command.h"
#include "contact_sheet.h"
#include "encoding.h"
#include "failure.h"
#include "image_file.h"
#include "properties.h"

namespace kolvat::cli {
namespace {

// Both the video frame count and the audio sample count derive from this, so picture and sound end
// together. The usage text states the length separately.
constexpr double kSeconds = 10.0;

// Opens the finished movie by path on an object of its own, so it depends on nothing but the file
// that the first stage wrote.
void SaveMiddleFrame(const std::string& movie, const std::string& output) {
  ComPtr<WMVFile> media = NewWMVFile(movie);
  OpenForReading(media.Get(), movie);
  const long frames = GetLong(media.Get(), &WMVFile::get_videoFramesCount);
  // Integer division: 250 frames seek to frame 125, and a movie of one frame to frame 0.
  Check(media->SeekToFrame(frames / 2), movie);
  // Prints the position the object reports after the seek, not the one asked for, so a seek that
  // lands elsewhere shows up here.
  std::printf("seeked to frame %ld (%ld ms)\n", GetLong(media.Get(), &WMVFile::get_videoCurrentFrame),
              GetLong(media.Get(), &WMVFile::get_videoCurrentTime));
  SAFEARRAY* raw = nullptr;
  Check(media->ReadVideo(&raw), movie);
  // Ownership is taken before the next check can throw, so the array is freed on each way out.
  SafeArrayPtr array(raw);
  if (SafeArrayGetDim(array.get()) != 3) ThrowToolFailure(movie, "no frame at the middle");
  Picture picture;
  // The picture has to be sized from the array's bounds first, as PictureFromVideoArray is passed
  // the bytes but no dimensions.
  picture.Resize(static_cast<int>(array->rgsabound[1].cElements), static_cast<int>(array->rgsabound[2].cElements));
  PictureFromVideoArray(ArrayBytes(array.get()), &picture);
  media->CloseFile();
  WriteImageFile(output, picture, ImageFormat::Png);
}

int RunDemo(const Options& options) {
  options.ExpectPositionals(0, 1, "DIR");
  const std::filesystem::path folder = options.Positionals().empty() ? "kolvat-demo" : options.Positionals()[0];
  std::error_code error;
  // A folder that already exists is no error here, so the demo can be run again into the same DIR.
  std::filesystem::create_directories(folder, error);
  if (error) ThrowToolFailure(folder.string(), error.message());
  const std::string movie = (folder / "demo.wmv").string();
  const std::string middle = (folder / "middle.png").string();
  const std::string sheet = (folder / "contact-sheet.png").string();
  const std::string sound = (folder / "demo.wav").string();

  // 1. Write ten seconds of the test picture and tone.
  {
    // The enclosing block releases the writing object before the same file is opened again for
    // reading.
    ComPtr<WMVFile> media = NewWMVFile(movie);
    ProfileChoice profile = SelectDefaultProfile(media.Get(), movie);
    std::printf("profile %ld: %s\n", profile.number, profile.name.c_str());
    const int width = static_cast<int>(profile.videoWidth), height = static_cast<int>(profile.videoHeight);
    const double rate = profile.videoFrameRate;
    // These numbers size the test picture and both counts below, so a profile without usable ones
    // is refused before any format is set.
    if (!profile.hasVideo || !profile.hasAudio || width < 1 || height < 1 || rate <= 0)
      ThrowToolFailure(movie, "no system profile with video and audio");
    Check(media->SetVideoArrayFormat(width, height, rate), movie);
    Check(media->SetAudioArrayFormat(profile.audioFrequency, profile.audioChannels), movie);
    // Counts are in frames for video and in sample frames for audio: at 25 fps and 44100 Hz, ten
    // seconds are 250 and 441000.
    auto video = PatternVideo(width, height, rate, std::lround(kSeconds * rate));
    auto audio = ToneAudio(profile.audioFrequency, profile.audioChannels,
                           std::llround(kSeconds * profile.audioFrequency));
    long frames = WriteMediaFile(media.Get(), movie, video.get(), audio.get(), rate);
    std::printf("wrote %ld frames of %dx%d at %.6g fps with a tone\n\n", frames, width, height, rate);
  }

  // 2. Read it back.
  {
    ComPtr<WMVFile> media = NewWMVFile(movie);
    OpenForReading(media.Get(), movie);
    std::printf("%s\n", movie.c_str());
    PrintProperties(ReadProperties(media.Get(), movie), stdout);
    std::printf("\n");
  }
  SaveMiddleFrame(movie, middle);
  WriteContactSheet(movie, sheet, SheetLayout{});
  AudioExport job;
  // With nothing else set, the whole sound is written as WAV in the file's own rate and channels.
  job.output = sound;
  ExportAudio(movie, job);

  std::printf("\nwrote:\n");
  // Only the first entry spells out std::pair; the list's element type is deduced from it, and the
  // other entries convert to it.
  for (const auto& [file, what] : {std::pair{movie, "the encoded movie"}, {middle, "the frame at the middle"},
                                   {sheet, "a contact sheet"}, {sound, "the sound, decoded"}}) {
    // file_size throws when a file is missing, so the listing also confirms that each output
    // exists.
    std::printf("  %-40s %9ju bytes  %s\n", file.c_str(), static_cast<std::uintmax_t>(std::filesystem::file_size(file)),
                what);
  }
  return 0;
}

}  // namespace

const Command& DemoCommand() {
  static const Command command{
      "demo", "encode, read back and look at a test movie",
      "usage: kolvat-wmv demo [DIR]\n\n"
      "Encodes 10 seconds of a moving test picture with a tone using a system profile\n"
      "with video and audio, reopens the file, prints its properties, and saves the\n"
      "frame at the middle (middle.png), a contact sheet (contact-sheet.png) and the\n"
      "sound (demo.wav) into DIR (default: kolvat-demo).\n",
      {},
      RunDemo};
  return command;
}

}  // namespace kolvat::cli
