#include "platform/runtime.h"
#include "platform/wmf/ffmpeg/factories.h"
#include "platform/wmf/ffmpeg/ffmpeg_log.h"
#include "platform/wmf/read_ahead.h"

namespace kolvat {

namespace {
class FfmpegRuntime final : public Runtime {
 public:
  // Readers that can decode ahead on other threads when asked to.
  HRESULT WMCreateSyncReader(IUnknown*, DWORD, IWMSyncReader** reader) override {
    if (!reader) return E_POINTER;
    ComPtr<IWMSyncReader> inner;
    if (HRESULT hr = ffmpeg::CreateSyncReader(inner.Put()); FAILED(hr)) return hr;
    return CreateReadAheadReader(inner.Get(), &ffmpeg::CreateSyncReader, reader);
  }
  HRESULT WMCreateWriter(IUnknown*, IWMWriter** writer) override { return ffmpeg::CreateWriter(writer); }
  HRESULT WMCreateProfileManager(IWMProfileManager** manager) override {
    return ffmpeg::CreateProfileManager(manager);
  }
  HRESULT CreateAudioFormatConverter(IAudioFormatConverter** converter) override {
    return kolvat::CreateAudioFormatConverter(converter);
  }
};
}  // namespace

Runtime& DefaultRuntime() {
  // Before the profile manager's codec probes, which make FFmpeg objects too.
  static FfmpegRuntime runtime = (ffmpeg::RouteFfmpegLog(), FfmpegRuntime{});
  return runtime;
}

}  // namespace kolvat
