#pragma once
// The system profiles: one row per profile, in catalogue order.
#include <vector>

namespace kolvat::tools {

struct VideoSettings {
  int width, height;
  double fps;
  int bitrate;       // bits per second
  int secondsPerKey;
};

struct AudioSettings {
  int sampleRate, channels;
  int kbps;  // the catalogue format with this many whole kilobits per second
};

struct SystemProfile {
  int version;  // 7, 8 or 9
  const char* name;
  bool hasVideo;
  VideoSettings video;
  bool hasAudio;
  AudioSettings audio;
};

const std::vector<SystemProfile>& SystemProfiles();

}  // namespace kolvat::tools
