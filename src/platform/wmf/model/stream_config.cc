// A stream configuration: IWMStreamConfig3 with its media properties
// (IWMVideoMediaProps for video streams, IWMMediaProps for the others) and
// its property vault, all on one object.
#include "platform/wmf/model/stream_config_access.h"

namespace kolvat::ffmpeg {

namespace {

// 65534 characters and the NUL make 65535, the largest length a WORD can hold.
constexpr std::size_t kMaxName = 0xFFFE;  // lengths are WORDs counting the NUL

// All the interfaces work on the one StreamData member, so a change made through one shows at once
// through the others. IStreamDataAccess hands out a reference to that same data, which bypasses
// the checks in the setters.
class StreamConfig final : public ComImpl<IWMStreamConfig3, IWMVideoMediaProps, IWMPropertyVault, IStreamDataAccess> {
 public:
  explicit StreamConfig(StreamData data) : data(std::move(data)) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    // Only video streams carry the video properties.
    if (riid == IWMVideoMediaProps::iid && data.type != WMMEDIATYPE_Video) {
      // An audio stream asked for the video properties ends here with a null output.
      if (ppv) *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return ComImpl::QueryInterface(riid, ppv);
  }

  // IWMStreamConfig
  HRESULT GetStreamType(GUID* type) override {
    if (!type) return E_POINTER;
    *type = data.type;
    return S_OK;
  }
  HRESULT GetStreamNumber(WORD* number) override {
    if (!number) return E_POINTER;
    *number = data.number;
    return S_OK;
  }
  HRESULT SetStreamNumber(WORD number) override {
    // The same 1 to 63 range that ProfileFromXml enforces. Whether another stream already uses the
    // number cannot be seen from here.
    if (number < 1 || number > 63) return E_INVALIDARG;
    data.number = number;
    return S_OK;
  }
  HRESULT GetStreamName(WCHAR* name, WORD* length) override { return CopyOutString(data.name, name, length); }
  HRESULT SetStreamName(const WCHAR* name) override { return SetText(name, &data.name); }
  HRESULT GetConnectionName(WCHAR* name, WORD* length) override { return CopyOutString(data.connection, name, length); }
  HRESULT SetConnectionName(const WCHAR* name) override { return SetText(name, &data.connection); }
  HRESULT GetBitrate(DWORD* bitrate) override {
    if (!bitrate) return E_POINTER;
    *bitrate = data.bitrate;
    return S_OK;
  }
  HRESULT SetBitrate(DWORD bitrate) override {
    data.bitrate = bitrate;
    return S_OK;
  }
  HRESULT GetBufferWindow(DWORD* ms) override {
    if (!ms) return E_POINTER;
    *ms = data.bufferWindow;
    return S_OK;
  }
  HRESULT SetBufferWindow(DWORD ms) override {
    data.bufferWindow = ms;
    return S_OK;
  }

  // IWMStreamConfig3
  HRESULT GetLanguage(WCHAR* language, WORD* length) override { return CopyOutString(data.language, language, length); }
  HRESULT SetLanguage(const WCHAR* language) override { return SetText(language, &data.language); }

  // IWMMediaProps
  HRESULT GetType(GUID* majorType) override { return GetStreamType(majorType); }
  HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) override {
    return CopyOutMediaType(data.mediaType, data.type, type, size);
  }
  HRESULT SetMediaType(const WM_MEDIA_TYPE* type) override { return AcceptMediaType(type, data.type, &data.mediaType); }

  // IWMVideoMediaProps
  HRESULT GetMaxKeyFrameSpacing(LONGLONG* spacing) override {
    if (!spacing) return E_POINTER;
    *spacing = data.maxKeyFrameSpacing;
    return S_OK;
  }
  HRESULT SetMaxKeyFrameSpacing(LONGLONG spacing) override {
    // Zero is allowed; only negative spacings are refused.
    if (spacing < 0) return E_INVALIDARG;
    data.maxKeyFrameSpacing = spacing;
    return S_OK;
  }
  HRESULT GetQuality(DWORD* quality) override {
    if (!quality) return E_POINTER;
    *quality = data.quality;
    return S_OK;
  }
  HRESULT SetQuality(DWORD quality) override {
    // Quality runs from 0 to 100, and as the value is unsigned only the upper end needs a test.
    if (quality > 100) return E_INVALIDARG;
    data.quality = quality;
    return S_OK;
  }

