// The profile manager: empty profiles, profile XML in and out, and (through
// QueryInterface) the codec catalogue with its enumeration settings.
#include <cstring>
#include <map>
#include <utility>

#include "platform/wmf/ffmpeg/codec_catalogue.h"
#include "platform/wmf/ffmpeg/factories.h"
#include "platform/wmf/model/profile_objects.h"

namespace kolvat::ffmpeg {

namespace {

// What a client has chosen for one codec. The initial values are also the answer for a codec that
// was never set.
struct EnumerationSettings {
  BOOL vbrEnabled = 0;
  DWORD passes = 1;
};

// One object answers both interfaces. Codecs and formats are addressed by major type and
// zero-based index, checked in Find and FindFormat. Pointers to returned objects are nulled before
// the lookup or parsing, so a failed call leaves no stale pointer.
class ProfileManager final : public ComImpl<IWMProfileManager, IWMCodecInfo3> {
 public:
  // IWMProfileManager
  HRESULT CreateEmptyProfile(WMT_VERSION version, IWMProfile** profile) override {
    if (!profile) return E_POINTER;
    *profile = nullptr;
    if (version != WMT_VER_7_0 && version != WMT_VER_8_0 && version != WMT_VER_9_0) return E_INVALIDARG;
    ProfileData data;
    data.version = version;
    return MakeProfile(std::move(data)).CopyTo(profile);
  }
  HRESULT LoadProfileByData(const WCHAR* text, IWMProfile** profile) override {
    if (!profile) return E_POINTER;
    *profile = nullptr;
    if (!text) return E_INVALIDARG;
    ProfileData data;
    // The XML is parsed into plain data first, so a parse failure returns its own error and no
    // profile object is made.
    if (HRESULT hr = ProfileFromXml(text, &data); FAILED(hr)) return hr;
    return MakeProfile(std::move(data)).CopyTo(profile);
  }
  HRESULT SaveProfile(IWMProfile* profile, WCHAR* text, DWORD* length) override {
    if (!profile || !length) return E_POINTER;
    ProfileData data;
    if (HRESULT hr = ReadProfileData(profile, &data); FAILED(hr)) return hr;
    return CopyOutString(ProfileToXml(data), text, length);
  }

