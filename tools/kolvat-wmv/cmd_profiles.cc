// kolvat-wmv profiles: the profile catalogue, system or from a file.
#include <cstdio>
#include <vector>

#include "command.h"
#include "encoding.h"
#include "failure.h"
#include "json.h"
#include "profile_source.h"

namespace kolvat::cli {
namespace {

// Lists encoding profiles, from the system catalogue or from a collection file, as text or JSON.
// RunProfiles makes a ProfileSource for the chosen origin, selects each profile through the same
// WMVFile object and collects the results before printing. Settings turns one profile's streams
// into the line shown under its name in the text list.
std::string Settings(const ProfileChoice& p) {
  char text[256];
  std::string out;
  if (p.hasVideo) {
    std::snprintf(text, sizeof text, "video %ldx%ld %.6g fps %ld bit/s", p.videoWidth, p.videoHeight,
                  p.videoFrameRate, p.videoBitrate);
    out += text;
  }
  if (p.hasAudio) {
    // The separator depends on whether a video part came first: "video 320x240 25 fps 300000
    // bit/s; audio 44100 Hz 2 ch 64040 bit/s", or just the audio part alone.
    std::snprintf(text, sizeof text, "%saudio %ld Hz %ld ch %ld bit/s", out.empty() ? "" : "; ", p.audioFrequency,
                  p.audioChannels, p.audioBitrate);
    out += text;
  }
  return out.empty() ? "no streams" : out;
}

int RunProfiles(const Options& options) {
  options.ExpectPositionals(0, 0, "");
  const auto file = options.Value("file");
  const std::string source = file.value_or("system profiles");
  ComPtr<WMVFile> media = NewWMVFile(source);
  const ProfileSource catalogue = file ? ProfileSource(media.Get(), *file) : ProfileSource();
  const long count = catalogue.Count(media.Get());
  std::vector<ProfileChoice> profiles;
  // Numbers run from 1 to count inclusive. Gathering them first means that if a selection throws,
  // no partial list has been printed.
  for (long n = 1; n <= count; ++n) profiles.push_back(catalogue.Select(media.Get(), n, source));

  if (options.Has("json")) {
    std::vector<JsonObject> list;
    for (const ProfileChoice& p : profiles) {
      JsonObject o;
      // Both streams' values are written whatever hasAudio and hasVideo say, so every object has
      // the same keys and readers should look at those two flags first.
      o.Add("number", p.number)
          .Add("name", p.name)
          .Add("hasAudio", p.hasAudio)
          .Add("hasVideo", p.hasVideo)
          .Add("videoFrameRate", p.videoFrameRate)
          .Add("videoWidth", p.videoWidth)
          .Add("videoHeight", p.videoHeight)
          .Add("videoBitrate", p.videoBitrate)
          .Add("audioFrequency", p.audioFrequency)
          .Add("audioChannels", p.audioChannels)
          .Add("audioBitrate", p.audioBitrate);
      list.push_back(o);
    }
    std::printf("%s\n", JsonList(list).c_str());
    return 0;
  }
  for (const ProfileChoice& p : profiles)
    std::printf("%4ld  %s\n      %s\n", p.number, p.name.c_str(), Settings(p).c_str());
  return 0;
}

}  // namespace

const Command& ProfilesCommand() {
  static const Command command{
      "profiles", "list the encoding profiles",
      "usage: kolvat-wmv profiles [--file PRX] [--json]\n\n"
      "Lists the system profile catalogue, or the profiles of a collection file, with\n"
      "the number that 'encode --profile' takes and the settings of each.\n\n"
      "  --file PRX   a profile collection file (e.g. made by 'kolvat-wmv profile-build'),\n"
      "               or one profile as Windows Media tools save it\n"
      "  --json       a list of objects with the keys number, name, hasAudio, hasVideo,\n"
      "               videoFrameRate, videoWidth, videoHeight, videoBitrate,\n"
      "               audioFrequency, audioChannels, audioBitrate\n",
      {{"file", true}, {"json", false}},
      RunProfiles};
  return command;
}

}  // namespace kolvat::cli
