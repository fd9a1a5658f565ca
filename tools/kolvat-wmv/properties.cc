/*
 * Collects what an open media object and the file on disk say about a video into one plain struct,
 * then renders that struct as aligned text or as JSON. ReadProperties fills the struct, and the
 * other functions read it without touching the media object again. Both full renderers build on
 * their details-only counterparts: PrintProperties ends by calling PrintDetails, and
 * PropertiesJson splices in the object from DetailsJson. A negative keyFrames means that no key
 * frame list was obtained, and both forms then leave the entry out.
 */
#include "properties.h"

#include <cmath>

#include "failure.h"
#include "json.h"
#include "library.h"

namespace kolvat::cli {

FileProperties ReadProperties(WMVFile* media, const std::string& path, bool withKeyFrames) {
  FileProperties p;
  VARIANT_BOOL flag = VARIANT_FALSE;
  Bstr name(path);
  Check(media->IsWMVFile(name.Get(), &flag), path);
  // VARIANT_TRUE is -1, not 1, so the flag is compared with VARIANT_FALSE rather than with a true
  // value.
  p.isWMVFile = flag != VARIANT_FALSE;
  Check(media->IsWMVFileIndexed(&flag), path);
  p.indexed = flag != VARIANT_FALSE;
  p.hasVideo = GetBool(media, &WMVFile::get_hasVideo);
  p.hasAudio = GetBool(media, &WMVFile::get_hasAudio);
  p.videoWidth = GetLong(media, &WMVFile::get_videoWidth);
  p.videoHeight = GetLong(media, &WMVFile::get_videoHeight);
  p.videoFrameRate = GetDouble(media, &WMVFile::get_videoFrameRate);
  p.videoFramesCount = GetLong(media, &WMVFile::get_videoFramesCount);
  p.videoDuration = GetLong(media, &WMVFile::get_videoDuration);
  p.videoBitrate = GetLong(media, &WMVFile::get_videoBitrate);
  p.videoCodecName = GetText(media, &WMVFile::get_videoCodecName);
  p.audioFrequency = GetLong(media, &WMVFile::get_audioFrequency);
  p.audioChannels = GetLong(media, &WMVFile::get_audioChannels);
  p.audioSamplesCount = GetLong(media, &WMVFile::get_audioSamplesCount);
  p.audioDuration = GetLong(media, &WMVFile::get_audioDuration);
  p.audioBitrate = GetLong(media, &WMVFile::get_audioBitrate);
  p.audioCodecName = GetText(media, &WMVFile::get_audioCodecName);
  p.details = ReadFileDetails(path);
  // The key frames the video really has (GetKeyFrameCount counts every
  // frame of an indexed file as one, as it is specified to).
  if (withKeyFrames && p.hasVideo) {
    // When KeyFrames fails, keyFrames keeps its default of -1 and the other properties are still
    // returned. A successful call that finds none stores 0, which is printed.
    std::vector<WMVFile::KeyFrame> keys;
    if (SUCCEEDED(media->KeyFrames(&keys))) {
      for (const WMVFile::KeyFrame& k : keys) p.keyFrameTimes.push_back(k.timeMs);
      p.keyFrames = static_cast<long>(p.keyFrameTimes.size());
    }
  }
  return p;
}

// Turns the rate back into whole 100-ns units, then tries candidate rates from plainest to least
// plain and prints the first that gives the same units. For 14.999993 the units are 666667, and
// 1e7 / 15 rounds to 666667, so the text is "15".
std::string RateText(double rate) {
  char text[32];
  // Written as a negated comparison so that NaN lands here too, along with zero and negative
  // rates.
  if (!(rate > 0) || !std::isfinite(rate)) return "0";
  const long long units = std::llround(1e7 / rate);
  // A rate whose frame duration, rounded or truncated to whole units, is the stored one.
  auto madeFrom = [&](double r) {
    // Both conversions are accepted because writers differ: 15 fps may be stored as 666667
    // (rounded) or 666666 (truncated). The r > 0 test guards the division, since a rate such as
    // 0.4 rounds to a candidate of 0.
    return r > 0 && (std::llround(1e7 / r) == units || static_cast<long long>(1e7 / r) == units);
  };
  if (const double whole = std::round(rate); madeFrom(whole)) {
    std::snprintf(text, sizeof text, "%.0f", whole);
    return text;
  }
  // The 1000/1001 rates come before the decimal ones because a truncated duration needs the exact
  // fraction: 30000/1001 gives 333666 units truncated, while 29.97 gives 333667. %.5g then prints
  // 29.97003 as "29.97" and 23.976024 as "23.976".
  for (int base : {24, 30, 48, 60, 120}) {
    if (madeFrom(base * 1000.0 / 1001)) {
      std::snprintf(text, sizeof text, "%.5g", base * 1000.0 / 1001);
      return text;
    }
  }
  // Takes the fewest decimals that still reproduce the units: 800000 units fail for 13 but match
  // 12.5, giving "12.5".
  for (int digits = 1; digits <= 3; ++digits) {
    const double scale = std::pow(10.0, digits), r = std::round(rate * scale) / scale;
    if (madeFrom(r)) {
      std::snprintf(text, sizeof text, "%.*f", digits, r);
      return text;
    }
  }
  // No simple rate fits: 700000 units, for example, print as "14.285714".
  std::snprintf(text, sizeof text, "%.8g", rate);
  return text;
}

namespace {

// snprintf cuts the text at 159 characters, so a long codec name is shortened rather than
// overrunning the buffer.
std::string CodecText(const StreamCodec& s) {
  char text[160];
  if (s.video)
    std::snprintf(text, sizeof text, "%s (%s)", s.codec.c_str(), s.fourcc.c_str());
  else
    std::snprintf(text, sizeof text, "%s (format tag 0x%04X)", s.codec.c_str(), static_cast<unsigned>(s.formatTag));
  return text;
}

}  // namespace

// Reads just the details and keyFrames, so the struct's getter fields may still hold their
// defaults.
void PrintDetails(const FileProperties& p, std::FILE* out) {
  for (const StreamCodec& s : p.details.streams)
    std::fprintf(out, "  %-18s %s\n", (std::string("stream ") + std::to_string(s.number) + (s.video ? " video" : " audio")).c_str(),
                 CodecText(s).c_str());
  if (p.keyFrames >= 0) std::fprintf(out, "  %-18s %ld\n", "keyFrames", p.keyFrames);
  std::fprintf(out, "  %-18s %s\n", "protected", p.details.isProtected ? "yes" : "no");
  for (const auto& [name, value] : p.details.tags) std::fprintf(out, "  %-18s %s\n", name.c_str(), value.c_str());
}

void PrintProperties(const FileProperties& p, std::FILE* out) {
  auto yesNo = [](bool b) { return b ? "yes" : "no"; };
  std::fprintf(out, "  %-18s %s\n", "isWMVFile", yesNo(p.isWMVFile));
  std::fprintf(out, "  %-18s %s\n", "indexed", yesNo(p.indexed));
  std::fprintf(out, "  %-18s %s\n", "hasVideo", yesNo(p.hasVideo));
  // The video lines are left out for a file without video, and the audio lines likewise below,
  // whereas PropertiesJson writes these keys in either case.
  if (p.hasVideo) {
    std::fprintf(out, "  %-18s %ldx%ld\n", "videoSize", p.videoWidth, p.videoHeight);
    std::fprintf(out, "  %-18s %s fps\n", "videoFrameRate", RateText(p.videoFrameRate).c_str());
    std::fprintf(out, "  %-18s %ld\n", "videoFramesCount", p.videoFramesCount);
    std::fprintf(out, "  %-18s %ld ms\n", "videoDuration", p.videoDuration);
    std::fprintf(out, "  %-18s %ld bit/s\n", "videoBitrate", p.videoBitrate);
    std::fprintf(out, "  %-18s %s\n", "videoCodecName", p.videoCodecName.c_str());
  }
  std::fprintf(out, "  %-18s %s\n", "hasAudio", yesNo(p.hasAudio));
  if (p.hasAudio) {
    std::fprintf(out, "  %-18s %ld Hz\n", "audioFrequency", p.audioFrequency);
    std::fprintf(out, "  %-18s %ld\n", "audioChannels", p.audioChannels);
    std::fprintf(out, "  %-18s %ld\n", "audioSamplesCount", p.audioSamplesCount);
    std::fprintf(out, "  %-18s %ld ms\n", "audioDuration", p.audioDuration);
    std::fprintf(out, "  %-18s %ld bit/s\n", "audioBitrate", p.audioBitrate);
    std::fprintf(out, "  %-18s %s\n", "audioCodecName", p.audioCodecName.c_str());
  }
  PrintDetails(p, out);
}

// AddRaw takes text that is already JSON, here the nested lists and objects, while Add takes plain
// values.
std::string DetailsJson(const FileProperties& p) {
  std::vector<JsonObject> streams;
  for (const StreamCodec& s : p.details.streams) {
    JsonObject o;
    o.Add("number", static_cast<long>(s.number)).Add("type", s.video ? "video" : "audio").Add("codec", s.codec);
    if (s.video)
      o.Add("fourcc", s.fourcc);
    else
      o.Add("formatTag", static_cast<long>(s.formatTag));
    streams.push_back(o);
  }
  JsonObject tags;
  for (const auto& [name, value] : p.details.tags) tags.Add(name, value);
  JsonObject o;
  o.AddRaw("streams", JsonInlineList(streams)).AddRaw("tags", tags.Text()).Add("protected", p.details.isProtected);
  if (p.keyFrames >= 0) {
    std::string times = "[";
    // The size is 1 while the text holds just the opening bracket, so the first time gets no
    // comma: 0 and 2000 become "[0, 2000]".
    for (long t : p.keyFrameTimes) times += (times.size() > 1 ? ", " : "") + std::to_string(t);
    o.Add("keyFrames", p.keyFrames).AddRaw("keyFrameTimes", times + "]");
  }
  return o.Text();
}

// Gives the frame rate as the getter reported it, without the tidying RateText does for the
// printed form.
std::string PropertiesJson(const FileProperties& p) {
  JsonObject o;
  o.Add("isWMVFile", p.isWMVFile)
      .Add("indexed", p.indexed)
      .Add("hasVideo", p.hasVideo)
      .Add("hasAudio", p.hasAudio)
      .Add("videoWidth", p.videoWidth)
      .Add("videoHeight", p.videoHeight)
      .Add("videoFrameRate", p.videoFrameRate)
      .Add("videoFramesCount", p.videoFramesCount)
      .Add("videoDuration", p.videoDuration)
      .Add("videoBitrate", p.videoBitrate)
      .Add("videoCodecName", p.videoCodecName)
      .Add("audioFrequency", p.audioFrequency)
      .Add("audioChannels", p.audioChannels)
      .Add("audioSamplesCount", p.audioSamplesCount)
      .Add("audioDuration", p.audioDuration)
      .Add("audioBitrate", p.audioBitrate)
      .Add("audioCodecName", p.audioCodecName);
  // The getters' keys stay as they are; what the file itself says is apart.
  std::string details = DetailsJson(p);
  std::string text = o.Text();
  // Joins two objects by dropping the closing brace of the first and the opening brace of the
  // second: {"a": 1} and {"b": 2} become {"a": 1, "b": 2}. This needs both to have members, which
  // holds because each function adds some unconditionally.
  text.pop_back();
  return text + ", " + details.substr(1);
}

}  // namespace kolvat::cli
