#pragma once
// Media types of the media runtime: major types, subtypes, format types and
// the format blocks (WAVEFORMATEX, VIDEOINFOHEADER), laid out as stored.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/bitmap_info_header.h"
#include "platform/com/unknown.h"

namespace kolvat {

inline constexpr GUID WMMEDIATYPE_Video = MakeGuid("73646976-0000-0010-8000-00AA00389B71");
inline constexpr GUID WMMEDIATYPE_Audio = MakeGuid("73647561-0000-0010-8000-00AA00389B71");
inline constexpr GUID WMMEDIATYPE_Script = MakeGuid("73636D64-0000-0010-8000-00AA00389B71");
inline constexpr GUID WMMEDIATYPE_Image = MakeGuid("34A50FD8-8AA5-4386-81FE-A0EFE0488E31");
inline constexpr GUID WMMEDIATYPE_FileTransfer = MakeGuid("D9E47579-930E-4427-ADFC-AD80F290E470");
inline constexpr GUID WMMEDIATYPE_Text = MakeGuid("9BBA1EA7-5AB2-4829-BA57-0940209BCF3E");

inline constexpr GUID WMMEDIASUBTYPE_RGB24 = MakeGuid("E436EB7D-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID WMMEDIASUBTYPE_RGB32 = MakeGuid("E436EB7E-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID WMMEDIASUBTYPE_PCM = MakeGuid("00000001-0000-0010-8000-00AA00389B71");
// FourCC subtypes: Data1 is the FourCC, the rest the common base.
inline constexpr GUID WMMEDIASUBTYPE_WMV1 = MakeGuid("31564D57-0000-0010-8000-00AA00389B71");
inline constexpr GUID WMMEDIASUBTYPE_WMV2 = MakeGuid("32564D57-0000-0010-8000-00AA00389B71");
inline constexpr GUID WMMEDIASUBTYPE_WMV3 = MakeGuid("33564D57-0000-0010-8000-00AA00389B71");
inline constexpr GUID WMMEDIASUBTYPE_WVC1 = MakeGuid("31435657-0000-0010-8000-00AA00389B71");
inline constexpr GUID WMMEDIASUBTYPE_WMAudioV2 = MakeGuid("00000161-0000-0010-8000-00AA00389B71");
inline constexpr GUID WMMEDIASUBTYPE_WMAudioV1 = MakeGuid("00000160-0000-0010-8000-00AA00389B71");
inline constexpr GUID WMMEDIASUBTYPE_WMAudioV9 = MakeGuid("00000162-0000-0010-8000-00AA00389B71");
inline constexpr GUID WMMEDIASUBTYPE_WMAudio_Lossless = MakeGuid("00000163-0000-0010-8000-00AA00389B71");
inline constexpr GUID WMMEDIASUBTYPE_WMSP1 = MakeGuid("0000000A-0000-0010-8000-00AA00389B71");

inline constexpr GUID WMFORMAT_VideoInfo = MakeGuid("05589F80-C356-11CE-BF01-00AA0055595A");
inline constexpr GUID WMFORMAT_WaveFormatEx = MakeGuid("05589F81-C356-11CE-BF01-00AA0055595A");
inline constexpr GUID WMFORMAT_None = MakeGuid("0F6417D6-C318-11D0-A43F-00A0C9223196");

// A subtype GUID for a FourCC or a wave format tag.
constexpr GUID SubtypeFromFourCC(std::uint32_t fourcc) {
  GUID g = MakeGuid("00000000-0000-0010-8000-00AA00389B71");
  g.Data1 = fourcc;
  return g;
}

inline constexpr std::uint16_t WAVE_FORMAT_PCM = 1;

// No Windows Media video codec codes a side beyond this many pixels; a
// damaged header claiming more would size every frame buffer in gigabytes.
inline constexpr std::int32_t kMaxVideoSide = 8192;

#pragma pack(push, 2)
struct WAVEFORMATEX {
  std::uint16_t wFormatTag = 0;
  std::uint16_t nChannels = 0;
  std::uint32_t nSamplesPerSec = 0;
  std::uint32_t nAvgBytesPerSec = 0;
  std::uint16_t nBlockAlign = 0;
  std::uint16_t wBitsPerSample = 0;
  std::uint16_t cbSize = 0;  // bytes of codec data that follow the 18 bytes
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

struct RECT {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct VIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  std::uint32_t dwBitRate = 0;
  std::uint32_t dwBitErrorRate = 0;
  std::int64_t AvgTimePerFrame = 0;  // 100-ns units
  BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER) == 88);
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == 48);

// A media type. Wherever the runtime hands one out (GetMediaType and the
// like) it comes as one block: this record followed at once by the format
// block, pbFormat pointing there; the size asked for counts both.
struct WM_MEDIA_TYPE {
  GUID majortype;
  GUID subtype;
  BOOL bFixedSizeSamples = 0;
  BOOL bTemporalCompression = 0;
  ULONG lSampleSize = 0;
  GUID formattype;
  IUnknown* pUnk = nullptr;
  ULONG cbFormat = 0;
  BYTE* pbFormat = nullptr;
};

// Owned copy of a media type in the one-block layout above.
class MediaTypeBuffer {
 public:
  MediaTypeBuffer() = default;
  explicit MediaTypeBuffer(const WM_MEDIA_TYPE& mt) { Assign(mt); }
  MediaTypeBuffer(const MediaTypeBuffer& o) { if (!o.Empty()) Assign(*o.Get()); }
  MediaTypeBuffer& operator=(const MediaTypeBuffer& o) {
    if (this != &o) { if (o.Empty()) block.clear(); else Assign(*o.Get()); }
    return *this;
  }
  MediaTypeBuffer(MediaTypeBuffer&&) noexcept = default;
  MediaTypeBuffer& operator=(MediaTypeBuffer&&) noexcept = default;

