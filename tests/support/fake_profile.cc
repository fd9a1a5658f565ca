/*
 * Builds a read-mostly profile in memory from plain FakeStream values. FakeVideoStream and
 * FakeAudioStream fill in a stream's settings with a matching media type, MakeFakeProfile wraps a
 * list of them, and the writer then reaches them through GetStream. A stream object answers both
 * the configuration and the media property interface from one FakeStream, so a change made through
 * one shows in the other. Calls that would alter the profile itself return E_NOTIMPL.
 */
#include "support/fake_profile.h"

#include <cmath>

namespace kolvat::test {
namespace {

// The usual two calls: with a null buffer it reports the length, then it copies. Lengths count the
// terminator, so "Video" needs 6.
HRESULT CopyName(const std::u16string& value, WCHAR* name, WORD* length) {
  if (!length) return E_POINTER;
  WORD needed = static_cast<WORD>(value.size() + 1);
  if (!name) {
    *length = needed;
    return S_OK;
  }
  // A short buffer is left unwritten and *length keeps the caller's value.
  if (*length < needed) return ASF_E_BUFFERTOOSMALL;
  // u16string::copy adds no terminator, hence the next line.
  value.copy(name, value.size());
  name[value.size()] = 0;
  *length = needed;
  return S_OK;
}

// Out pointers are written without a null check, so callers must pass real ones. The setters
// change this object's own settings, not the FakeStream the test started from.
class FakeStreamConfig final : public ComImpl<IWMStreamConfig, IWMVideoMediaProps> {
 public:
  explicit FakeStreamConfig(FakeStream s) : settings(std::move(s)) {}
  HRESULT GetStreamType(GUID* type) override { return *type = settings.streamType, S_OK; }
  HRESULT GetStreamNumber(WORD* number) override { return *number = settings.number, S_OK; }
  HRESULT SetStreamNumber(WORD number) override { return settings.number = number, S_OK; }
  HRESULT GetStreamName(WCHAR* name, WORD* length) override { return CopyName(u"", name, length); }
  HRESULT SetStreamName(const WCHAR*) override { return E_NOTIMPL; }
  HRESULT GetConnectionName(WCHAR* name, WORD* length) override { return CopyName(settings.connectionName, name, length); }
  HRESULT SetConnectionName(const WCHAR*) override { return E_NOTIMPL; }
  HRESULT GetBitrate(DWORD* bitrate) override { return *bitrate = settings.bitrate, S_OK; }
  HRESULT SetBitrate(DWORD bitrate) override { return settings.bitrate = bitrate, S_OK; }
  HRESULT GetBufferWindow(DWORD* ms) override { return *ms = settings.bufferWindowMs, S_OK; }
  HRESULT SetBufferWindow(DWORD ms) override { return settings.bufferWindowMs = ms, S_OK; }

  HRESULT GetType(GUID* majorType) override { return *majorType = settings.mediaType.Get()->majortype, S_OK; }
  HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) override {
    // A null type asks for the size to allocate; the second call must offer at least that much.
    if (!type) return *size = settings.mediaType.Size(), S_OK;
    if (*size < settings.mediaType.Size()) return ASF_E_BUFFERTOOSMALL;
    settings.mediaType.CopyTo(type);
    return S_OK;
  }
  HRESULT SetMediaType(const WM_MEDIA_TYPE* type) override { return settings.mediaType.Assign(*type), S_OK; }
  HRESULT GetMaxKeyFrameSpacing(LONGLONG* spacing) override { return *spacing = settings.maxKeyFrameSpacing, S_OK; }
  HRESULT SetMaxKeyFrameSpacing(LONGLONG spacing) override { return settings.maxKeyFrameSpacing = spacing, S_OK; }
  HRESULT GetQuality(DWORD* quality) override { return *quality = settings.quality, S_OK; }
  HRESULT SetQuality(DWORD quality) override { return settings.quality = quality, S_OK; }