  // IWMPropertyVault
  HRESULT GetPropertyCount(DWORD* count) override {
    if (!count) return E_POINTER;
    *count = data.vault.Count();
    return S_OK;
  }
  HRESULT GetPropertyByName(const WCHAR* name, WMT_ATTR_DATATYPE* type, BYTE* value, DWORD* size) override {
    return data.vault.GetByName(name, type, value, size);
  }
  HRESULT SetProperty(const WCHAR* name, WMT_ATTR_DATATYPE type, const BYTE* value, DWORD size) override {
    return data.vault.Set(name, type, value, size);
  }
  HRESULT GetPropertyByIndex(DWORD index, WCHAR* name, DWORD* nameLength, WMT_ATTR_DATATYPE* type, BYTE* value,
                             DWORD* size) override {
    return data.vault.GetByIndex(index, name, nameLength, type, value, size);
  }
  // Replaces the whole vault and does not merge: properties the other vault lacks are gone
  // afterwards.
  HRESULT CopyPropertiesFrom(IWMPropertyVault* other) override {
    if (!other) return E_POINTER;
    // Copying from itself would change nothing, so the round trip through ReadVault is skipped.
    if (other == static_cast<IWMPropertyVault*>(this)) return S_OK;
    // Reading into a separate store means that a failure halfway leaves this stream's own
    // properties intact.
    PropertyStore copy;
    if (HRESULT hr = ReadVault(other, &copy); FAILED(hr)) return hr;
    data.vault = std::move(copy);
    return S_OK;
  }
  HRESULT Clear() override {
    data.vault.Clear();
    return S_OK;
  }

  // IStreamDataAccess
  StreamData& Data() override { return data; }

 private:
  // Shared by the stream name, the connection name and the language. The length is tested before
  // the assignment, so an overlong text leaves the old one in place.
  static HRESULT SetText(const WCHAR* text, std::u16string* field) {
    std::u16string value = FromWide(text);
    if (value.size() > kMaxName) return E_INVALIDARG;
    *field = std::move(value);
    return S_OK;
  }

  StreamData data;
};

}  // namespace

// Copies a vault through its public interface alone, so it works for any implementation and not
// just StreamConfig. Properties are added to out through Set, which replaces those of the same
// name; out is not cleared first, and after a failure it may hold part of the properties.
HRESULT ReadVault(IWMPropertyVault* vault, PropertyStore* out) {
  DWORD count = 0;
  if (HRESULT hr = vault->GetPropertyCount(&count); FAILED(hr)) return hr;
  for (DWORD i = 0; i < count; ++i) {
    DWORD nameLength = 0, size = 0;
    WMT_ATTR_DATATYPE type{};
    // The first call passes null buffers and only learns the two lengths; the second one fetches
    // name and value into buffers of exactly those sizes.
    if (HRESULT hr = vault->GetPropertyByIndex(i, nullptr, &nameLength, &type, nullptr, &size); FAILED(hr)) return hr;
    std::u16string name(nameLength, u'\0');
    std::vector<BYTE> value(size);
    if (HRESULT hr = vault->GetPropertyByIndex(i, name.data(), &nameLength, &type, value.data(), &size); FAILED(hr))
      return hr;
    // The reported length counts the NUL, so a three-letter name arrives as four characters.
    // Cutting at the first NUL leaves the three.
    name.resize(std::u16string_view(name.c_str()).size());
    // Set checks the type and size again, so a foreign vault that reports, say, a DWORD of 2 bytes
    // makes the copy fail.
    if (HRESULT hr = out->Set(name.c_str(), type, value.data(), size); FAILED(hr)) return hr;
  }
  return S_OK;
}

// The data is stored as given, without the range checks of the setters, so the caller answers for
// values such as the stream number.
ComPtr<IWMStreamConfig> MakeStreamConfig(StreamData data) {
  auto config = MakeCom<StreamConfig>(std::move(data));
  return ComPtr<IWMStreamConfig>(static_cast<IWMStreamConfig3*>(config.Get()));
}

}  // namespace kolvat::ffmpeg
