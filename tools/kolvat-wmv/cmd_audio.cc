// kolvat-wmv audio: a file's sound as WAV or raw 16-bit samples.
#include <climits>
#include <cstdio>

#include "audio_export.h"
#include "command.h"

namespace kolvat::cli {
namespace {

// Only turns options into a job; ExportAudio opens the file and writes. Rate and channels that are
// not given stay empty, which asks for the file's own format.
int RunAudio(const Options& options) {
  options.ExpectPositionals(1, 1, "FILE");
  AudioExport job;
  auto out = options.Value("out");
  if (!out) throw UsageError("--out FILE.wav or --out - is needed");
  job.output = *out;
  // --format alone decides this, not the name given to --out: "--out a.wav --format raw" still
  // sets raw.
  job.raw = options.Choice("format", {"wav", "raw"}).value_or("wav") == "raw";
  job.rate = options.Integer("rate", 1000, 384000);
  job.channels = options.Integer("channels", 1, 2);
  // A missing start becomes 0, but a missing duration stays empty, so "no limit" remains distinct
  // from a given 0.
  job.startMs = options.Integer("start-ms", 0, kMaxLong).value_or(0);
  job.durationMs = options.Integer("duration-ms", 0, kMaxLong);
  const std::string& path = options.Positionals()[0];
  long frames = ExportAudio(path, job);
  // With "-" the sound itself goes to standard output, and a message there would be mixed into the
  // samples.
  if (job.output != "-") std::printf("%ld sample frames written to %s\n", frames, job.output.c_str());
  return 0;
}

}  // namespace

const Command& AudioCommand() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. In the option list, true marks an option that takes a value.
  static const Command command{
      "audio", "save the sound as WAV or raw samples",
      "usage: kolvat-wmv audio FILE --out FILE.wav|- [--format wav|raw] [--rate HZ] [--channels N]\n"
      "                        [--start-ms MS] [--duration-ms MS]\n\n"
      "Reads FILE's sound as 16-bit PCM, the way the library hands it out.\n\n"
      "  --out FILE|-        where to write ('-' is standard output)\n"
      "  --format F          wav (default) or raw: interleaved signed 16-bit little-endian\n"
      "  --rate HZ           sample rate (default: the file's)\n"
      "  --channels N        1 or 2 (default: the file's)\n"
      "  --start-ms MS       begin MS milliseconds in\n"
      "  --duration-ms MS    at most MS milliseconds\n",
      {{"out", true}, {"format", true}, {"rate", true}, {"channels", true}, {"start-ms", true}, {"duration-ms", true}},
      RunAudio};
  return command;
}

}  // namespace kolvat::cli
