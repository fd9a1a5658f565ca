// A profile: version, name, description and its streams. Streams handed out
// are the profile's own objects; streams coming in are copied.
#include <algorithm>

#include "platform/wmf/model/stream_config_access.h"

namespace kolvat::ffmpeg {

namespace {

// Incoming accepts the numbers 1 to 63, so this is also how many distinct numbers there are.
constexpr std::size_t kMaxStreams = 63;

// The local access pointer is released on return, so the reference is good only while the caller's
// stream pointer keeps the object alive.
StreamData& DataOf(const ComPtr<IWMStreamConfig>& stream) {
  ComPtr<IStreamDataAccess> access = stream.As<IStreamDataAccess>();
  return access->Data();  // every stream a profile holds is one of ours
}

// IWMProfile serves callers; IProfileDataAccess lets ReadProfileData recognise this class and take
// everything in one Snapshot. Each stream is its own COM object, so changing one obtained from
// GetStream changes the profile at once, without ReconfigStream.
class Profile final : public ComImpl<IWMProfile, IProfileDataAccess> {
 public:
  explicit Profile(ProfileData data)
      : profileVersion(data.version),
        profileName(std::move(data.name)),
        profileDescription(std::move(data.description)) {
    for (StreamData& s : data.streams) streams.push_back(MakeStreamConfig(std::move(s)));
  }

  HRESULT GetVersion(WMT_VERSION* version) override {
    if (!version) return E_POINTER;
    *version = profileVersion;
    return S_OK;
  }
  HRESULT GetName(WCHAR* name, DWORD* length) override { return CopyOutString(profileName, name, length); }
  HRESULT SetName(const WCHAR* name) override {
    // A null name clears the stored one instead of failing.
    profileName = FromWide(name);
    return S_OK;
  }
  HRESULT GetDescription(WCHAR* description, DWORD* length) override {
    return CopyOutString(profileDescription, description, length);
  }
  HRESULT SetDescription(const WCHAR* description) override {
    profileDescription = FromWide(description);
    return S_OK;
  }
  HRESULT GetStreamCount(DWORD* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<DWORD>(streams.size());
    return S_OK;
  }
  HRESULT GetStream(DWORD index, IWMStreamConfig** stream) override {
    if (!stream) return E_POINTER;
    *stream = nullptr;
    if (index >= streams.size()) return E_INVALIDARG;
    return streams[index].CopyTo(stream);
  }
  HRESULT GetStreamByNumber(WORD number, IWMStreamConfig** stream) override {
    if (!stream) return E_POINTER;
    *stream = nullptr;
    auto it = Find(number);
    if (it == streams.end()) return NS_E_INVALID_STREAM;
    return it->CopyTo(stream);
  }
  HRESULT RemoveStream(IWMStreamConfig* stream) override {
    if (!stream) return E_POINTER;
    // Only the number matters: any stream object carrying it removes the profile's stream of that
    // number, even if it is a different object.
    WORD number = 0;
    if (HRESULT hr = stream->GetStreamNumber(&number); FAILED(hr)) return hr;
    return RemoveStreamByNumber(number);
  }
  HRESULT RemoveStreamByNumber(WORD number) override {
    auto it = Find(number);
    if (it == streams.end()) return NS_E_INVALID_STREAM;
    // Later streams move down one index, so a caller removing while walking by index should go
    // from the end.
    streams.erase(it);
    return S_OK;
  }
  HRESULT AddStream(IWMStreamConfig* stream) override {
    StreamData copy;
    if (HRESULT hr = Incoming(stream, &copy); FAILED(hr)) return hr;
    // Reached with the copy complete, so a refusal leaves the profile unchanged. A number in use
    // and a full profile give the same error.
    if (Find(copy.number) != streams.end() || streams.size() >= kMaxStreams) return NS_E_INVALID_STREAM;
    streams.push_back(MakeStreamConfig(std::move(copy)));
    return S_OK;
  }
  HRESULT ReconfigStream(IWMStreamConfig* stream) override {
    StreamData copy;
    if (HRESULT hr = Incoming(stream, &copy); FAILED(hr)) return hr;
    // The new object takes the old one's position, so indexes hold, but stream pointers handed out
    // earlier now refer to an object outside the profile.
    auto it = Find(copy.number);
    if (it == streams.end()) return NS_E_INVALID_STREAM;
    *it = MakeStreamConfig(std::move(copy));
    return S_OK;
  }
  HRESULT CreateNewStream(REFGUID streamType, IWMStreamConfig** stream) override {
    if (!stream) return E_POINTER;
    *stream = nullptr;
    if (!IsKnownMajorType(streamType)) return E_INVALIDARG;
    // The new stream is not added to the profile. Its number stays 0, which Incoming refuses, so
    // the caller must set one from 1 to 63 before AddStream.
    StreamData d;
    d.type = streamType;
    return MakeStreamConfig(std::move(d)).CopyTo(stream);
  }

