#pragma once
// The runtime's profile object model: plain data for profiles and streams,
// the COM objects that carry them, and the profile XML. Private to the
// runtime (the manager, the codec catalogue, the writer, the reader); no
// FFmpeg in it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wmf/profile.h"
#include "platform/wmf/two_step_read.h"

namespace kolvat::ffmpeg {

// Names of the VBR properties of a stream's property vault.
inline constexpr std::u16string_view kVbrEnabled = u"_VBRENABLED";
inline constexpr std::u16string_view kVbrQuality = u"_VBRQUALITY";
inline constexpr std::u16string_view kPeakBitrate = u"_RMAX";
inline constexpr std::u16string_view kPeakBufferWindow = u"_BMAX";
inline constexpr std::u16string_view kPassesUsed = u"_PASSESUSED";

struct VaultProperty {
  std::u16string name;
  WMT_ATTR_DATATYPE type = WMT_TYPE_DWORD;
  std::vector<BYTE> value;
};

// Named, typed properties, in the order they were first set (property_vault.cc).
class PropertyStore {
 public:
  [[nodiscard]] HRESULT Set(const WCHAR* name, WMT_ATTR_DATATYPE type, const BYTE* value, DWORD size);
  [[nodiscard]] HRESULT GetByName(const WCHAR* name, WMT_ATTR_DATATYPE* type, BYTE* value, DWORD* size) const;
  [[nodiscard]] HRESULT GetByIndex(DWORD index, WCHAR* name, DWORD* nameLength, WMT_ATTR_DATATYPE* type, BYTE* value,
                     DWORD* size) const;
  DWORD Count() const { return static_cast<DWORD>(props.size()); }
  void Clear() { props.clear(); }
  const std::vector<VaultProperty>& All() const { return props; }
  // A 4-byte value (DWORD or BOOL), when present.
  std::optional<DWORD> Dword(std::u16string_view name) const;
  void SetDword(std::u16string_view name, WMT_ATTR_DATATYPE type, DWORD value);

  friend bool operator==(const PropertyStore&, const PropertyStore&);

 private:
  std::vector<VaultProperty> props;
};
bool operator==(const VaultProperty& a, const VaultProperty& b);

struct StreamData {
  GUID type = GUID_NULL;  // major type
  WORD number = 0;
  std::u16string name;
  std::u16string connection;
  DWORD bitrate = 0;
  DWORD bufferWindow = 3000;
  MediaTypeBuffer mediaType;   // empty until set
  LONGLONG maxKeyFrameSpacing = 0;  // video only, 100-ns units
  DWORD quality = 0;                // video only
  std::u16string language;          // RFC 1766 tag
  bool reliableTransport = false;
  std::u16string decoderComplexity;
  PropertyStore vault;
};

struct ProfileData {
  WMT_VERSION version = WMT_VER_9_0;
  std::u16string name;
  std::u16string description;
  std::vector<StreamData> streams;
};

bool SameMediaType(const MediaTypeBuffer& a, const MediaTypeBuffer& b);
bool operator==(const StreamData& a, const StreamData& b);
bool operator==(const ProfileData& a, const ProfileData& b);

bool IsKnownMajorType(const GUID& type);

// The COM objects (stream_config.cc, profile.cc).
ComPtr<IWMStreamConfig> MakeStreamConfig(StreamData data);
ComPtr<IWMProfile> MakeProfile(ProfileData data);
// What a stream or profile holds: read directly from our own objects, and
// through the public interfaces from anyone else's.
[[nodiscard]] HRESULT ReadStreamData(IWMStreamConfig* stream, StreamData* out);
[[nodiscard]] HRESULT ReadProfileData(IWMProfile* profile, ProfileData* out);

// Profile XML (profile_xml.cc). Parsing fails with NS_E_INVALID_DATA on text
// that is not a well-formed "profile" element.
std::u16string ProfileToXml(const ProfileData& profile);
[[nodiscard]] HRESULT ProfileFromXml(std::u16string_view text, ProfileData* out);

// A NUL-terminated string from an interface argument; null reads as empty.
std::u16string FromWide(const WCHAR* text);

// Two-step media type getter over an owned copy.
[[nodiscard]] HRESULT CopyOutMediaType(const MediaTypeBuffer& type, const GUID& majorType, WM_MEDIA_TYPE* out, DWORD* size);
// Checks and copies a media type handed to SetMediaType.
[[nodiscard]] HRESULT AcceptMediaType(const WM_MEDIA_TYPE* in, const GUID& majorType, MediaTypeBuffer* out);

}  // namespace kolvat::ffmpeg
