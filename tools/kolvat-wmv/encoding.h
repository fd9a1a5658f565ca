#pragma once
// Writing a file through WMVFile: choosing the profile, fixing the array
// formats, and the loop that hands frames and samples to WriteVideo and
// WriteAudio in step (the audio of each frame follows the frame).
#include <optional>
#include <string>

#include "library.h"
#include "media_sources.h"

namespace kolvat::cli {

// What the getters report for the selected profile while no file is open.
struct ProfileChoice {
  long number = 0;
  std::string name;
  bool hasVideo = false, hasAudio = false;
  long videoWidth = 0, videoHeight = 0, videoBitrate = 0;
  double videoFrameRate = 0;
  long audioFrequency = 0, audioChannels = 0, audioBitrate = 0;
};

// SetWMVProfileNum(number) and what the getters then report.
ProfileChoice SelectProfile(WMVFile* media, long number, const std::string& file);
// The first profile with video and audio at least 320 pixels wide, else the
// first with both, else profile 1; selected.
ProfileChoice SelectDefaultProfile(WMVFile* media, const std::string& file);

// CreateFile(output), every frame of `video` (may be null) with the audio of
// its time from `audio` (may be null; what is left of it after the last
// frame follows), CloseFile. The profile and the array formats must be set.
// Returns the number of video frames written.
// Failures name `shownName` (default: `output`), the file the user asked
// for when `output` is a temporary name.
long WriteMediaFile(WMVFile* media, const std::string& output, VideoSource* video, AudioSource* audio,
                    double frameRate, const std::string& shownName = "");

}  // namespace kolvat::cli