 private:
  FakeStream settings;
};

class FakeProfile final : public ComImpl<IWMProfile> {
 public:
  // With a getName function the profile answers GetName through it alone, and profileName is not
  // read. The default nullptr makes an empty function, which tests as false.
  FakeProfile(std::vector<FakeStream> streams, std::u16string name, FakeNameGetter getName = nullptr)
      : profileName(std::move(name)), nameGetter(std::move(getName)) {
    for (auto& s : streams) streamConfigs.push_back(MakeCom<FakeStreamConfig>(std::move(s)));
  }
  HRESULT GetVersion(WMT_VERSION* version) override { return *version = WMT_VER_9_0, S_OK; }
  HRESULT GetName(WCHAR* name, DWORD* length) override {
    if (nameGetter) return nameGetter(name, length);
    // The profile interface counts in DWORD and CopyName in WORD, so the length passes through l
    // and back. It is read before CopyName can check it, so length must not be null.
    WORD l = static_cast<WORD>(*length);
    HRESULT hr = CopyName(profileName, name, &l);
    *length = l;
    return hr;
  }
  HRESULT SetName(const WCHAR*) override { return E_NOTIMPL; }
  HRESULT GetDescription(WCHAR*, DWORD*) override { return E_NOTIMPL; }
  HRESULT SetDescription(const WCHAR*) override { return E_NOTIMPL; }
  HRESULT GetStreamCount(DWORD* count) override { return *count = static_cast<DWORD>(streamConfigs.size()), S_OK; }
  HRESULT GetStream(DWORD index, IWMStreamConfig** stream) override {
    if (index >= streamConfigs.size()) return E_INVALIDARG;
    // The index is the place in the list given to the constructor, not the stream number. The
    // conversion to the interface type comes first because CopyTo has to fill an IWMStreamConfig
    // pointer.
    return ComPtr<IWMStreamConfig>(streamConfigs[index].Get()).CopyTo(stream);
  }
  HRESULT GetStreamByNumber(WORD, IWMStreamConfig**) override { return E_NOTIMPL; }
  HRESULT RemoveStream(IWMStreamConfig*) override { return E_NOTIMPL; }
  HRESULT RemoveStreamByNumber(WORD) override { return E_NOTIMPL; }
  HRESULT AddStream(IWMStreamConfig*) override { return E_NOTIMPL; }
  HRESULT ReconfigStream(IWMStreamConfig*) override { return E_NOTIMPL; }
  HRESULT CreateNewStream(REFGUID, IWMStreamConfig**) override { return E_NOTIMPL; }

 private:
  std::u16string profileName;
  FakeNameGetter nameGetter;
  std::vector<ComPtr<FakeStreamConfig>> streamConfigs;
};

}  // namespace

FakeStream FakeVideoStream(const GUID& subtype, int width, int height, double fps, DWORD bitrate) {
  VIDEOINFOHEADER vih;
  vih.rcSource = {0, 0, width, height};
  vih.rcTarget = vih.rcSource;
  vih.dwBitRate = bitrate;
  // Frame time in units of 100 ns: 25 fps gives 400000 and 29.97 fps rounds to 333667. A rate of
  // zero or less gives 0 and avoids the division.
  vih.AvgTimePerFrame = fps > 0 ? std::llround(1e7 / fps) : 0;
  vih.bmiHeader.biSize = 40;
  vih.bmiHeader.biWidth = width;
  vih.bmiHeader.biHeight = height;
  vih.bmiHeader.biPlanes = 1;
  vih.bmiHeader.biBitCount = 24;
  // The subtypes of this family carry their FourCC in the first GUID field, so header and subtype
  // name the same codec.
  vih.bmiHeader.biCompression = subtype.Data1;
  WM_MEDIA_TYPE mt;
  mt.majortype = WMMEDIATYPE_Video;
  mt.subtype = subtype;
  mt.bTemporalCompression = TRUE;
  mt.formattype = WMFORMAT_VideoInfo;
  mt.cbFormat = sizeof vih;
  // Points at a local, and the returned stream outlives it, so this relies on Assign keeping its
  // own copy of the format.
  mt.pbFormat = reinterpret_cast<BYTE*>(&vih);
  // The stream number stays at its default of 1, for audio as well; a caller that needs distinct
  // numbers in one profile sets them.
  FakeStream s;
  s.streamType = WMMEDIATYPE_Video;
  s.connectionName = u"Video";
  s.bitrate = bitrate;
  s.bufferWindowMs = 3000;
  s.mediaType.Assign(mt);
  // Also in units of 100 ns, so 3 seconds.
  s.maxKeyFrameSpacing = 30000000;
  s.quality = 0;
  return s;
}

FakeStream FakeAudioStream(int sampleRate, int channels, DWORD bitrate) {
  WAVEFORMATEX wfx;
  wfx.wFormatTag = 0x161;
  wfx.nChannels = static_cast<WORD>(channels);
  wfx.nSamplesPerSec = static_cast<DWORD>(sampleRate);
  // Bits to bytes with the remainder dropped: 64016 gives 8002.
  wfx.nAvgBytesPerSec = bitrate / 8;
  wfx.nBlockAlign = 2229;
  wfx.wBitsPerSample = 16;
  WM_MEDIA_TYPE mt;
  mt.majortype = WMMEDIATYPE_Audio;
  mt.subtype = WMMEDIASUBTYPE_WMAudioV2;
  mt.bFixedSizeSamples = TRUE;
  mt.formattype = WMFORMAT_WaveFormatEx;
  mt.cbFormat = sizeof wfx;
  mt.pbFormat = reinterpret_cast<BYTE*>(&wfx);
  FakeStream s;
  s.streamType = WMMEDIATYPE_Audio;
  s.connectionName = u"Audio";
  s.bitrate = bitrate;
  s.bufferWindowMs = 3000;
  s.mediaType.Assign(mt);
  return s;
}

ComPtr<IWMProfile> MakeFakeProfile(std::vector<FakeStream> streams, std::u16string name) {
  return MakeCom<FakeProfile>(std::move(streams), std::move(name));
}

ComPtr<IWMProfile> MakeFakeProfileNamedBy(FakeNameGetter getName) {
  // The empty list and name are there to reach the third parameter.
  return MakeCom<FakeProfile>(std::vector<FakeStream>{}, std::u16string(), std::move(getName));
}

}  // namespace kolvat::test
