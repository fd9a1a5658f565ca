/*
 * Answers profile queries from a fixed list of stream descriptions. CreateReaderProfile passes the
 * list to ReaderProfile, whose constructor turns each entry into a ReaderStreamConfig that owns
 * its description. Lookups by index and by number search the same vector and hand out the same
 * objects with a reference added, so a config can outlive its profile. No state changes after
 * construction, and the calls that would edit a profile or stream return NS_E_INVALID_REQUEST.
 */
#include "platform/wmf/model/reader_profile.h"

#include <string_view>

#include "platform/wmf/two_step_read.h"

namespace kolvat::ffmpeg {

namespace {

// Holds its own ReaderStreamInfo and no pointer back to the profile.
class ReaderStreamConfig final : public ComImpl<IWMStreamConfig3> {
 public:
  explicit ReaderStreamConfig(ReaderStreamInfo info) : info(std::move(info)) {}

  HRESULT GetStreamType(GUID* type) override {
    if (!type) return E_POINTER;
    *type = info.majorType;
    return S_OK;
  }
  HRESULT GetStreamNumber(WORD* number) override {
    if (!number) return E_POINTER;
    *number = info.number;
    return S_OK;
  }
  // ReaderStreamInfo carries no names, so both name getters go through the usual length protocol
  // with empty text.
  HRESULT GetStreamName(WCHAR* name, WORD* length) override { return CopyOutString(u"", name, length); }
  HRESULT GetConnectionName(WCHAR* name, WORD* length) override { return CopyOutString(u"", name, length); }
  HRESULT GetBitrate(DWORD* bitrate) override {
    if (!bitrate) return E_POINTER;
    *bitrate = info.bitrate;
    return S_OK;
  }
  // The description has no buffer window either; 0 is reported as a success.
  HRESULT GetBufferWindow(DWORD* ms) override {
    if (!ms) return E_POINTER;
    *ms = 0;
    return S_OK;
  }
  HRESULT GetLanguage(WCHAR* language, WORD* length) override { return CopyOutString(info.language, language, length); }

  HRESULT SetStreamNumber(WORD) override { return NS_E_INVALID_REQUEST; }
  HRESULT SetStreamName(const WCHAR*) override { return NS_E_INVALID_REQUEST; }
  HRESULT SetConnectionName(const WCHAR*) override { return NS_E_INVALID_REQUEST; }
  HRESULT SetBitrate(DWORD) override { return NS_E_INVALID_REQUEST; }
  HRESULT SetBufferWindow(DWORD) override { return NS_E_INVALID_REQUEST; }
  HRESULT SetLanguage(const WCHAR*) override { return NS_E_INVALID_REQUEST; }

 private:
  ReaderStreamInfo info;
};

class ReaderProfile final : public ComImpl<IWMProfile> {
 public:
  // Keeps the order of the list, which thereby defines the indexes GetStream takes.
  explicit ReaderProfile(std::vector<ReaderStreamInfo> streams) {
    for (auto& s : streams) configs.push_back(MakeCom<ReaderStreamConfig>(std::move(s)));
  }

  // A constant, not something derived from the streams.
  HRESULT GetVersion(WMT_VERSION* version) override {
    if (!version) return E_POINTER;
    *version = WMT_VER_9_0;
    return S_OK;
  }
  HRESULT GetName(WCHAR* name, DWORD* length) override { return CopyOutString(u"", name, length); }
  HRESULT GetDescription(WCHAR* description, DWORD* length) override { return CopyOutString(u"", description, length); }
  HRESULT GetStreamCount(DWORD* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<DWORD>(configs.size());
    return S_OK;
  }
  HRESULT GetStream(DWORD index, IWMStreamConfig** stream) override {
    if (!stream) return E_POINTER;
    *stream = nullptr;
    // The index counts from 0 in list order and is unrelated to the stream number. The output is
    // already null here, so a failed call leaves no stale pointer behind.
    if (index >= configs.size()) return E_INVALIDARG;
    *stream = configs[index].Get();
    (*stream)->AddRef();
    return S_OK;
  }
  HRESULT GetStreamByNumber(WORD number, IWMStreamConfig** stream) override {
    if (!stream) return E_POINTER;
    *stream = nullptr;
    for (const auto& s : configs) {
      WORD n = 0;
      // The result can be ignored, since this getter fails only for a null pointer. If two streams
      // share a number, the first in the list is returned.
      s->GetStreamNumber(&n);
      if (n == number) {
        *stream = s.Get();
        (*stream)->AddRef();
        return S_OK;
      }
    }
    return NS_E_INVALID_STREAM;
  }
  HRESULT SetName(const WCHAR*) override { return NS_E_INVALID_REQUEST; }
  HRESULT SetDescription(const WCHAR*) override { return NS_E_INVALID_REQUEST; }
  HRESULT RemoveStream(IWMStreamConfig*) override { return NS_E_INVALID_REQUEST; }
  HRESULT RemoveStreamByNumber(WORD) override { return NS_E_INVALID_REQUEST; }
  HRESULT AddStream(IWMStreamConfig*) override { return NS_E_INVALID_REQUEST; }
  HRESULT ReconfigStream(IWMStreamConfig*) override { return NS_E_INVALID_REQUEST; }
  HRESULT CreateNewStream(REFGUID, IWMStreamConfig** stream) override {
    // The output is cleared even though the call is refused, so a caller that releases it
    // regardless finds null.
    if (stream) *stream = nullptr;
    return NS_E_INVALID_REQUEST;
  }

 private:
  std::vector<ComPtr<IWMStreamConfig3>> configs;
};

}  // namespace

ComPtr<IWMProfile> CreateReaderProfile(std::vector<ReaderStreamInfo> streams) {
  return MakeCom<ReaderProfile>(std::move(streams));
}

}  // namespace kolvat::ffmpeg
