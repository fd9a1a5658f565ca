#pragma once
// Where encode and profiles take their profiles from: the system catalogue,
// a collection file, or a single profile as Windows Media tools save it
// (one "profile" element, often UTF-16), which the library's catalogue does
// not take as it stands: such a file is wrapped in a collection first. The
// catalogue's summary classifies streams by exact connection names; profiles
// whose connections carry a language suffix ("Video409") then show no
// frame size or rate, so those are read from the profile's own streams.
#include <memory>
#include <string>
#include <vector>

#include "encoding.h"

namespace kolvat::cli {

class ProfileSource {
 public:
  // The system catalogue of `media`.
  ProfileSource();
  // Loads `file` into `media`'s catalogue; Failure naming the file when it
  // is not a profile file.
  ProfileSource(WMVFile* media, const std::string& file);

  long Count(WMVFile* media) const;
  // SetWMVProfileNum(number) and the profile's settings.
  ProfileChoice Select(WMVFile* media, long number, const std::string& failureFile) const;
  // How new profile `number`'s video codec is (see VideoCodecRank).
  int CodecRank(long number) const;

 private:
  // The settings read from each profile element of a loaded file, in
  // catalogue order; empty for the system catalogue.
  std::vector<ProfileChoice> ownStreams;
  std::vector<int> codecRanks;  // of every profile, in catalogue order
};

}  // namespace kolvat::cli