  // IWMCodecInfo3
  HRESULT GetCodecInfoCount(REFGUID majorType, DWORD* count) override {
    if (!count) return E_POINTER;
    if (!IsCatalogued(majorType)) return E_INVALIDARG;
    *count = static_cast<DWORD>(CatalogueCodecs(majorType).size());
    return S_OK;
  }
  HRESULT GetCodecFormatCount(REFGUID majorType, DWORD codec, DWORD* count) override {
    if (!count) return E_POINTER;
    const Codec* c = Find(majorType, codec);
    if (!c) return E_INVALIDARG;
    *count = static_cast<DWORD>(c->formats.size());
    return S_OK;
  }
  HRESULT GetCodecFormat(REFGUID majorType, DWORD codec, DWORD format, IWMStreamConfig** config) override {
    if (!config) return E_POINTER;
    *config = nullptr;
    const CodecFormat* f = FindFormat(majorType, codec, format);
    if (!f) return E_INVALIDARG;
    return FormatStream(majorType, *f).CopyTo(config);
  }
  HRESULT GetCodecName(REFGUID majorType, DWORD codec, WCHAR* name, DWORD* length) override {
    const Codec* c = Find(majorType, codec);
    // For an unknown codec a null length takes precedence and gives E_POINTER.
    if (!c) return length ? E_INVALIDARG : E_POINTER;
    return CopyOutString(c->name, name, length);
  }
  HRESULT GetCodecFormatDesc(REFGUID majorType, DWORD codec, DWORD format, IWMStreamConfig** config,
                             WCHAR* description, DWORD* length) override {
    if (config) *config = nullptr;
    const CodecFormat* f = FindFormat(majorType, codec, format);
    if (!f) return E_INVALIDARG;
    // Both outputs are optional, so a call with neither only checks that the format exists.
    if (length) {
      // The text goes first: if it fails, config is still null and no stream object has to be
      // released.
      if (HRESULT hr = CopyOutString(f->description, description, length); FAILED(hr)) return hr;
    }
    if (config) return FormatStream(majorType, *f).CopyTo(config);
    return S_OK;
  }
  HRESULT SetCodecEnumerationSetting(REFGUID majorType, DWORD codec, const WCHAR* name, WMT_ATTR_DATATYPE type,
                                     const BYTE* value, DWORD size) override {
    const Codec* c = Find(majorType, codec);
    if (!c || !name) return E_INVALIDARG;
    if (!value) return E_POINTER;
    std::u16string_view setting(name);
    DWORD v = 0;
    // Any other size leaves v at 0, but both branches below reject it before v is used.
    if (size == 4) std::memcpy(&v, value, 4);
    // operator[] may create an entry that a rejected value then leaves at its defaults; that reads
    // back the same as no entry.
    EnumerationSettings& s = settings[{Key(majorType), codec}];
    if (setting == kVbrEnabled) {
      if (type != WMT_TYPE_BOOL || size != 4) return E_INVALIDARG;
      // Switching VBR off is accepted for every codec; only switching it on needs hasVbr.
      if (v && !c->hasVbr) return NS_E_UNSUPPORTED_PROPERTY;
      // Any nonzero BOOL is stored as 1, so the getter returns 0 or 1.
      s.vbrEnabled = v ? 1 : 0;
      return S_OK;
    }
    if (setting == kPassesUsed) {
      if (type != WMT_TYPE_DWORD || size != 4) return E_INVALIDARG;
      if (v > 1) return NS_E_UNSUPPORTED_PROPERTY;  // no multi-pass encoding
      s.passes = v;
      return S_OK;
    }
    return NS_E_UNSUPPORTED_PROPERTY;
  }
  HRESULT GetCodecEnumerationSetting(REFGUID majorType, DWORD codec, const WCHAR* name, WMT_ATTR_DATATYPE* type,
                                     BYTE* value, DWORD* size) override {
    const Codec* c = Find(majorType, codec);
    if (!c || !name) return E_INVALIDARG;
    if (!type || !size) return E_POINTER;
    std::u16string_view setting(name);
    EnumerationSettings s;
    // A lookup with find leaves the map unchanged; a missing entry gives the struct's defaults.
    if (auto it = settings.find({Key(majorType), codec}); it != settings.end()) s = it->second;
    DWORD v;
    if (setting == kVbrEnabled) {
      *type = WMT_TYPE_BOOL;
      v = static_cast<DWORD>(s.vbrEnabled);
    } else if (setting == kPassesUsed) {
      *type = WMT_TYPE_DWORD;
      v = s.passes;
    } else {
      return NS_E_UNSUPPORTED_PROPERTY;
    }
    DWORD have = *size;
    *size = 4;
    // The type and the size of 4 are already set here, so a client can pass a null value to learn
    // them first, and a short buffer also gets the needed size with its error.
    if (!value) return S_OK;
    if (have < 4) return ASF_E_BUFFERTOOSMALL;
    std::memcpy(value, &v, 4);
    return S_OK;
  }

 private:
  static bool IsCatalogued(const GUID& major) { return major == WMMEDIATYPE_Audio || major == WMMEDIATYPE_Video; }
  // Anything but audio maps to 1, so callers must have passed the major type through Find before
  // using the key.
  static int Key(const GUID& major) { return major == WMMEDIATYPE_Audio ? 0 : 1; }
  static const Codec* Find(const GUID& major, DWORD codec) {
    if (!IsCatalogued(major)) return nullptr;
    const auto& codecs = CatalogueCodecs(major);
    // An index equal to the count is already out of range: with 3 codecs, 0 to 2 are valid.
    return codec < codecs.size() ? &codecs[codec] : nullptr;
  }
  static const CodecFormat* FindFormat(const GUID& major, DWORD codec, DWORD format) {
    const Codec* c = Find(major, codec);
    return c && format < c->formats.size() ? &c->formats[format] : nullptr;
  }
  // Bitrate and media type come from the catalogue entry; the quality and key frame spacing are
  // set for video only.
  static ComPtr<IWMStreamConfig> FormatStream(const GUID& major, const CodecFormat& f) {
    StreamData d;
    d.type = major;
    d.bitrate = f.bitrate;
    d.mediaType = f.mediaType;
    if (major == WMMEDIATYPE_Video) {
      d.quality = 100;
      d.maxKeyFrameSpacing = 80000000;  // 8 s
    }
    return MakeStreamConfig(std::move(d));
  }

  std::map<std::pair<int, DWORD>, EnumerationSettings> settings;
};

}  // namespace

HRESULT CreateProfileManager(IWMProfileManager** manager) {
  if (!manager) return E_POINTER;
  auto m = MakeCom<ProfileManager>();
  *manager = static_cast<IWMProfileManager*>(m.Detach());
  return S_OK;
}

}  // namespace kolvat::ffmpeg
