#pragma once
// The factories through which the component reaches the media runtime and the
// audio converter. The default runtime is built on FFmpeg; tests hand the
// component a scripted one to drive paths real files rarely reach.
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

// FFmpeg's log belongs to the host process, and the library leaves it as the
// host set it. A host that wants it silent (the command line, whose failures
// are its own one-line messages) calls this: FFmpeg says nothing, unless the
// diagnostic log (KOLVAT_LOG) is on, which then takes FFmpeg's lines.
void QuietFfmpegLogForHost();

}  // namespace kolvat
