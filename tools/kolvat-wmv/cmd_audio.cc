// kolvat-wmv audio: a file's sound as WAV or raw 16-bit samples.
#include <climits>
#include <cstdio>

#include "audio_export.h"
#include "command.h"
#include "output_names.h"

namespace kolvat::cli {
namespace {

// Settles the whole job from the options before ExportAudio opens the input, so a bad option or a
// refused output name costs no reading.
int RunAudio(const Options& options) {
  options.ExpectPositionals(1, 1, "FILE");
  AudioExport job;
  auto out = options.Value("out");
  if (!out) throw UsageError("--out FILE.wav or --out - is needed");
  job.output = *out;
  // The name chooses the format unless --format does.
  const auto format = options.Choice("format", {"wav", "raw"});
  const std::string extension = ExtensionOf(job.output);
  const bool rawName = extension == ".raw" || extension == ".pcm";
  // --format wins over the name: out.pcm alone gives raw samples, but with --format wav it stays a
  // WAV job and the extension check below refuses it.
  job.raw = format ? *format == "raw" : rawName;
  if (job.output != "-") {
    if (!job.raw)
      RequireExtension(job.output, {".wav"}, "a WAV file; --format raw or a .raw name writes raw samples");
    else if (extension == ".wav")
      throw UsageError("OUT must not end in .wav (raw samples are written; --format wav writes a WAV file), not '" +
                       job.output + "'");
  }
  // Without --rate or --channels these stay empty, and ExportAudio then takes the file's own
  // values.
  job.rate = options.Integer("rate", 1000, 384000);
  job.channels = options.Integer("channels", 1, 2);
  job.startMs = options.Integer("start-ms", 0, kMaxLong).value_or(0);
  // Left empty when not given, because 0 is a valid duration that writes no samples; the start can
  // default to 0, since that is the beginning anyway.
  job.durationMs = options.Integer("duration-ms", 0, kMaxLong);
  const std::string& path = options.Positionals()[0];
  // The existing file has to be refused here: ExportAudio opens its output with replacing allowed.
  if (job.output != "-") RefuseToReplace(job.output, options.Has("overwrite"));
  long frames = ExportAudio(path, job);
  // Printed only for a named file, as the line would otherwise end up among the samples on
  // standard output.
  if (job.output != "-") std::printf("%ld sample frames written to %s\n", frames, job.output.c_str());
  return 0;
}

}  // namespace

const Command& AudioCommand() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. In the option table, true marks an option that takes a value.
  static const Command command{
      "audio", "save the sound as WAV or raw samples",
      "usage: kolvat-wmv audio FILE --out FILE.wav|- [-y] [--format wav|raw] [--rate HZ]\n"
      "                        [--channels N] [--start-ms MS] [--duration-ms MS]\n\n"
      "Reads FILE's sound as 16-bit PCM, the way the library hands it out.\n\n"
      "  --out FILE|-        where to write ('-' is standard output); a name ending in .raw\n"
      "                      or .pcm writes raw samples, any other must end in .wav\n"
      "  -y, --overwrite     replace FILE if it exists (otherwise an existing file is refused)\n"
      "  --format F          wav (default) or raw: interleaved signed 16-bit little-endian\n"
      "  --rate HZ           sample rate (default: the file's)\n"
      "  --channels N        1 or 2 (default: the file's)\n"
      "  --start-ms MS       begin MS milliseconds in\n"
      "  --duration-ms MS    at most MS milliseconds\n",
      {{"out", true}, {"overwrite", false, 'y'}, {"format", true}, {"rate", true}, {"channels", true}, {"start-ms", true}, {"duration-ms", true}},
      RunAudio};
  return command;
}

}  // namespace kolvat::cli
