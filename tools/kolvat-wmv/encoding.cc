/*
 * Selects a profile on a WMVFile and runs one encode from CreateFile to CloseFile. After each
 * video frame an AudioWriter catches the sound up to that frame's end time, so both streams
 * advance together from their two sources. Sound that is left, or all of it when there is no
 * video, goes out before the file is closed. The writer carries its running total and its end flag
 * from frame to frame.
 */
#include "encoding.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "failure.h"
#include "progress.h"

namespace kolvat::cli {
namespace {

constexpr long kAudioBlockFrames = 4096;

// Hands audio to WriteAudio in blocks, reusing one array.
class AudioWriter {
 public:
  // channels is declared before block, so it has its value when block is sized. outputName is a
  // reference: the caller's string must outlive the writer.
  AudioWriter(WMVFile* media, AudioSource* source, const std::string& output)
      : wmv(media), input(source), outputName(output), channels(source->Channels()),
        block(static_cast<std::size_t>(kAudioBlockFrames * channels)) {}

  std::int64_t Done() const { return done; }
  bool Ended() const { return ended; }

  // Writes until `target` sample frames are written or the source ends.
  void WriteUpTo(std::int64_t target) {
    // target is a total since the start, not an amount to add, so a target already reached writes
    // nothing.
    while (!ended && done < target) {
      long want = static_cast<long>(std::min<std::int64_t>(kAudioBlockFrames, target - done));
      long got = input->Read(block.data(), want);
      if (got <= 0) {
        ended = true;
        break;
      }
      Write(got);
      done += got;
    }
  }

 private:
  void Write(long frames) {
    const ULONG elements = static_cast<ULONG>(frames * channels);
    if (!array) {
      array.reset(SafeArrayCreateVector(VT_I2, 0, elements));
      if (!array) throw std::bad_alloc();
    } else if (array->rgsabound[0].cElements != elements) {
      // WriteAudio must see the exact element count, so the array follows each change of block
      // size. Stereo at 44100 Hz and 25 frames a second gives 1764 sample frames, 3528 elements,
      // per video frame.
      SAFEARRAYBOUND bound{elements, 0};
      if (FAILED(SafeArrayRedim(array.get(), &bound))) throw std::bad_alloc();
    }
    std::copy_n(block.data(), elements, static_cast<std::int16_t*>(array->pvData));
    SAFEARRAY* raw = array.get();
    Check(wmv->WriteAudio(&raw), outputName);
  }

  WMVFile* wmv;
  AudioSource* input;
  const std::string& outputName;
  long channels;
  std::vector<std::int16_t> block;
  SafeArrayPtr array;
  std::int64_t done = 0;
  bool ended = false;
};

}  // namespace

ProfileChoice SelectProfile(WMVFile* media, long number, const std::string& file) {
  Check(media->SetWMVProfileNum(number), file);
  ProfileChoice p;
  LONG selected = 0;
  media->GetWMVProfileNum(&selected);
  p.number = selected;
  Bstr name;
  media->GetWMVProfileName(name.Put());
  p.name = name.Utf8();
  p.hasVideo = GetBool(media, &WMVFile::get_hasVideo);
  p.hasAudio = GetBool(media, &WMVFile::get_hasAudio);
  p.videoWidth = GetLong(media, &WMVFile::get_videoWidth);
  p.videoHeight = GetLong(media, &WMVFile::get_videoHeight);
  p.videoBitrate = GetLong(media, &WMVFile::get_videoBitrate);
  p.videoFrameRate = GetDouble(media, &WMVFile::get_videoFrameRate);
  p.audioFrequency = GetLong(media, &WMVFile::get_audioFrequency);
  p.audioChannels = GetLong(media, &WMVFile::get_audioChannels);
  p.audioBitrate = GetLong(media, &WMVFile::get_audioBitrate);
  return p;
}

ProfileChoice SelectDefaultProfile(WMVFile* media, const std::string& file) {
  LONG count = 0;
  media->GetWMVProfileCount(&count);
  long firstWithBoth = 0;
  for (long n = 1; n <= count; ++n) {
    ProfileChoice p = SelectProfile(media, n, file);
    if (!p.hasVideo || !p.hasAudio) continue;
    if (p.videoWidth >= 320) return p;
    if (!firstWithBoth) firstWithBoth = n;
  }
  // Trying profiles changes the selection, so the fallback has to be selected again; the loop has
  // left the last one tried in place.
  return SelectProfile(media, firstWithBoth ? firstWithBoth : 1, file);
}

long WriteMediaFile(WMVFile* media, const std::string& path, VideoSource* video, AudioSource* audio,
                    double frameRate, const std::string& shownName) {
  const std::string output = shownName.empty() ? path : shownName;
  Bstr name(path);
  Check(media->CreateFile(name.Get()), output);
  std::optional<AudioWriter> sound;
  if (audio) sound.emplace(media, audio, output);

  long frames = 0;
  if (video) {
    Progress progress("encoding", video->FrameCount());
    while (SAFEARRAY* frame = video->Next()) {
      Check(media->WriteVideoFast(reinterpret_cast<BYTE*>(frame)), output);
      ++frames;
      // Working from the total keeps rounding from adding up: 48000 Hz at 29.97 gives targets
      // 1602, then 3203, so the second frame gets 1601.
      if (sound) sound->WriteUpTo(std::llround(frames * audio->Rate() / frameRate));
      progress.Update(frames);
    }
    progress.Finish();
  }
  // The huge target is still read in blocks of at most 4096; the end of the source stops the loop.
  if (sound) sound->WriteUpTo(INT64_MAX);
  Check(media->CloseFile(), output);
  return frames;
}

}  // namespace kolvat::cli
