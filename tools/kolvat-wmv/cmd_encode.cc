// kolvat-wmv encode: writes a Windows Media file from a test pattern, a
// folder of pictures or raw frames, with a WAV file's sound.
#include <cmath>
#include <cstdio>

#include "command.h"
#include "encoding.h"
#include "failure.h"

namespace kolvat::cli {
namespace {

int RunEncode(const Options& options) {
  options.ExpectPositionals(1, 1, "OUT.wmv");
  options.ExpectAtMostOne({"pattern", "frames", "raw-video"});
  if (!options.Has("pattern") && !options.Has("frames") && !options.Has("raw-video"))
    throw UsageError("one of --pattern, --frames or --raw-video is needed");
  if (options.Has("raw-video") != options.Has("raw-size"))
    throw UsageError("--raw-video and --raw-size go together");
  const std::string& output = options.Positionals()[0];
  const auto profileNumber = options.Integer("profile", 1, 1000);
  const auto size = options.Size("size");
  const auto rate = options.Number("rate", 0.001, 1000);
  const auto resize = options.Choice("resize", {"nearest", "bilinear"});
  const auto seconds = options.Number("pattern", 0.0, 24 * 3600);
  const auto rawSize = options.Size("raw-size");

  ComPtr<WMVFile> media = NewWMVFile(output);
  if (auto file = options.Value("profile-file")) {
    Bstr name(*file);
    Check(media->LoadWMVProfileFile(name.Get()), *file);
  }
  const std::string profileSource = options.Value("profile-file").value_or(output);
  ProfileChoice profile = profileNumber ? SelectProfile(media.Get(), *profileNumber, profileSource)
                                        : options.Has("profile-file") ? SelectProfile(media.Get(), 1, profileSource)
                                                                      : SelectDefaultProfile(media.Get(), output);

  // The frames handed to the writer: the profile's size and rate unless asked.
  const int width = size ? size->width : static_cast<int>(profile.videoWidth);
  const int height = size ? size->height : static_cast<int>(profile.videoHeight);
  const double frameRate = rate ? *rate : profile.videoFrameRate > 0 ? profile.videoFrameRate : 25.0;
  if (profile.hasVideo && (width < 1 || height < 1))
    throw UsageError("the profile gives no frame size; use --size");
  media->put_ResizingMode(resize == "bilinear" ? 1 : 0);

  std::unique_ptr<AudioSource> audio;
  if (auto wav = options.Value("audio"); wav && profile.hasAudio) audio = WavFileAudio(*wav);

  std::unique_ptr<VideoSource> video;
  if (profile.hasVideo) {
    if (seconds)
      video = PatternVideo(width, height, frameRate, std::lround(*seconds * frameRate));
    else if (auto folder = options.Value("frames"))
      video = FolderVideo(*folder);
    else
      video = RawVideo(*options.Value("raw-video"), *rawSize);
  }
  if (profile.hasAudio && !audio) {
    const long audioRate = profile.audioFrequency > 0 ? profile.audioFrequency : 44100;
    const long channels = profile.audioChannels > 0 ? profile.audioChannels : 2;
    const double length = seconds ? *seconds : video && video->FrameCount() > 0 ? video->FrameCount() / frameRate : 0;
    const auto frames = static_cast<std::int64_t>(std::llround(length * audioRate));
    audio = seconds ? ToneAudio(audioRate, channels, frames) : SilentAudio(audioRate, channels, frames);
  }
  if (!profile.hasAudio && options.Has("audio"))
    std::fprintf(stderr, "kolvat-wmv: note: profile %ld has no audio stream; the sound is left out\n",
                 profile.number);
  if (!profile.hasVideo && (options.Has("frames") || options.Has("raw-video")))
    std::fprintf(stderr, "kolvat-wmv: note: profile %ld has no video stream; the pictures are left out\n",
                 profile.number);
  if (!profile.hasAudio) audio.reset();

  if (video) Check(media->SetVideoArrayFormat(width, height, frameRate), output);
  if (audio) Check(media->SetAudioArrayFormat(audio->Rate(), audio->Channels()), output);
  long frames = WriteMediaFile(media.Get(), output, video.get(), audio.get(), frameRate);
  if (video)
    std::printf("%s: %ld frames at %dx%d, %.6g fps%s, profile %ld (%s)\n", output.c_str(), frames, width, height,
                frameRate, audio ? ", with sound" : "", profile.number, profile.name.c_str());
  else
    std::printf("%s: sound only, profile %ld (%s)\n", output.c_str(), profile.number, profile.name.c_str());
  return 0;
}

}  // namespace

const Command& EncodeCommand() {
  static const Command command{
      "encode", "write a Windows Media file",
      "usage: kolvat-wmv encode OUT.wmv [--profile N | --profile-file PRX [--profile N]]\n"
      "                         [--size WxH] [--rate FPS] [--resize nearest|bilinear]\n"
      "                         (--pattern SECONDS | --frames DIR | --raw-video FILE --raw-size WxH)\n"
      "                         [--audio FILE.wav]\n\n"
      "Writes OUT.wmv with the encoding profile N of the system catalogue (see\n"
      "'kolvat-wmv profiles') or of a profile collection file.\n\n"
      "  --profile N         profile number, from 1 (default: the first system profile with\n"
      "                      video and audio at least 320 pixels wide; 1 with --profile-file)\n"
      "  --profile-file PRX  take the profiles from this collection file\n"
      "  --size WxH          size of the frames handed to the writer (default: the profile's);\n"
      "                      pictures of another size are resized to it\n"
      "  --rate FPS          frame rate of the frames (default: the profile's)\n"
      "  --resize MODE       nearest (default) or bilinear\n"
      "  --pattern SECONDS   a moving test picture with a tone\n"
      "  --frames DIR        the PNG and BMP files of DIR, in name order\n"
      "  --raw-video FILE    frames of 4 bytes a pixel (blue, green, red, unused), bottom row\n"
      "                      first, one after another ('-' reads standard input)\n"
      "  --raw-size WxH      the size of those frames\n"
      "  --audio FILE.wav    16-bit PCM sound (default: the tone with --pattern, else silence)\n",
      {{"profile", true},
       {"profile-file", true},
       {"size", true},
       {"rate", true},
       {"resize", true},
       {"pattern", true},
       {"frames", true},
       {"raw-video", true},
       {"raw-size", true},
       {"audio", true}},
      RunEncode};
  return command;
}

}  // namespace kolvat::cli
