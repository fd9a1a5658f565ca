// kolvat-wmv profile-build: builds an encoding profile from a few settings
// and saves it in a profile collection file.
#include <climits>
#include <cstdio>
#include <filesystem>

#include "command.h"
#include "failure.h"
#include "library.h"

namespace kolvat::cli {
namespace {

int RunProfileBuild(const Options& options) {
  options.ExpectPositionals(0, 0, "");
  const auto out = options.Value("out");
  if (!out) throw UsageError("--out COLLECTION.prx is needed");
  const auto size = options.Size("size");
  const auto rate = options.Number("rate", 0.001, 1000);
  const auto videoBitrate = options.Integer("video-bitrate", 1, kMaxLong);
  const auto secPerKey = options.Integer("sec-per-key", 0, 3600);
  const auto frequency = options.Integer("audio-frequency", 1000, 384000);
  const auto channels = options.Integer("audio-channels", 1, 2);
  const auto audioBitrate = options.Integer("audio-bitrate", 1, kMaxLong);
  const auto version = options.Integer("version", 0, 2);
  if (options.Has("no-audio") && options.Has("no-video")) throw UsageError("a profile needs audio or video");

  ComPtr<KolvatProfileManager> manager = NewProfileManager(*out);
  Bstr file(*out);
  if (options.Has("append") && std::filesystem::exists(*out)) Check(manager->LoadProfiles(file.Get()), *out);
  if (auto name = options.Value("name")) {
    Bstr text(*name);
    Check(manager->put_profileName(text.Get()), *out);
  }
  if (size) {
    Check(manager->put_videoWidth(size->width), *out);
    Check(manager->put_videoHeight(size->height), *out);
  }
  if (rate) Check(manager->put_videoFrameRate(*rate), *out);
  if (videoBitrate) Check(manager->put_videoBitrate(*videoBitrate), *out);
  if (secPerKey) Check(manager->put_videoSecPerKey(*secPerKey), *out);
  if (frequency) Check(manager->put_audioFrequency(*frequency), *out);
  if (channels) Check(manager->put_audioChannels(*channels), *out);
  if (audioBitrate) Check(manager->put_audioBitrate(*audioBitrate), *out);
  if (version) Check(manager->put_profileVersion(*version), *out);
  if (options.Has("no-audio")) Check(manager->put_hasAudio(VARIANT_FALSE), *out);
  if (options.Has("no-video")) Check(manager->put_hasVideo(VARIANT_FALSE), *out);
  Check(manager->AddProfile(), *out);
  Check(manager->SaveProfiles(file.Get()), *out);

  LONG count = 0;
  manager->get_profileCount(&count);
  Check(manager->put_profileNum(count - 1), *out);
  Bstr name;
  HRESULT hr = manager->get_profileName(name.Put());
  Check(hr, *out);
  std::printf("profile %ld (%s) saved in %s\n", static_cast<long>(count), name.Length() ? name.Utf8().c_str() : "no name",
              out->c_str());
  return 0;
}

}  // namespace

const Command& ProfileBuildCommand() {
  static const Command command{
      "profile-build", "build an encoding profile into a collection file",
      "usage: kolvat-wmv profile-build --out COLLECTION.prx [--append] [--name NAME] [--size WxH]\n"
      "                                [--rate FPS] [--video-bitrate B] [--sec-per-key S]\n"
      "                                [--audio-frequency HZ] [--audio-channels C]\n"
      "                                [--audio-bitrate B] [--version 0|1|2] [--no-audio]\n"
      "                                [--no-video]\n\n"
      "Builds a profile with the profile manager and saves the collection. The runtime\n"
      "picks the nearest codec format it has to the audio settings; widths and heights\n"
      "are rounded down to multiples of 16.\n\n"
      "  --out PRX            the collection file to write\n"
      "  --append             add to the profiles PRX already holds\n"
      "  --name NAME          the profile's name\n"
      "  --size WxH           frame size (default 320x240)\n"
      "  --rate FPS           frame rate (default 25)\n"
      "  --video-bitrate B    bit/s (default 300000)\n"
      "  --sec-per-key S      seconds between key frames (default 6)\n"
      "  --audio-frequency HZ default 44100\n"
      "  --audio-channels C   1 or 2 (default 2)\n"
      "  --audio-bitrate B    bit/s (default 64040)\n"
      "  --version V          codec generation: 0 = 7, 1 = 8, 2 = 9 (default 2)\n"
      "  --no-audio           no audio stream\n"
      "  --no-video           no video stream\n",
      {{"out", true},
       {"append", false},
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
