// Reading a stream configuration that may not be one of ours: directly from
// our objects, through the public interfaces from anyone else's.
#include "platform/wmf/model/stream_config_access.h"
#include "platform/wmf/media_type_builders.h"

namespace kolvat::ffmpeg {

HRESULT ReadStreamData(IWMStreamConfig* stream, StreamData* out) {
  if (!stream || !out) return E_POINTER;
  ComPtr<IStreamDataAccess> ours;
  if (SUCCEEDED(stream->QueryInterface(IStreamDataAccess::iid, ours.PutVoid())) && ours) {
    *out = ours->Data();
    return S_OK;
  }
  StreamData d;
  HRESULT hr = stream->GetStreamType(&d.type);
  if (SUCCEEDED(hr)) hr = stream->GetStreamNumber(&d.number);
  if (SUCCEEDED(hr))
    hr = ReadTwoStepString<WORD>([&](WCHAR* b, WORD* l) { return stream->GetConnectionName(b, l); }, &d.connection);
  if (SUCCEEDED(hr)) hr = stream->GetBitrate(&d.bitrate);
  (void)ReadTwoStepString<WORD>([&](WCHAR* b, WORD* l) { return stream->GetStreamName(b, l); }, &d.name);  // optional
  if (SUCCEEDED(hr)) hr = stream->GetBufferWindow(&d.bufferWindow);
  if (FAILED(hr)) return hr;

  ComPtr<IWMStreamConfig> self(stream);
  if (auto props = self.As<IWMMediaProps>()) {
    // A stream without a media type is still a stream; one whose media type
    // is malformed is refused.
    MediaTypeBuffer type;
    hr = CopyMediaType(props.Get(), &type);
    if (hr == NS_E_INVALID_DATA) return hr;
    if (SUCCEEDED(hr) && (type.Get()->formattype != WMFORMAT_None || type.Get()->cbFormat)) d.mediaType = std::move(type);
    hr = S_OK;
  }
  if (auto video = self.As<IWMVideoMediaProps>()) {
    video->GetMaxKeyFrameSpacing(&d.maxKeyFrameSpacing);
    video->GetQuality(&d.quality);
  }
  if (auto config3 = self.As<IWMStreamConfig3>()) {
    (void)ReadTwoStepString<WORD>([&](WCHAR* b, WORD* l) { return config3->GetLanguage(b, l); }, &d.language);
  }
  if (auto vault = self.As<IWMPropertyVault>()) {
    if (FAILED(hr = ReadVault(vault.Get(), &d.vault))) return hr;
  }
  *out = std::move(d);
  return S_OK;
}

}  // namespace kolvat::ffmpeg
