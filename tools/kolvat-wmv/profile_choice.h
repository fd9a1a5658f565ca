#pragma once
// Which catalogue profile encode takes when none is named: the one whose
// streams, frame size and rate are those of the input (or of --size and
// --rate), the newest codec among equals; else the nearest, the size
// weighing more than the rate (a rate the profile lacks is still written as
// asked, a size is scaled).
#include <optional>
#include <string>
#include <vector>

#include "encoding.h"
#include "options.h"

namespace kolvat::cli {

struct ProfileNeeds {
  bool video = false;
  bool sound = false;      // sound is given (a WAV file, the tone)
  bool silentOnly = false;  // --no-audio: a profile without sound
  std::optional<FrameSize> size;
  std::optional<double> rate;
  long soundRate = 0, soundChannels = 0;  // of a WAV file
};

struct ProfileCandidate {
  ProfileChoice settings;
  int codecRank = 0;  // higher is newer
};

// How new the video codec of a profile text is (WMV1 < WMV2 < WMV3 <
// VC-1); 0 for a profile without video or with a codec of another kind.
int VideoCodecRank(const std::u16string& profileText);

// The same size, rate and sound format, where they are known.
bool ProfileFits(const ProfileChoice& p, const ProfileNeeds& needs);

// The index of the best candidate; `candidates` is not empty.
std::size_t ChooseProfile(const std::vector<ProfileCandidate>& candidates, const ProfileNeeds& needs);

// "400x300 at 30 fps", "44100 Hz, 2 ch sound"; empty when nothing is known.
std::string NeedsText(const ProfileNeeds& needs);

}  // namespace kolvat::cli
