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
#include "profile_choice.h"
#include "encoding.h"
#include "failure.h"
#include "files.h"
#include "output_names.h"
#include "profile_source.h"
#include "properties.h"

namespace kolvat::cli {
namespace {

// A collection of one profile built from the settings, in a temporary file;
// `note` receives what became of the frame size asked for.
std::string BuildCustomCollection(const ProfileNeeds& needs, const std::string& ownSize, const Options& options,
                                  const std::string& output, std::string* note) {
  // The output path serves as the name in failure messages here; the collection itself goes to the
  // temporary file.
  ComPtr<KolvatProfileManager> manager = NewProfileManager(output);
  ProfileSettingsAsked asked;
  asked.name = "kolvat-wmv encode";
  asked.size = needs.size;
  // Set only when the size came from the input and not from --size, so that messages can say where
  // it came from.
  if (!ownSize.empty()) asked.sizeSource = ownSize;
  asked.rate = needs.rate;
  asked.videoBitrate = options.Integer("video-bitrate", 1, kMaxLong);
  asked.audioBitrate = options.Integer("audio-bitrate", 1, kMaxLong);
  // The sound rate is known only when a WAV file is given; otherwise the frequency and channels
  // are left for BuildProfile to settle.
  if (needs.soundRate > 0) {
    asked.audioFrequency = needs.soundRate;
    asked.audioChannels = needs.soundChannels;
  }
  asked.noAudio = !needs.sound;
  asked.noVideo = !needs.video;
  BuildProfile(manager.Get(), asked, output);
  // mkstemp writes the final name over the X's, so this must be a writable array. It also creates
  // the file, which reserves the name; the descriptor is not needed, because the collection is
  // saved by name.
  char name[] = "/tmp/kolvat-wmv-encode-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd < 0) ThrowErrnoFailure("/tmp");
  ::close(fd);
  try {
    *note = SaveAtAskedSize(manager.Get(), asked, name, output);
  } catch (...) {
    ::unlink(name);
    // The caller's own cleanup begins only once it has the name, so on a failed save the file must
    // be deleted here. After a normal return, deleting it is the caller's duty.
    throw;
  }
  return name;
}

// The catalogue's profiles with how new their video codecs are.
std::vector<ProfileCandidate> Candidates(WMVFile* media, const ProfileSource& source, const std::string& output) {
  std::vector<ProfileCandidate> all;
  const long count = source.Count(media);
  // Profiles are numbered from 1 but stored from index 0, so entry i describes profile i + 1.
  // RunEncode relies on this order to turn the chosen index back into a number.
  for (long n = 1; n <= count; ++n) {
    ProfileCandidate c;
    c.settings = source.Select(media, n, output);
    c.codecRank = source.CodecRank(n);
    all.push_back(std::move(c));
  }
  return all;
}

// Six significant digits keep fractional rates readable: 30000/1001 prints as 29.97, and 25 prints
// without decimals.
std::string SizeRateText(long width, long height, double rate) {
  char text[64];
  std::snprintf(text, sizeof text, "%ldx%ld at %.6g fps", width, height, rate);
  return text;
}

// One line for each stream. The codec comes from the stream's own entry, while sizes, durations
// and bit rates are those the file reports as a whole. The audio format tag is padded to four hex
// digits, so 0x161 shows as 0x0161.
std::string StreamsText(const FileProperties& p) {
  std::string out;
  char line[256];
  for (const StreamCodec& s : p.details.streams) {
    if (s.video)
      std::snprintf(line, sizeof line, "  video: %ld frames of %ldx%ld at %s fps, %s (%s), %ld ms, %ld bit/s\n",
                    p.videoFramesCount, p.videoWidth, p.videoHeight, RateText(p.videoFrameRate).c_str(), s.codec.c_str(),
                    s.fourcc.c_str(), p.videoDuration, p.videoBitrate);
    else
      std::snprintf(line, sizeof line, "  audio: %ld Hz, %ld channel%s, %s (0x%04X), %ld ms, %ld bit/s\n",
                    p.audioFrequency, p.audioChannels, p.audioChannels == 1 ? "" : "s", s.codec.c_str(),
                    static_cast<unsigned>(s.formatTag), p.audioDuration, p.audioBitrate);
    out += line;
  }
  return out;
}

// Works in a fixed order: options, inputs, output, profile, sources, writing, reading back. The
// profile can be picked only once the inputs have told their size and sound format, and the
// sources for pattern, raw frames and sound need the profile's values in turn.
int RunEncode(const Options& options) {
  options.ExpectPositionals(1, 1, "OUT.wmv");
  options.ExpectAtMostOne({"pattern", "frames", "raw-video"});
  // A bit rate asks for a built profile, so it cannot go with a profile named by number or taken
  // from a file. --profile and --profile-file may be combined: the number then picks within the
  // file.
  options.ExpectAtMostOne({"profile-file", "video-bitrate"});
  options.ExpectAtMostOne({"profile-file", "audio-bitrate"});
  options.ExpectAtMostOne({"profile", "video-bitrate"});
  options.ExpectAtMostOne({"profile", "audio-bitrate"});
  const bool hasVideoSource = options.Has("pattern") || options.Has("frames") || options.Has("raw-video");
  if (!hasVideoSource && !options.Has("audio"))
    throw UsageError("one of --pattern, --frames, --raw-video or --audio is needed");
  if (options.Has("raw-video") != options.Has("raw-size")) throw UsageError("--raw-video and --raw-size go together");
  const std::string& output = options.Positionals()[0];
  const auto profileNumber = options.Integer("profile", 1, kMaxLong);
  const auto resize = options.Choice("resize", {"nearest", "bilinear"});
  // A pattern length is above 0 and at most a day, 86400 seconds. The value also serves below as
  // the sign that the pattern is the video source.
  const auto seconds = options.NumberAbove("pattern", 0, 24 * 3600);
  const auto rawSize = options.Size("raw-size");
  // The results are dropped here: the calls only make a bad bit rate fail now, before files are
  // opened. BuildCustomCollection reads the values again.
  options.Integer("video-bitrate", 1, kMaxLong);
  options.Integer("audio-bitrate", 1, kMaxLong);
  const auto askedSize = options.Size("size");
  ProfileNeeds needs;
  needs.size = askedSize;
  needs.rate = options.NumberAbove("rate", 0, 1000);
  needs.video = hasVideoSource;
  // A pattern brings its own tone, so it wants sound unless --no-audio is given. Pictures or raw
  // frames without --audio do not ask for sound, yet a profile with sound may still be taken and
  // is then filled with silence.
  needs.sound = options.Has("audio") || (options.Has("pattern") && !options.Has("no-audio"));
  needs.silentOnly = options.Has("no-audio");
  if (options.Has("no-audio") && options.Has("audio")) throw UsageError("--audio and --no-audio exclude each other");

  // Inputs are checked before anything is written.
  for (const char* input : {"audio", "raw-video", "profile-file"})
    if (auto file = options.Value(input)) RequireInputFile(*file);
  if (auto folder = options.Value("frames")) {
    struct stat info {};
    // stat follows symbolic links, so a link to a folder is accepted. A missing folder is reported
    // with the system's error, and anything else that is no folder by the message below.
    if (::stat(folder->c_str(), &info) != 0) ThrowErrnoFailure(*folder);
    if (!S_ISDIR(info.st_mode)) ThrowToolFailure(*folder, "Not a folder (--frames takes a folder of pictures)");
  }
  std::unique_ptr<VideoSource> video;
  if (auto folder = options.Value("frames")) video = FolderVideo(*folder);
  // With no --size, the input's own frame size chooses the profile.
  std::string ownSize;
  // At this point video is set only for --frames, so the option surely has a value. The comma
  // keeps both assignments under the if: ownSize is filled exactly when the size was taken from
  // the input.
  if (!needs.size && video) needs.size = FirstPictureSize(*options.Value("frames")), ownSize = "the pictures' size";
  if (!needs.size && rawSize) needs.size = rawSize, ownSize = "the raw frames' size";
  std::unique_ptr<AudioSource> wav;
  if (auto file = options.Value("audio")) {
    wav = WavFileAudio(*file);
    // The WAV file is opened this early because its rate and channels take part in choosing or
    // building the profile.
    needs.soundRate = wav->Rate();
    needs.soundChannels = wav->Channels();
  }
  // Opened before the profile is looked for, so an existing file without -y is refused ahead of
  // the slower work.
  OutputFile out(output, options.Has("overwrite"));

  // The profile: named, from a file, built, or the best fit of the catalogue.
  ComPtr<WMVFile> media = NewWMVFile(output);
  std::optional<ProfileSource> source;
  std::string how, sizeNote;
  ProfileChoice profile;
  // Either bit rate alone is enough to have a profile built.
  const bool built = options.Has("video-bitrate") || options.Has("audio-bitrate");
  if (auto file = options.Value("profile-file")) {
    source.emplace(media.Get(), *file);
  } else if (built) {
    const std::string collection = BuildCustomCollection(needs, ownSize, options, output, &sizeNote);
    // Deletes the collection as this block is left, also when ProfileSource throws. ProfileSource
    // must therefore have taken what it needs from the file by the end of its construction.
    struct Remove {
      const std::string& path;
      ~Remove() { ::unlink(path.c_str()); }
    } remove{collection};
    source.emplace(media.Get(), collection);
    // NeedsText can be empty, for instance when neither size nor rate is known, and the sentence
    // still needs an object.
    how = "built for " + (NeedsText(needs).empty() ? std::string("the settings") : NeedsText(needs));
  } else {
    source.emplace();
  }
  const long count = source->Count(media.Get());
  const std::string catalogue = options.Value("profile-file").value_or("the system catalogue");
  // The upper bound depends on the catalogue or file just loaded, so it could not be checked along
  // with the other options.
  if (profileNumber && *profileNumber > count)
    throw UsageError("--profile wants a number from 1 to " + std::to_string(count) + " (the profiles of " + catalogue +
                     "), not '" + std::to_string(*profileNumber) + "'");
  // True only when the program itself picks from the system catalogue; the wording of the result
  // and the closing note about a poor fit depend on it.
  const bool chosen = !profileNumber && !options.Has("profile-file") && !built;
  if (!chosen) {
    // A built collection, or a file given without --profile, uses profile 1. For a built one the
    // text in how is already set and is kept.
    profile = source->Select(media.Get(), profileNumber.value_or(1), options.Value("profile-file").value_or(output));
    if (how.empty()) how = "asked for";
  } else {
    const std::vector<ProfileCandidate> candidates = Candidates(media.Get(), *source, output);
    // ChooseProfile gives an index from 0, and Select wants a number from 1: index 4 becomes
    // profile 5.
    profile = source->Select(media.Get(), static_cast<long>(ChooseProfile(candidates, needs)) + 1, output);
    const std::string wanted = NeedsText(needs);
    how = wanted.empty() ? "the default" : ProfileFits(profile, needs) ? "fits " + wanted : "the nearest to " + wanted;
    if (!ownSize.empty() && !wanted.empty()) how += " (" + ownSize + ")";
  }
  // A profile for sound alone still works with pictures, which are dropped with a note. For a
  // pattern no note is given, as its tone is still written.
  if (needs.video && !profile.hasVideo && !seconds)
    std::fprintf(stderr, "kolvat-wmv: note: profile %ld has no video stream; the pictures are left out\n",
                 profile.number);
  // The other way round cannot be mended by leaving something out: the video stream would have no
  // frames to fill it.
  if (!needs.video && profile.hasVideo)
    throw UsageError("profile " + std::to_string(profile.number) +
                     " has a video stream; give --pattern, --frames or --raw-video");
  // Some profiles (screen codecs) leave the frame size to the input.
  if (profile.hasVideo && (profile.videoWidth < 1 || profile.videoHeight < 1)) {
    if (!needs.size)
      throw UsageError("profile " + std::to_string(profile.number) + " of " + catalogue +
                       " gives no frame size; give --size WxH");
    profile.videoWidth = needs.size->width;
    profile.videoHeight = needs.size->height;
  }
  if (options.Has("audio") && !profile.hasAudio)
    std::fprintf(stderr, "kolvat-wmv: note: profile %ld has no audio stream; the sound is left out\n", profile.number);
  // The extension can be checked only now, because it depends on whether the profile writes video.
  // With --pattern and a profile for sound alone, OUT.wmv is refused and OUT.wma accepted.
  if (profile.hasVideo)
    RequireExtension(output, {".wmv", ".asf"}, "profile " + std::to_string(profile.number) + " writes video");
  else
    RequireExtension(output, {".wma", ".asf"}, "profile " + std::to_string(profile.number) + " writes sound alone");

  // The frames handed to the writer are at the profile's size; the input's
  // rate is the one asked, else the profile's.
  const int width = static_cast<int>(profile.videoWidth), height = static_cast<int>(profile.videoHeight);
  // The rate asked for comes first, then the profile's if it gives one, then 25. The result is
  // above 0 in all three cases, so dividing by it below is sound.
  const double frameRate = needs.rate ? *needs.rate : profile.videoFrameRate > 0 ? profile.videoFrameRate : 25.0;
  // With no --resize the optional is empty and compares unequal, which gives 0, nearest.
  media->put_ResizingMode(resize == "bilinear" ? 1 : 0);

  std::string input;
  char text[160];
  if (profile.hasVideo) {
    if (seconds) {
      // The pattern is drawn at --size when given, even if the chosen profile has another size;
      // the array format set later stays at the profile's.
      const int w = askedSize ? askedSize->width : width, h = askedSize ? askedSize->height : height;
      // Rounded to whole frames: 2 s at 25 fps is 50 frames, while 0.01 s at 25 fps is 0.25 and
      // gives none, which is refused.
      const long count = std::lround(*seconds * frameRate);
      // Not a file of no pictures reported as written.
      if (count < 1) {
        std::snprintf(text, sizeof text, "--pattern %.6g at %.6g fps holds no frame; give a longer pattern or a higher --rate",
                      *seconds, frameRate);
        throw UsageError(text);
      }
      video = PatternVideo(w, h, frameRate, count);
      std::snprintf(text, sizeof text, "a %.6g s test pattern of %dx%d at %.6g fps", *seconds, w, h, frameRate);
    } else if (auto folder = options.Value("frames")) {
      std::snprintf(text, sizeof text, "%ld pictures of %s at %.6g fps", video->FrameCount(), folder->c_str(), frameRate);
    } else {
      // Only raw frames are left here: a profile with video but no video source was refused above,
      // and --raw-video never comes without --raw-size, so both values exist.
      video = RawVideo(*options.Value("raw-video"), *rawSize);
      std::snprintf(text, sizeof text, "raw frames of %dx%d from %s at %.6g fps", rawSize->width, rawSize->height,
                    options.Value("raw-video")->c_str(), frameRate);
    }
    input = text;
  } else {
    // A picture folder may have been opened earlier; dropping it makes the later tests of video
    // agree with a profile that has no such stream.
    video.reset();
  }
  std::unique_ptr<AudioSource> audio;
  if (profile.hasAudio) {
    if (wav) {
      // A given WAV file keeps its own rate and channels, whatever the profile states. Ownership
      // moves to audio, so wav must not be used after this.
      audio = std::move(wav);
      std::snprintf(text, sizeof text, "%s (%ld Hz, %ld ch)", options.Value("audio")->c_str(), audio->Rate(),
                    audio->Channels());
    } else {
      const long audioRate = profile.audioFrequency > 0 ? profile.audioFrequency : 44100;
      const long channels = profile.audioChannels > 0 ? profile.audioChannels : 2;
      // Made-up sound lasts as long as the pictures: 50 pictures at 25 fps are 2 s, or 88200
      // frames at 44100 Hz. A source that reports no frame count gives a length of 0.
      const double length = seconds ? *seconds : video && video->FrameCount() > 0 ? video->FrameCount() / frameRate : 0;
      const auto frames = static_cast<std::int64_t>(std::llround(length * audioRate));
      audio = seconds ? ToneAudio(audioRate, channels, frames) : SilentAudio(audioRate, channels, frames);
      std::snprintf(text, sizeof text, "%s", seconds ? "a tone" : "silence");
    }
    input += (input.empty() ? "" : ", with ") + std::string(text);
  }

  // Both formats describe what is handed in, not what is stored, and are set before WriteMediaFile
  // starts. A stream without a source gets no format.
  if (video) Check(media->SetVideoArrayFormat(width, height, frameRate), output);
  if (audio) Check(media->SetAudioArrayFormat(audio->Rate(), audio->Channels()), output);
  // Writes to the temporary path; the real name is passed along for failure messages.
  WriteMediaFile(media.Get(), out.TemporaryPath(), video.get(), audio.get(), frameRate, output);
  // Lets go of the writing object before the same file is opened for reading.
  media.Reset();

  // What the file holds, as info reads it.
  ComPtr<WMVFile> check = NewWMVFile(output);
  // The file is read back while it still has its temporary name. If it cannot be opened or read,
  // the throw comes before Commit and the output name is left as it was.
  OpenForReading(check.Get(), out.TemporaryPath(), output);
  FileProperties written = ReadProperties(check.Get(), out.TemporaryPath(), false);
  // Closed before the rename, so the file is no longer in use when it takes its name.
  check->CloseFile();
  out.Commit();
  std::printf("%s: profile %ld (%s), %s\n  input: %s\n%s", output.c_str(), profile.number, profile.name.c_str(),
              how.c_str(), input.c_str(), StreamsText(written).c_str());
  // Notes say what the file is where it differs from what was asked.
  if (!sizeNote.empty()) std::fprintf(stderr, "kolvat-wmv: note: %s\n", sizeNote.c_str());
  // Compared with the array size handed in, so this tells of a change made while encoding, not of
  // scaling to the profile.
  if (written.hasVideo && (written.videoWidth != width || written.videoHeight != height))
    std::fprintf(stderr, "kolvat-wmv: note: the file is %ldx%ld, not %dx%d: its codec rounds the frame size\n",
                 written.videoWidth, written.videoHeight, width, height);
  // Given only for a profile picked from the catalogue: one asked for by number or file is used as
  // it is, and a built one has its own size note.
  if (chosen && needs.video && profile.hasVideo && !NeedsText(needs).empty() && !ProfileFits(profile, needs)) {
    std::string done = "the frames are written at " + SizeRateText(width, height, frameRate);
    // The size needed may be the input's own as well as --size; scaling is mentioned only when it
    // differs from the size written.
    if (needs.size && (needs.size->width != width || needs.size->height != height))
      done += ", scaled from " + std::to_string(needs.size->width) + "x" + std::to_string(needs.size->height);
    std::fprintf(stderr,
                 "kolvat-wmv: note: no profile has %s; the nearest is profile %ld (%s), and %s (--video-bitrate B "
                 "builds a profile of the size and rate asked)\n",
                 NeedsText(needs).c_str(), profile.number,
                 SizeRateText(profile.videoWidth, profile.videoHeight, profile.videoFrameRate).c_str(), done.c_str());
  }
  return 0;
}

}  // namespace

const Command& EncodeCommand() {
  // Ranges and fallbacks told in this text are set in RunEncode, such as 25 fps, so the two have
  // to be changed together. Options marked false take no value and are only tested with Has.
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
      "  --video-bitrate B   build a profile of --size (default: the input's, else 320x240)\n"
      "                      and --rate (default 25) at B bit/s, with the newest codecs the\n"
      "                      catalogue offers; a size its codec cannot take is refused\n"
      "  --audio-bitrate B   the sound's bit/s in a built profile (builds one on its own too)\n"
      "  --size WxH          the frame size wanted (default: that of the pictures or raw\n"
      "                      frames); with no --profile, the profile of that size and rate\n"
      "                      is taken, the newest codec among equals, else the nearest (the\n"
      "                      size counts before the rate), which is said\n"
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
      "  --no-audio          choose a profile without sound (else, with no --audio, a\n"
      "                      profile with sound may be taken and gets silence)\n",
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
