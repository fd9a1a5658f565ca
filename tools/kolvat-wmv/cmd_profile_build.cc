// kolvat-wmv profile-build: builds an encoding profile from a few settings
// and saves it in a profile collection file.
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <filesystem>

#include "command.h"
#include "failure.h"
#include "custom_profile.h"
#include "files.h"
#include "output_names.h"
#include "library.h"

namespace kolvat::cli {
namespace {

// Checks the options, fills the manager (from the existing collection when appending), adds one
// profile, saves under a temporary path and commits last. Messages name the target file
// throughout, even while the work happens on the temporary one.
int RunProfileBuild(const Options& options) {
  options.ExpectPositionals(0, 0, "");
  const auto out = options.Value("out");
  if (!out) throw UsageError("--out COLLECTION.prx is needed");
  RequireExtension(*out, {".prx"}, "a profile collection");
  // A setting that was not given stays an empty optional, and BuildProfile then skips its setter,
  // so the manager's own default holds.
  ProfileSettingsAsked asked;
  asked.name = options.Value("name");
  asked.size = options.Size("size");
  asked.rate = options.NumberAbove("rate", 0, 1000);
  asked.videoBitrate = options.Integer("video-bitrate", 1, kMaxLong);
  asked.secPerKey = options.Integer("sec-per-key", 0, 3600);
  asked.audioFrequency = options.Integer("audio-frequency", 1000, 384000);
  asked.audioChannels = options.Integer("audio-channels", 1, 2);
  asked.audioBitrate = options.Integer("audio-bitrate", 1, kMaxLong);
  // Generation numbers start at 0, so 0 to 2 covers the three that CatalogueOffersVideo accepts.
  asked.version = options.Integer("version", 0, 2);
  asked.noAudio = options.Has("no-audio");
  asked.noVideo = options.Has("no-video");
  if (asked.noAudio && asked.noVideo) throw UsageError("a profile needs audio or video");
  const bool append = options.Has("append");

  ComPtr<KolvatProfileManager> manager = NewProfileManager(*out);
  // With --append a missing file is no error: nothing is loaded and the new profile starts the
  // collection. The path must be looked at before OutputFile is set up for it.
  struct stat info {};
  const bool exists = ::stat(out->c_str(), &info) == 0;
  if (append && exists) {
    RequireInputFile(*out);
    Bstr file(*out);
    // S_FALSE: not a collection; a failure: more profiles than a collection
    // holds, which saving would cut. Either way the file is left as it was.
    const HRESULT loaded = manager->LoadProfiles(file.Get());
    // Two tests are needed because S_FALSE is a success code: FAILED lets it through, and only the
    // comparison with S_OK below stops a file that is not a collection.
    if (FAILED(loaded))
      ThrowToolFailure(*out, "Holds more than " + std::to_string(KolvatProfileManager::kMaxProfiles) +
                                 " profiles, more than a collection can hold; not appended to, left as it was");
    if (loaded != S_OK)
      ThrowToolFailure(*out, "Not a profile collection (<PRX>); not appended to, left as it was");
  }
  // Appending replaces the collection by design; anything else only when asked.
  OutputFile output(*out, append || options.Has("overwrite"));
  // The order matters: BuildProfile adds the new profile at the end of the collection, and
  // SaveAtAskedSize treats the last profile in the saved file as the one just built.
  BuildProfile(manager.Get(), asked, *out);
  const std::string note = SaveAtAskedSize(manager.Get(), asked, output.TemporaryPath(), *out);
  // SaveAtAskedSize may have edited the XML in the file directly, which the manager in memory
  // knows nothing of; without a size it only saves. The comparisons with S_OK also catch success
  // codes such as S_FALSE, which do not count as failures.
  if (asked.size) {
    // Read back and saved again, so that the file is the manager's own form.
    Bstr temporary(output.TemporaryPath());
    if (Check(manager->LoadProfiles(temporary.Get()), *out) != S_OK ||
        Check(manager->SaveProfiles(temporary.Get()), *out) != S_OK)
      ThrowToolFailure(*out, "The collection could not be written");
  }
  // Comes after every step that can reject the settings or the size, so those failures are thrown
  // before the commit.
  output.Commit();
  // Goes to standard error, which keeps standard output to the single result line.
  if (!note.empty()) std::fprintf(stderr, "kolvat-wmv: note: %s\n", note.c_str());

  LONG count = 0;
  manager->get_profileCount(&count);
  // profileNum counts from 0 here while the printed number counts from 1. With three profiles
  // already held, count is 4, profile 3 is selected to read its name, and the line says "profile
  // 4".
  Check(manager->put_profileNum(count - 1), *out);
  Bstr name;
  Check(manager->get_profileName(name.Put()), *out);
  std::printf("profile %ld (%s) saved in %s, which holds %ld profile%s\n", static_cast<long>(count),
              name.Length() ? name.Utf8().c_str() : "no name", out->c_str(), static_cast<long>(count),
              count == 1 ? "" : "s");
  return 0;
}

}  // namespace

const Command& ProfileBuildCommand() {
  // The option names in the table below must match the strings RunProfileBuild asks for; the flag
  // tells whether the option carries a value, and 'y' is the short form of --overwrite.
  static const Command command{
      "profile-build", "build an encoding profile into a collection file",
      "usage: kolvat-wmv profile-build --out COLLECTION.prx [--append | -y] [--name NAME] [--size WxH]\n"
      "                                [--rate FPS] [--video-bitrate B] [--sec-per-key S]\n"
      "                                [--audio-frequency HZ] [--audio-channels C]\n"
      "                                [--audio-bitrate B] [--version 0|1|2] [--no-audio]\n"
      "                                [--no-video]\n\n"
      "Builds a profile with the profile manager and saves the collection. The runtime\n"
      "picks the nearest codec format it has to the audio settings. The frame size is\n"
      "the one asked for when the codec takes it (the manager alone rounds sizes down to\n"
      "multiples of 16); a size the codec cannot take is refused.\n\n"
      "  --out PRX            the collection file to write\n"
      "  --append             add to the profiles PRX already holds (a file that is not a\n"
      "                       collection is refused and left as it was)\n"
      "  -y, --overwrite      replace PRX if it exists (otherwise an existing file is refused)\n"
      "  --name NAME          the profile's name\n"
      "  --size WxH           frame size (default 320x240)\n"
      "  --rate FPS           frame rate (default 25)\n"
      "  --video-bitrate B    bit/s (default 300000)\n"
      "  --sec-per-key S      seconds between key frames (default 6)\n"
      "  --audio-frequency HZ default 44100\n"
      "  --audio-channels C   1 or 2 (default 2)\n"
      "  --audio-bitrate B    bit/s (default 64040)\n"
      "  --version V          codec generation: 0 = 7, 1 = 8, 2 = 9 (default: the newest video\n"
      "                       codec the catalogue offers; a generation it lacks is warned of)\n"
      "  --no-audio           no audio stream\n"
      "  --no-video           no video stream\n",
      {{"out", true},
       {"append", false},
       {"overwrite", false, 'y'},
       {"name", true},
       {"size", true},
       {"rate", true},
       {"video-bitrate", true},
       {"sec-per-key", true},
       {"audio-frequency", true},
       {"audio-channels", true},
       {"audio-bitrate", true},
       {"version", true},
       {"no-audio", false},
       {"no-video", false}},
      RunProfileBuild};
  return command;
}

}  // namespace kolvat::cli
