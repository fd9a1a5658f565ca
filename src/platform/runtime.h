#pragma once
// The factories through which the component reaches the media runtime and the
// audio converter. The default runtime is built on FFmpeg; tests hand the
// component a scripted one to drive paths real files rarely reach.
#include <string_view>

#include "platform/audio/audio_format_converter.h"
#include "platform/wmf/reader.h"
#include "platform/wmf/writer.h"

namespace kolvat {

class Runtime {
 public:
  virtual ~Runtime() = default;
  virtual HRESULT WMCreateSyncReader(IUnknown* certificate, DWORD rights, IWMSyncReader** reader) = 0;
  virtual HRESULT WMCreateWriter(IUnknown* certificate, IWMWriter** writer) = 0;
  virtual HRESULT WMCreateProfileManager(IWMProfileManager** manager) = 0;
  virtual HRESULT CreateAudioFormatConverter(IAudioFormatConverter** converter) = 0;
};

// The process-wide FFmpeg runtime.
Runtime& DefaultRuntime();

// FFmpeg's log level belongs to the host process. The library passes on only
// what tells of a problem (warnings and errors, less those that describe
// normal input), to FFmpeg's printer on standard error unless a sink is set.
// A host that wants FFmpeg silent (the command line, whose failures are its
// own one-line messages) calls this: FFmpeg says nothing, unless the
// diagnostic log (KOLVAT_LOG) is on, which then takes FFmpeg's lines.
void QuietFfmpegLogForHost();

// Where a host takes FFmpeg's warnings and errors instead of standard error
// (the Python module hands them to `logging`). Called on whatever thread
// FFmpeg logs from, decoder threads included; a line is one message without
// its newline. nullptr gives them back to standard error.
enum class FfmpegLogLevel { Fatal, Error, Warning };
using FfmpegLogSink = void (*)(FfmpegLogLevel level, std::string_view line);
void SetFfmpegLogSink(FfmpegLogSink sink);

}  // namespace kolvat
