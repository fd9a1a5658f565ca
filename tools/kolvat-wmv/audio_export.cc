/*
 * Copies the sound of a media file, block by block, to a WAV file, to raw samples or to standard
 * output. The array format is set before the first read; the start is then reached by a video seek
 * where there is one, and by skipping samples for the rest. Start, duration and progress count in
 * samples at the file's own rate, even when another rate is asked for, while the returned total
 * counts the frames handed to the writer.
 */
#include "audio_export.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "failure.h"
#include "files.h"
#include "library.h"
#include "progress.h"
#include "wav_file.h"

namespace kolvat::cli {
namespace {

constexpr long kBlockFrames = 8192;
constexpr long kSkipFrames = 1 << 20;

// t * rate / 1000 rounded, as the library converts times to samples.
long MsToSamples(long ms, long rate) {
  // Adding 500 before the division rounds to the nearest sample: 15 ms at 44100 Hz is 661.5
  // samples and gives 662. The product is 64 bits wide, so it holds even where long has 32.
  return static_cast<long>((static_cast<std::int64_t>(ms) * rate + 500) / 1000);
}

}  // namespace

long ExportAudio(const std::string& path, const AudioExport& job) {
  ComPtr<WMVFile> media = NewWMVFile(path);
  OpenForReading(media.Get(), path);
  if (!GetBool(media.Get(), &WMVFile::get_hasAudio)) ThrowToolFailure(path, "no audio stream");
  const long fileRate = GetLong(media.Get(), &WMVFile::get_audioFrequency);
  const long fileChannels = GetLong(media.Get(), &WMVFile::get_audioChannels);
  const long total = GetLong(media.Get(), &WMVFile::get_audioSamplesCount);
  const long rate = job.rate.value_or(fileRate);
  const long channels = job.channels.value_or(fileChannels);
  if (rate != fileRate || channels != fileChannels) Check(media->SetAudioArrayFormat(rate, channels), path);

  // Seeking goes by video frame; the rest of the way is read and dropped.
  const long start = MsToSamples(job.startMs, fileRate);
  if (job.startMs > 0 && start >= total)
    ThrowToolFailure(path, "--start-ms " + std::to_string(job.startMs) + " is past the end of the sound (" +
                               std::to_string(GetLong(media.Get(), &WMVFile::get_audioDuration)) + " ms)");
  if (job.startMs > 0 && GetBool(media.Get(), &WMVFile::get_hasVideo)) Check(media->Seek(job.startMs), path);
  // In blocks, so that a start past the end costs no huge array.
  for (long at = GetLong(media.Get(), &WMVFile::get_audioCurrentSample); at < start;) {
    Check(media->SkipAudio(std::min(start - at, kSkipFrames)), path);
    const long now = GetLong(media.Get(), &WMVFile::get_audioCurrentSample);
    // A skip that leaves the position where it was would otherwise repeat for ever.
    if (now == at) break;  // the end of the sound
    at = now;
  }

  // -1 means no limit and reads until an empty block; a duration of 0 is a real limit and skips
  // the loop.
  long left = job.durationMs ? MsToSamples(*job.durationMs, fileRate) : -1;
  // A file is written under a temporary name and takes its own at the end.
  std::optional<OutputFile> file;
  std::FILE* stream = stdout;
  if (job.output == "-") {
    if (isatty(STDOUT_FILENO)) ThrowToolFailure("-", "not writing sound to a terminal");
  } else {
    file.emplace(job.output, true);
    stream = file->Stream();
  }
  WavWriter writer(stream, job.output == "-" ? "standard output" : job.output, rate, channels, !job.raw);
  Progress progress("audio", left >= 0 ? std::min(left, std::max(0L, total - start)) : std::max(0L, total - start),
                    "samples");
  long read = 0, written = 0;
  while (left != 0) {
    const long want = left < 0 ? kBlockFrames : std::min(left, kBlockFrames);
    SAFEARRAY* raw = nullptr;
    Check(media->ReadAudio(want, &raw), path);
    SafeArrayPtr block(raw);
    const std::size_t samples = SafeArrayElementCount(block.get());
    if (samples == 0) break;
    writer.Write(static_cast<const std::int16_t*>(block->pvData), samples);
    // The array counts single values, so 16384 of them in stereo are 8192 frames.
    written += static_cast<long>(samples / static_cast<std::size_t>(channels));
    read += want;
    if (left > 0) left -= want;
    progress.Update(read);
  }
  progress.Finish();
  writer.Finish();
  // Reached only when reading and writing threw nothing, so a failed export never takes the final
  // name.
  if (file) file->Commit();
  media->CloseFile();
  return written;
}

}  // namespace kolvat::cli
