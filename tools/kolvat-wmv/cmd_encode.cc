// kolvat-wmv encode: writes a Windows Media file from a test pattern, a
// folder of pictures or raw frames, with a WAV file's sound, or the sound
// alone; then says what the file holds, as info reads it back.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "command.h"
#include "custom_profile.h"
#include "encoding.h"
#include "failure.h"
#include "files.h"
#include "profile_source.h"
#include "properties.h"

namespace kolvat::cli {
namespace {

// What the options ask of a profile. It is filled once in RunEncode, then used to rank the
// catalogue, to build a profile and to word messages. An empty size or rate means no preference
// and is left out of comparisons; audioRate stays 0 when no WAV file is given.
struct Wanted {
  bool video = false, audio = false;
  std::optional<FrameSize> size;
  std::optional<double> rate;
  long audioRate = 0, audioChannels = 0;  // of the WAV file, when one is given
};

// How far a profile is from what was asked; lower is better.
double Distance(const ProfileChoice& p, const Wanted& w) {
  // Sums penalties whose sizes set the priorities: the wrong set of streams outweighs ordinary
  // differences in size, rate or sound format. A size or rate the profile does not state adds
  // nothing.
  double d = 0;
  if (p.hasVideo != w.video) d += 1000;
  // Missing sound that was wanted costs as much as a wrong video stream, but sound that was not
  // wanted costs only 10, because RunEncode can still fill such a stream.
  if (p.hasAudio != w.audio) d += w.audio ? 1000 : 10;
  if (w.video && p.hasVideo) {
    // Logarithms of ratios make half and double equally far. With 640x480 wanted, a 320x240
    // profile adds ln 2 + ln 2, about 1.39, and so does 1280x960.
    if (w.size && p.videoWidth > 0 && p.videoHeight > 0)
      d += std::fabs(std::log(static_cast<double>(p.videoWidth) / w.size->width)) +
           std::fabs(std::log(static_cast<double>(p.videoHeight) / w.size->height));
    if (w.rate && p.videoFrameRate > 0) d += std::fabs(std::log(p.videoFrameRate / *w.rate));
  }
  if (w.audio && p.hasAudio && w.audioRate > 0) {
    // Sound weighs less than picture: half the wanted sample rate adds about 0.35, where half the
    // wanted frame rate adds 0.69.
    if (p.audioFrequency > 0) d += 0.5 * std::fabs(std::log(static_cast<double>(p.audioFrequency) / w.audioRate));
    if (p.audioChannels != w.audioChannels) d += 0.25;
  }
  return d;
}

// Words the request for messages, as in "320x240 at 25 fps". An empty result tells RunEncode that
// nothing specific was asked. The WAV file's format is named only for sound without video.
std::string Asked(const Wanted& w) {
  std::string text;
  char part[64];
  if (w.size) {
    std::snprintf(part, sizeof part, "%dx%d", w.size->width, w.size->height);
    text += part;
  }
  if (w.rate) {
    std::snprintf(part, sizeof part, "%s%.6g fps", text.empty() ? "" : " at ", *w.rate);
    text += part;
  }
  if (!w.video && w.audioRate > 0) {
    std::snprintf(part, sizeof part, "%ld Hz, %ld ch sound", w.audioRate, w.audioChannels);
    text += part;
  }
  return text;
}

// Decides whether a message may say "fits", where Distance only ranks. The sound's rate and
// channels are not compared.
bool Fits(const ProfileChoice& p, const Wanted& w) {
  if (p.hasVideo != w.video || p.hasAudio != w.audio) return false;
  if (w.size && (p.videoWidth != w.size->width || p.videoHeight != w.size->height)) return false;
  // The tolerance lets 29.97 match 30000/1001, about 29.97003, while 30 against 29.97 differs by
  // 0.03 and does not fit.
  if (w.rate && std::fabs(p.videoFrameRate - *w.rate) > 0.005) return false;
  return true;
}

// A collection of one profile built from the settings, in a temporary file.
std::string BuildCustomCollection(const Wanted& w, const Options& options, const std::string& output) {
  ComPtr<KolvatProfileManager> manager = NewProfileManager(output);
  ProfileSettingsAsked asked;
  asked.name = "kolvat-wmv encode";
  asked.size = w.size;
  asked.rate = w.rate;
  asked.videoBitrate = options.Integer("video-bitrate", 1, kMaxLong);
  asked.audioBitrate = options.Integer("audio-bitrate", 1, kMaxLong);
  // Without a WAV file the sound format stays unset, which leaves the choice to BuildProfile.
  if (w.audioRate > 0) {
    asked.audioFrequency = w.audioRate;
    asked.audioChannels = w.audioChannels;
  }
  asked.noAudio = !w.audio;
  asked.noVideo = !w.video;
  BuildProfile(manager.Get(), asked, output);
  // mkstemp writes the chosen name over the X's, so this must be a modifiable array. It also
  // creates the file, which reserves the name; the descriptor is not needed, since SaveProfiles is
  // given the name.
  char name[] = "/tmp/kolvat-wmv-encode-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd < 0) ThrowErrnoFailure("/tmp");
  ::close(fd);
  Bstr file(name);
  // Only S_OK counts as saved. On another result the file is removed here, because the caller gets
  // no name to remove it by.
  if (Check(manager->SaveProfiles(file.Get()), output) != S_OK) {
    ::unlink(name);
    ThrowToolFailure(output, "The built profile could not be saved for the writer");
  }
  // The caller owns the file from here on and has to delete it.
  return name;
}

// The stream entry supplies the kind and codec of each line, while sizes, rates and durations come
// from the properties of the whole file.
std::string StreamsText(const FileProperties& p) {
  std::string out;
  char line[256];
  for (const StreamCodec& s : p.details.streams) {
    if (s.video)
      std::snprintf(line, sizeof line, "  video: %ld frames of %ldx%ld at %.6g fps, %s (%s), %ld ms, %ld bit/s\n",
                    p.videoFramesCount, p.videoWidth, p.videoHeight, p.videoFrameRate, s.codec.c_str(),
                    s.fourcc.c_str(), p.videoDuration, p.videoBitrate);
    else
      std::snprintf(line, sizeof line, "  audio: %ld Hz, %ld channel%s, %s (0x%04X), %ld ms, %ld bit/s\n",
                    p.audioFrequency, p.audioChannels, p.audioChannels == 1 ? "" : "s", s.codec.c_str(),
                    static_cast<unsigned>(s.formatTag), p.audioDuration, p.audioBitrate);
    out += line;
  }
  return out;
}

// Goes through fixed stages: refuse clashing options, check the inputs, choose a profile, create
// the sources, write to a temporary path, read that back, then commit. Later stages rely on
// earlier ones, as the profile decides which sources are created and at what size frames reach the
// writer.
int RunEncode(const Options& options) {
  options.ExpectPositionals(1, 1, "OUT.wmv");
  options.ExpectAtMostOne({"pattern", "frames", "raw-video"});
  // Tested in pairs because some of these options may be combined: both bitrates together, or
  // --profile with --profile-file to pick one of its profiles. Only building a profile and naming
  // an existing one exclude each other.
  options.ExpectAtMostOne({"profile-file", "video-bitrate"});
  options.ExpectAtMostOne({"profile-file", "audio-bitrate"});
  options.ExpectAtMostOne({"profile", "video-bitrate"});
  options.ExpectAtMostOne({"profile", "audio-bitrate"});
  const bool hasVideoSource = options.Has("pattern") || options.Has("frames") || options.Has("raw-video");
  if (!hasVideoSource && !options.Has("audio"))
    throw UsageError("one of --pattern, --frames, --raw-video or --audio is needed");
  // Comparing the two flags catches either option given without the other.
  if (options.Has("raw-video") != options.Has("raw-size")) throw UsageError("--raw-video and --raw-size go together");
  const std::string& output = options.Positionals()[0];
  const auto profileNumber = options.Integer("profile", 1, kMaxLong);
  const auto resize = options.Choice("resize", {"nearest", "bilinear"});
  // Holds a value exactly when --pattern is given, so the code below also uses it as the flag for
  // the test pattern.
  const auto seconds = options.NumberAbove("pattern", 0, 24 * 3600);
  const auto rawSize = options.Size("raw-size");
  // The results are not used: these two calls refuse a bad number before any input is opened, and
  // BuildCustomCollection reads the values again.
  options.Integer("video-bitrate", 1, kMaxLong);
  options.Integer("audio-bitrate", 1, kMaxLong);
  Wanted wanted;
  wanted.size = options.Size("size");
  wanted.rate = options.NumberAbove("rate", 0, 1000);
  wanted.video = hasVideoSource;
  // --pattern brings its tone unless --no-audio is given; pictures from --frames or --raw-video
  // ask for sound only together with --audio.
  wanted.audio = options.Has("audio") || (options.Has("pattern") && !options.Has("no-audio"));
  if (options.Has("no-audio") && options.Has("audio")) throw UsageError("--audio and --no-audio exclude each other");

  // Inputs are checked before anything is written.
  for (const char* input : {"audio", "raw-video", "profile-file"})
    if (auto file = options.Value(input)) RequireInputFile(*file);
  if (auto folder = options.Value("frames")) {
    struct stat info {};
    if (::stat(folder->c_str(), &info) != 0) ThrowErrnoFailure(*folder);
    if (!S_ISDIR(info.st_mode)) ThrowToolFailure(*folder, "Not a folder (--frames takes a folder of pictures)");
  }
  // Opened before the profile is chosen, because its rate and channels feed both Distance and
  // BuildCustomCollection.
  std::unique_ptr<AudioSource> wav;
  if (auto file = options.Value("audio")) {
    wav = WavFileAudio(*file);
    wanted.audioRate = wav->Rate();
    wanted.audioChannels = wav->Channels();
  }
  OutputFile out(output, options.Has("overwrite"));

  // The profile: named, from a file, built, or the best fit of the catalogue.
  ComPtr<WMVFile> media = NewWMVFile(output);
  std::optional<ProfileSource> source;
  // Says in the final message how the profile was chosen. Until then, a text that is not empty
  // also marks a profile built from the settings, which the selection below depends on.
  std::string how;
  ProfileChoice profile;
  if (auto file = options.Value("profile-file")) {
    source.emplace(media.Get(), *file);
  } else if (options.Has("video-bitrate") || options.Has("audio-bitrate")) {
    const std::string collection = BuildCustomCollection(wanted, options, output);
    // Deletes the temporary collection when this branch ends, also when emplace throws. This
    // requires ProfileSource to be done with the file once it is constructed, since Count and
    // Select run after the deletion.
    struct Remove {
      const std::string& path;
      ~Remove() { ::unlink(path.c_str()); }
    } remove{collection};
    source.emplace(media.Get(), collection);
    how = "built for " + (Asked(wanted).empty() ? std::string("the settings") : Asked(wanted));
  } else {
    source.emplace();
  }
  const long count = source->Count(media.Get());
  const std::string catalogue = options.Value("profile-file").value_or("the system catalogue");
  // The upper limit is known only now that the source is loaded; the lower one was checked when
  // the option was read.
  if (profileNumber && *profileNumber > count)
    throw UsageError("--profile wants a number from 1 to " + std::to_string(count) + " (the profiles of " + catalogue +
                     "), not '" + std::to_string(*profileNumber) + "'");
  // A given number, a profile file or a built profile skips the search. Without a number, profile
  // 1 is taken: the first of the file, or the one just built.
  if (profileNumber || options.Has("profile-file") || !how.empty()) {
    profile = source->Select(media.Get(), profileNumber.value_or(1), options.Value("profile-file").value_or(output));
    if (how.empty()) how = "asked for";
  } else {
    long best = 1;
    double bestDistance = std::numeric_limits<double>::infinity();
    // The extra 1 for narrow profiles is small next to the 10 or 1000 for wrong streams, so a
    // narrow profile with the right streams still beats a wide one without them.
    const bool preferWide = !wanted.size && !wanted.rate;
    for (long n = 1; n <= count; ++n) {
      ProfileChoice p = source->Select(media.Get(), n, output);
      // With nothing asked, a profile at least 320 pixels wide, as before.
      double d = Distance(p, wanted) + (preferWide && p.hasVideo && p.videoWidth < 320 ? 1 : 0);
      // Starting from infinity, the first profile is always accepted; the strict comparison then
      // leaves a tie with the lower number.
      if (d < bestDistance) bestDistance = d, best = n;
    }
    // The loop's last Select was for profile number count, so the winner is selected again to
    // become the current one.
    profile = source->Select(media.Get(), best, output);
    how = Asked(wanted).empty() ? "the default" : Fits(profile, wanted) ? "fits " + Asked(wanted)
                                                                         : "the nearest to " + Asked(wanted);
  }
  // Only a note, since a file with sound alone can still be written. The opposite case below is an
  // error: a video stream needs pictures, whereas an audio stream can be filled with silence.
  if (wanted.video && !profile.hasVideo && !seconds)
    std::fprintf(stderr, "kolvat-wmv: note: profile %ld has no video stream; the pictures are left out\n",
                 profile.number);
  if (!wanted.video && profile.hasVideo)
    throw UsageError("profile " + std::to_string(profile.number) +
                     " has a video stream; give --pattern, --frames or --raw-video");
  // Some profiles (screen codecs) leave the frame size to the input.
  if (profile.hasVideo && (profile.videoWidth < 1 || profile.videoHeight < 1)) {
    if (!wanted.size)
      throw UsageError("profile " + std::to_string(profile.number) + " of " + catalogue +
                       " gives no frame size; give --size WxH");
    // Stored in the local copy of the profile, from which the frame size, the array format and the
    // messages below are taken.
    profile.videoWidth = wanted.size->width;
    profile.videoHeight = wanted.size->height;
  }
  if (options.Has("audio") && !profile.hasAudio)
    std::fprintf(stderr, "kolvat-wmv: note: profile %ld has no audio stream; the sound is left out\n", profile.number);
  // Applies to a profile found by the search, where the request may be met only in part. A profile
  // the user named, or one built with a video bitrate, is accepted without this note.
  if (wanted.video && (wanted.size || wanted.rate) && !Fits(profile, wanted) && !options.Has("profile") &&
      !options.Has("profile-file") && !options.Has("video-bitrate"))
    std::fprintf(stderr,
                 "kolvat-wmv: note: no profile has %s; the file is %ldx%ld at %.6g fps (--video-bitrate B builds a "
                 "profile of the size and rate asked)\n",
                 Asked(wanted).c_str(), profile.videoWidth, profile.videoHeight, profile.videoFrameRate);

  // The frames handed to the writer are at the profile's size; the input's
  // rate is the one asked, else the profile's.
  const int width = static_cast<int>(profile.videoWidth), height = static_cast<int>(profile.videoHeight);
  // The fallback of 25 serves profiles that state no rate. Pattern length, array format and writer
  // all use this one value, so frame count and timing agree.
  const double frameRate = wanted.rate ? *wanted.rate : profile.videoFrameRate > 0 ? profile.videoFrameRate : 25.0;
  // Without --resize the optional is empty and compares unequal, which gives 0, the nearest mode.
  media->put_ResizingMode(resize == "bilinear" ? 1 : 0);

  std::unique_ptr<VideoSource> video;
  std::string input;
  char text[160];
  if (profile.hasVideo) {
    if (seconds) {
      // The pattern is drawn at the size asked for, even where the profile's size differs.
      const int w = wanted.size ? wanted.size->width : width, h = wanted.size ? wanted.size->height : height;
      // Two seconds at 29.97 fps are 59.94, rounded to 60 frames.
      video = PatternVideo(w, h, frameRate, std::lround(*seconds * frameRate));
      std::snprintf(text, sizeof text, "a %.6g s test pattern of %dx%d at %.6g fps", *seconds, w, h, frameRate);
    } else if (auto folder = options.Value("frames")) {
      video = FolderVideo(*folder);
      std::snprintf(text, sizeof text, "%ld pictures of %s at %.6g fps", video->FrameCount(), folder->c_str(), frameRate);
    } else {
      video = RawVideo(*options.Value("raw-video"), *rawSize);
      std::snprintf(text, sizeof text, "raw frames of %dx%d from %s at %.6g fps", rawSize->width, rawSize->height,
                    options.Value("raw-video")->c_str(), frameRate);
    }
    input = text;
  }
  std::unique_ptr<AudioSource> audio;
  if (profile.hasAudio) {
    if (wav) {
      // Ownership moves on, so wav is empty from here and the sound is reached through audio
      // alone.
      audio = std::move(wav);
      std::snprintf(text, sizeof text, "%s (%ld Hz, %ld ch)", options.Value("audio")->c_str(), audio->Rate(),
                    audio->Channels());
    } else {
      // Generated sound follows the profile's format, with 44100 Hz stereo where the profile
      // states none.
      const long audioRate = profile.audioFrequency > 0 ? profile.audioFrequency : 44100;
      const long channels = profile.audioChannels > 0 ? profile.audioChannels : 2;
      // Generated sound lasts as long as the video: 100 pictures at 25 fps are 4 seconds, or
      // 176400 sample frames at 44100 Hz. A source that reports no positive frame count gives
      // length 0.
      const double length = seconds ? *seconds : video && video->FrameCount() > 0 ? video->FrameCount() / frameRate : 0;
      const auto frames = static_cast<std::int64_t>(std::llround(length * audioRate));
      audio = seconds ? ToneAudio(audioRate, channels, frames) : SilentAudio(audioRate, channels, frames);
      std::snprintf(text, sizeof text, "%s", seconds ? "a tone" : "silence");
    }
    input += (input.empty() ? "" : ", with ") + std::string(text);
  }

  // A format is declared only for a stream that has a source, and before writing starts. Video
  // uses the profile's size, but audio uses the source's own format, so a WAV file may differ from
  // the profile.
  if (video) Check(media->SetVideoArrayFormat(width, height, frameRate), output);
  if (audio) Check(media->SetAudioArrayFormat(audio->Rate(), audio->Channels()), output);
  WriteMediaFile(media.Get(), out.TemporaryPath(), video.get(), audio.get(), frameRate, output);
  // Releases the writing object before the same file is opened for reading.
  media.Reset();

  // What the file holds, as info reads it.
  ComPtr<WMVFile> check = NewWMVFile(output);
  OpenForReading(check.Get(), out.TemporaryPath(), output);
  FileProperties written = ReadProperties(check.Get(), out.TemporaryPath());
  check->CloseFile();
  // Comes after the read-back, so a file that cannot be opened or read again never takes the
  // output's name. The reader is closed first, so it does not hold the file during the rename.
  out.Commit();
  std::printf("%s: profile %ld (%s), %s\n  input: %s\n%s", output.c_str(), profile.number, profile.name.c_str(),
              how.c_str(), input.c_str(), StreamsText(written).c_str());
  return 0;
}

}  // namespace

const Command& EncodeCommand() {
  // In the option list, true marks options that take a value, and 'y' is the short form of
  // --overwrite. RunEncode looks options up by these same names, so a renamed option has to be
  // changed in both places and in the usage text.
  static const Command command{
      "encode", "write a Windows Media file",
      "usage: kolvat-wmv encode OUT.wmv [-y] [--profile N | --profile-file PRX [--profile N]\n"
      "                         | --video-bitrate B [--audio-bitrate B]] [--size WxH] [--rate FPS]\n"
      "                         [--resize nearest|bilinear]\n"
      "                         [--pattern SECONDS | --frames DIR | --raw-video FILE --raw-size WxH]\n"
      "                         [--audio FILE.wav | --no-audio]\n\n"
      "Writes OUT.wmv (or OUT.wma with sound alone, from --audio and no pictures) with an\n"
      "encoding profile, and prints what the file holds, read back as 'info' reads it.\n"
      "The file is written under a temporary name and renamed when complete.\n\n"
      "  -y, --overwrite     replace OUT if it exists (otherwise an existing file is refused)\n"
      "  --profile N         profile N of the catalogue, from 1 (see 'kolvat-wmv profiles')\n"
      "  --profile-file PRX  take the profiles from this file: a collection, or one profile\n"
      "                      as Windows Media tools save it (default: its first profile)\n"
      "  --video-bitrate B   build a profile of --size (default 320x240) and --rate (default\n"
      "                      25) at B bit/s, with the newest codecs the catalogue offers\n"
      "  --audio-bitrate B   the sound's bit/s in a built profile (builds one on its own too)\n"
      "  --size WxH          the frame size wanted: with no --profile, the system profile\n"
      "                      that fits best is taken (and said if none has that size)\n"
      "  --rate FPS          the input's frame rate (default: the profile's); with no\n"
      "                      --profile it also chooses the profile\n"
      "  --resize MODE       nearest (default) or bilinear, when pictures are scaled to the\n"
      "                      profile's size\n"
      "  --pattern SECONDS   a moving test picture with a tone\n"
      "  --frames DIR        the PNG and BMP files of DIR, in name order\n"
      "  --raw-video FILE    frames of 4 bytes a pixel (blue, green, red, unused), bottom row\n"
      "                      first, one after another ('-' reads standard input)\n"
      "  --raw-size WxH      the size of those frames\n"
      "  --audio FILE.wav    16-bit PCM sound (default: the tone with --pattern, else silence);\n"
      "                      alone, without pictures, it writes a sound-only file\n"
      "  --no-audio          with --pattern, choose a profile without sound\n",
      {{"profile", true},
       {"profile-file", true},
       {"video-bitrate", true},
       {"audio-bitrate", true},
       {"size", true},
       {"rate", true},
       {"resize", true},
       {"pattern", true},
       {"frames", true},
       {"raw-video", true},
       {"raw-size", true},
       {"audio", true},
       {"no-audio", false},
       {"overwrite", false, 'y'}},
      RunEncode};
  return command;
}

}  // namespace kolvat::cli
