/*
 * Holds the fixed list of profiles that make-system-profiles builds, one row for each. Three small
 * helpers fill a SystemProfile by position and set the flags that say which streams it has;
 * Builder reads the video or audio settings only when the matching flag is true. SystemProfiles
 * hands out the one shared list, and its order is the order of the profiles in the written
 * document.
 */
#include "system_profile_list.h"

namespace kolvat::tools {

namespace {
// Fills the unused half of a row. The zeros must not reach the builder, where the frame rate is a
// divisor, so this goes only with a false video flag.
constexpr VideoSettings kNoVideo{0, 0, 0, 0, 0};
constexpr AudioSettings kNoAudio{0, 0, 0};

// The braces follow the member order of SystemProfile: version, name, video flag and settings,
// then audio flag and settings. Reordering the struct means changing all three helpers.
SystemProfile Both(int version, const char* name, VideoSettings v, AudioSettings a) {
  return {version, name, true, v, true, a};
}
SystemProfile AudioOnly(int version, const char* name, AudioSettings a) {
  return {version, name, false, kNoVideo, true, a};
}
SystemProfile VideoOnly(int version, const char* name, VideoSettings v) {
  return {version, name, true, v, false, kNoAudio};
}
}  // namespace

// Returns a reference to one list that lives until the program ends, so callers may keep it and
// need not copy.
const std::vector<SystemProfile>& SystemProfiles() {
  // Video settings are width, height, frames per second, bits per second and seconds between key
  // frames; audio settings are sample rate, channels and kilobits per second. The two bit rates
  // thus differ in unit: 48000 for video, 24 for audio. The first row gets the description "audio
  // 24 kbps, 22050 Hz, mono; video 48 kbps, 160x120, 15 fps". The sizes and rates within the names
  // are plain text, so a change to the numbers has to be made there as well.
  static const std::vector<SystemProfile> list = {
      // Version 9 (video: the newest encodable WMV; audio: WMA 9).
      Both(9, "Tiny video for slow links (160x120)", {160, 120, 15, 48000, 10}, {22050, 1, 24}),
      Both(9, "Phone-size video (176x144)", {176, 144, 15, 64000, 10}, {22050, 1, 24}),
      Both(9, "Small video (240x180)", {240, 180, 15, 100000, 8}, {22050, 2, 32}),
      Both(9, "Quarter-screen video, light (320x240, 15 fps)", {320, 240, 15, 150000, 8}, {32000, 2, 32}),
      Both(9, "Quarter-screen video, PAL rate (320x240, 25 fps)", {320, 240, 25, 300000, 6}, {44100, 2, 64}),
      Both(9, "Quarter-screen video, smooth (320x240, 30 fps)", {320, 240, 30, 500000, 6}, {44100, 2, 64}),
      Both(9, "CIF video (352x288, 25 fps)", {352, 288, 25, 400000, 6}, {44100, 2, 64}),
      Both(9, "Medium video (400x300, 30 fps)", {400, 300, 30, 600000, 5}, {44100, 2, 96}),
      Both(9, "Medium-large video (480x360, 30 fps)", {480, 360, 30, 800000, 5}, {44100, 2, 96}),
      Both(9, "Wide video, small (640x360, 30 fps)", {640, 360, 30, 1000000, 5}, {44100, 2, 128}),
      Both(9, "Full-screen video, PAL rate (640x480, 25 fps)", {640, 480, 25, 1200000, 5}, {48000, 2, 128}),
      Both(9, "Full-screen video (640x480, 30 fps)", {640, 480, 30, 1500000, 5}, {44100, 2, 128}),
      Both(9, "NTSC DVD-size video (720x480, 29.97 fps)", {720, 480, 29.97, 2000000, 4}, {48000, 2, 160}),
      Both(9, "PAL DVD-size video (720x576, 25 fps)", {720, 576, 25, 2000000, 4}, {48000, 2, 160}),
      Both(9, "Wide video, large (960x540, 30 fps)", {960, 540, 30, 2500000, 4}, {48000, 2, 192}),
      Both(9, "HD video, PAL rate (1280x720, 25 fps)", {1280, 720, 25, 4000000, 4}, {48000, 2, 192}),
      Both(9, "HD video (1280x720, 30 fps)", {1280, 720, 30, 5000000, 4}, {48000, 2, 192}),
      AudioOnly(9, "Voice, mono (22 kHz)", {22050, 1, 24}),
      AudioOnly(9, "Radio-quality audio (32 kHz stereo)", {32000, 2, 48}),
      AudioOnly(9, "Music, compact (44 kHz stereo, 64 kbps)", {44100, 2, 64}),
      AudioOnly(9, "Music, high quality (44 kHz stereo, 128 kbps)", {44100, 2, 128}),
      AudioOnly(9, "Music, best quality (48 kHz stereo, 192 kbps)", {48000, 2, 192}),
      VideoOnly(9, "Silent video, quarter-screen (320x240, 30 fps)", {320, 240, 30, 300000, 6}),
      VideoOnly(9, "Silent video, full-screen (640x480, 30 fps)", {640, 480, 30, 1000000, 5}),
      VideoOnly(9, "Silent HD video (1280x720, 30 fps)", {1280, 720, 30, 3000000, 4}),
      // Version 8.
      Both(8, "Version 8 small video (160x120, 15 fps)", {160, 120, 15, 32000, 10}, {16000, 1, 24}),
      Both(8, "Version 8 quarter-screen video (320x240, 15 fps)", {320, 240, 15, 200000, 8}, {22050, 2, 32}),
      Both(8, "Version 8 quarter-screen video (320x240, 30 fps)", {320, 240, 30, 400000, 6}, {44100, 2, 64}),
      Both(8, "Version 8 full-screen video (640x480, 30 fps)", {640, 480, 30, 1000000, 5}, {44100, 2, 128}),
      AudioOnly(8, "Version 8 music (44 kHz stereo, 96 kbps)", {44100, 2, 96}),
      // Version 7.
      Both(7, "Version 7 small video (160x120, 10 fps)", {160, 120, 10, 28000, 10}, {8000, 1, 24}),
      Both(7, "Version 7 quarter-screen video (320x240, 15 fps)", {320, 240, 15, 250000, 8}, {32000, 2, 48}),
      Both(7, "Version 7 full-screen video (640x480, 25 fps)", {640, 480, 25, 800000, 5}, {44100, 2, 96}),
      AudioOnly(7, "Version 7 audio (22 kHz stereo)", {22050, 2, 32}),
      VideoOnly(7, "Version 7 silent video (160x120, 15 fps)", {160, 120, 15, 40000, 10}),
  };
  return list;
}

}  // namespace kolvat::tools