  void Assign(const WM_MEDIA_TYPE& mt) {
    std::vector<BYTE> bytes(sizeof(WM_MEDIA_TYPE) + mt.cbFormat);
    WM_MEDIA_TYPE head = mt;
    head.pUnk = nullptr;
    if (mt.cbFormat && mt.pbFormat) std::memcpy(bytes.data() + sizeof(WM_MEDIA_TYPE), mt.pbFormat, mt.cbFormat);
    else head.cbFormat = 0;
    std::memcpy(bytes.data(), &head, sizeof head);
    block = std::move(bytes);
    Fix();
  }
  // Writes the one-block layout into dst (size = Size()).
  void CopyTo(WM_MEDIA_TYPE* dst) const {
    std::memcpy(dst, block.data(), block.size());
    dst->pbFormat = dst->cbFormat ? reinterpret_cast<BYTE*>(dst) + sizeof(WM_MEDIA_TYPE) : nullptr;
  }
  bool Empty() const { return block.empty(); }
  DWORD Size() const { return static_cast<DWORD>(block.size()); }
  WM_MEDIA_TYPE* Get() { return Empty() ? nullptr : reinterpret_cast<WM_MEDIA_TYPE*>(block.data()); }
  const WM_MEDIA_TYPE* Get() const { return Empty() ? nullptr : reinterpret_cast<const WM_MEDIA_TYPE*>(block.data()); }
  // The format block viewed as T, or null when it is too short.
  template <class T>
  T* FormatAs() {
    WM_MEDIA_TYPE* mt = Get();
    return mt && mt->cbFormat >= sizeof(T) ? reinterpret_cast<T*>(mt->pbFormat) : nullptr;
  }
  template <class T>
  const T* FormatAs() const {
    const WM_MEDIA_TYPE* mt = Get();
    return mt && mt->cbFormat >= sizeof(T) ? reinterpret_cast<const T*>(mt->pbFormat) : nullptr;
  }

 private:
  void Fix() {
    auto* mt = reinterpret_cast<WM_MEDIA_TYPE*>(block.data());
    mt->pbFormat = mt->cbFormat ? block.data() + sizeof(WM_MEDIA_TYPE) : nullptr;
  }
  std::vector<BYTE> block;  // operator new aligns it for the record
};

// Attribute and property value types.
enum WMT_ATTR_DATATYPE : std::int32_t {
  WMT_TYPE_DWORD = 0,   // 4 bytes
  WMT_TYPE_STRING = 1,  // UTF-16 with its NUL; length in bytes
  WMT_TYPE_BINARY = 2,
  WMT_TYPE_BOOL = 3,    // 4 bytes
  WMT_TYPE_QWORD = 4,   // 8 bytes
  WMT_TYPE_WORD = 5,    // 2 bytes
  WMT_TYPE_GUID = 6,    // 16 bytes
};

enum WMT_VERSION : std::int32_t {
  WMT_VER_4_0 = 0x00040000,
  WMT_VER_7_0 = 0x00070000,
  WMT_VER_8_0 = 0x00080000,
  WMT_VER_9_0 = 0x00090000,
};

enum WMT_STREAM_SELECTION : std::int32_t {
  WMT_OFF = 0,
  WMT_CLEANPOINT_ONLY = 1,
  WMT_ON = 2,
};

// Sample flags.
inline constexpr DWORD WM_SF_CLEANPOINT = 0x1;
inline constexpr DWORD WM_SF_DISCONTINUITY = 0x2;
inline constexpr DWORD WM_SF_DATALOSS = 0x4;

}  // namespace kolvat
