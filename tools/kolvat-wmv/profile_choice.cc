/*
 * Ranks profiles against what an input needs and picks the best. ChooseProfile turns each
 * candidate into a Rank, whose numbers are compared from the first on, so a later one counts only
 * when those before it are equal. ProfileFits decides whether a profile meets the needs;
 * logarithms of ratios say how far it misses them. The codec rank in a candidate is on the scale
 * of VideoCodecRank, which reads it from the profile's XML.
 */
#include "profile_choice.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "platform/xml/xml_document.h"

namespace kolvat::cli {
namespace {

// 1e7 / 333667 is 29.97003, which fits a wanted 29.97; 30 is 0.03 away and does not.
constexpr double kRateTolerance = 0.005;  // 29.97 is stored as 333667 units

// Half and double are equally far (0.69); a value that is not positive gives 1.0, further than
// either.
double LogDistance(double a, double b) { return a > 0 && b > 0 ? std::fabs(std::log(a / b)) : 1.0; }

bool SizeFits(const ProfileChoice& p, const ProfileNeeds& n) {
  return !n.size || (p.videoWidth == n.size->width && p.videoHeight == n.size->height);
}
bool RateFits(const ProfileChoice& p, const ProfileNeeds& n) {
  return !n.rate || std::fabs(p.videoFrameRate - *n.rate) <= kRateTolerance;
}
bool SoundFits(const ProfileChoice& p, const ProfileNeeds& n) {
  return n.soundRate <= 0 || (p.audioFrequency == n.soundRate && p.audioChannels == n.soundChannels);
}

// Another channel count costs 0.25: more than 48000 Hz in place of 44100 (0.085), less than 22050
// (0.69).
double SoundDistance(const ProfileChoice& p, const ProfileNeeds& n) {
  if (!p.hasAudio || n.soundRate <= 0) return 0;
  return LogDistance(static_cast<double>(p.audioFrequency), static_cast<double>(n.soundRate)) +
         (p.audioChannels == n.soundChannels ? 0 : 0.25);
}

// Compared in order; lower is better.
using Rank = std::array<double, 9>;

Rank RankOf(const ProfileCandidate& c, const ProfileNeeds& n) {
  const ProfileChoice& p = c.settings;
  Rank r{};
  r[0] = p.hasVideo != n.video ? 1 : 0;
  r[1] = (n.sound && !p.hasAudio) || (n.silentOnly && p.hasAudio) ? 1 : 0;
  r[2] = ProfileFits(p, n) ? 0 : 1;
  if (n.video && p.hasVideo) {
    // For a wanted 400x300, 320x240 is 0.45 away and 640x480 is 0.94, so the smaller one wins.
    if (n.size)
      r[3] = LogDistance(p.videoWidth, n.size->width) + LogDistance(p.videoHeight, n.size->height);
    else if (!n.rate)
      r[3] = p.videoWidth < 320 ? 1 : 0;  // nothing known: a picture one can see
    if (n.rate) r[4] = LogDistance(p.videoFrameRate, *n.rate);
  }
  // Sound alone is chosen by its format; beside pictures it is converted.
  const double sound = SoundDistance(p, n);
  r[n.video ? 8 : 5] = sound;
  // Negated because a higher codecRank is newer, while the lowest Rank wins.
  r[6] = -c.codecRank;
  r[7] = !n.sound && p.hasAudio ? 1 : 0;  // no sound given: a silent profile among equals
  return r;
}

}  // namespace

int VideoCodecRank(const std::u16string& profileText) {
  XmlDocument document;
  if (!document.LoadXml(profileText)) return 0;
  XmlNodeList headers = document.GetElementsByTagName(u"bitmapinfoheader");
  for (long i = 0; i < headers.Length(); ++i) {
    const std::u16string fourcc = headers.Item(i).GetAttribute(u"bicompression").value_or(u"");
    static constexpr std::array<std::u16string_view, 5> kByAge = {u"WMV1", u"WMV2", u"WMV3", u"WMVA", u"WVC1"};
    // The cap at 3 gives WMVA and WVC1 the same rank, 4. A header with another code is passed over
    // and the search goes on.
    for (std::size_t age = 0; age < kByAge.size(); ++age)
      if (fourcc == kByAge[age]) return static_cast<int>(std::min<std::size_t>(age, 3)) + 1;
  }
  return 0;
}

bool ProfileFits(const ProfileChoice& p, const ProfileNeeds& n) {
  if (p.hasVideo != n.video) return false;
  if ((n.sound && !p.hasAudio) || (n.silentOnly && p.hasAudio)) return false;
  // Beside video the sound format is not compared; it only moves the rank.
  if (n.video) return SizeFits(p, n) && RateFits(p, n);
  return SoundFits(p, n);
}

std::size_t ChooseProfile(const std::vector<ProfileCandidate>& candidates, const ProfileNeeds& needs) {
  std::size_t best = 0;
  Rank bestRank = RankOf(candidates[0], needs);
  for (std::size_t i = 1; i < candidates.size(); ++i) {
    const Rank r = RankOf(candidates[i], needs);
    // Strictly less, so the first of equal candidates stays.
    if (r < bestRank) bestRank = r, best = i;
  }
  return best;
}

std::string NeedsText(const ProfileNeeds& n) {
  std::string text;
  char part[64];
  if (!n.video) {
    if (n.soundRate > 0) {
      std::snprintf(part, sizeof part, "%ld Hz, %ld ch sound", n.soundRate, n.soundChannels);
      text = part;
    }
    return text;
  }
  if (n.size) {
    std::snprintf(part, sizeof part, "%dx%d", n.size->width, n.size->height);
    text += part;
  }
  if (n.rate) {
    // A rate without a size reads "30 fps", with no " at " before it.
    std::snprintf(part, sizeof part, "%s%.6g fps", text.empty() ? "" : " at ", *n.rate);
    text += part;
  }
  if (n.silentOnly && !text.empty()) text += " without sound";
  return text;
}

}  // namespace kolvat::cli