  ProfileData Snapshot() override {
    ProfileData p;
    p.version = profileVersion;
    p.name = profileName;
    p.description = profileDescription;
    // Copies each stream's present data, including edits made through handed-out pointers; later
    // edits do not reach the snapshot.
    for (const auto& s : streams) p.streams.push_back(DataOf(s));
    return p;
  }

 private:
  std::vector<ComPtr<IWMStreamConfig>>::iterator Find(WORD number) {
    // Numbers are read from the live objects on every search, because a caller can renumber a
    // stream it holds; a separate index by number would go stale.
    return std::find_if(streams.begin(), streams.end(),
                        [&](const ComPtr<IWMStreamConfig>& s) { return DataOf(s).number == number; });
  }
  static HRESULT Incoming(IWMStreamConfig* stream, StreamData* out) {
    if (!stream) return E_POINTER;
    if (HRESULT hr = ReadStreamData(stream, out); FAILED(hr)) return hr;
    if (out->number < 1 || out->number > 63 || !IsKnownMajorType(out->type)) return NS_E_INVALID_STREAM;
    return S_OK;
  }

  WMT_VERSION profileVersion;
  std::u16string profileName;
  std::u16string profileDescription;
  std::vector<ComPtr<IWMStreamConfig>> streams;
};

}  // namespace

ComPtr<IWMProfile> MakeProfile(ProfileData data) {
  auto profile = MakeCom<Profile>(std::move(data));
  // Profile has two interface bases, and the cast picks the one to hand out.
  return ComPtr<IWMProfile>(static_cast<IWMProfile*>(profile.Get()));
}

HRESULT ReadProfileData(IWMProfile* profile, ProfileData* out) {
  if (!profile || !out) return E_POINTER;
  ComPtr<IProfileDataAccess> ours;
  if (SUCCEEDED(profile->QueryInterface(IProfileDataAccess::iid, ours.PutVoid())) && ours) {
    *out = ours->Snapshot();
    return S_OK;
  }
  // Any other implementation is read call by call into p, and *out is assigned only after the last
  // success, so a failure leaves it as it was.
  ProfileData p;
  DWORD count = 0;
  HRESULT hr = profile->GetVersion(&p.version);
  // Name and description are optional: a profile that cannot tell them has none.
  (void)ReadProfileName(profile, &p.name);
  (void)ReadTwoStepString<DWORD>([&](WCHAR* b, DWORD* l) { return profile->GetDescription(b, l); }, &p.description);
  if (SUCCEEDED(hr)) hr = profile->GetStreamCount(&count);
  // hr holds the first failure and ends the loop. The fixed bound limits the work when another
  // implementation reports a huge count.
  for (DWORD i = 0; SUCCEEDED(hr) && i < count && i < 1000; ++i) {
    ComPtr<IWMStreamConfig> stream;
    hr = profile->GetStream(i, stream.Put());
    StreamData d;
    if (SUCCEEDED(hr)) hr = ReadStreamData(stream.Get(), &d);
    if (SUCCEEDED(hr)) p.streams.push_back(std::move(d));
  }
  if (FAILED(hr)) return hr;
  *out = std::move(p);
  return S_OK;
}

}  // namespace kolvat::ffmpeg
