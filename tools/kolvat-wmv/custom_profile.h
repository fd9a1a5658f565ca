#pragma once
// Profiles built from settings through KolvatProfileManager: what
// profile-build saves, and what encode builds when asked for bit rates of
// its own.
#include <optional>
#include <string>

#include "library.h"
#include "options.h"

namespace kolvat::cli {

// Codec generations as profileVersion numbers them: 0 = 7, 1 = 8, 2 = 9.
inline const char* GenerationName(long version) { return version == 0 ? "7" : version == 1 ? "8" : "9"; }
// Whether the codec catalogue offers a video codec of that generation.
bool CatalogueOffersVideo(long version);
// The newest generation the catalogue has a video codec of (1 when it
// cannot be told).
long NewestVideoGeneration();

struct ProfileSettingsAsked {
  std::optional<std::string> name;
  std::optional<FrameSize> size;
  std::optional<double> rate;
  std::optional<long> videoBitrate, secPerKey, audioFrequency, audioChannels, audioBitrate;
  std::optional<long> version;  // default: the newest generation offered
  bool noAudio = false, noVideo = false;
  std::string sizeSource = "--size";  // where the size came from, for messages
};

// Sets the manager's settings and AddProfile; Failure (against `file`) when
// the profile is not built. Warns on standard error when the generation
// asked for is not in the catalogue, as the manager then takes another.
void BuildProfile(KolvatProfileManager* manager, const ProfileSettingsAsked& asked, const std::string& file);

// Saves the manager's collection in `path` with the last profile at the
// frame size asked for. The manager keeps sizes in multiples of 16; the
// codecs take more (400x300), and which sizes they take is the writer's to
// say, so it is asked. Returns a note when the writer takes only the
// rounded size; a size it takes in neither form is a UsageError naming it.
std::string SaveAtAskedSize(KolvatProfileManager* manager, const ProfileSettingsAsked& asked,
                            const std::string& path, const std::string& file);

}  // namespace kolvat::cli
