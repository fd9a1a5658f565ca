/*
 * Serves the Runtime interface with the FFmpeg factories; the class has no state, so one shared
 * instance does for all callers.
 */
#include "platform/runtime.h"
#include "platform/wmf/ffmpeg/factories.h"

namespace kolvat {

namespace {
class FfmpegRuntime final : public Runtime {
 public:
  HRESULT WMCreateSyncReader(IUnknown*, DWORD, IWMSyncReader** reader) override {
    return ffmpeg::CreateSyncReader(reader);
  }
  HRESULT WMCreateWriter(IUnknown*, IWMWriter** writer) override { return ffmpeg::CreateWriter(writer); }
  HRESULT WMCreateProfileManager(IWMProfileManager** manager) override {
    return ffmpeg::CreateProfileManager(manager);
  }
  HRESULT CreateAudioFormatConverter(IAudioFormatConverter** converter) override {
    // The namespace is needed: unqualified, the name would find this method and call itself.
    return kolvat::CreateAudioFormatConverter(converter);
  }
};
}  // namespace

Runtime& DefaultRuntime() {
  static FfmpegRuntime runtime;
  return runtime;
}

}  // namespace kolvat
