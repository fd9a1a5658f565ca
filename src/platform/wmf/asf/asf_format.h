#pragma once
// The ASF container's own vocabulary: the ids of the header objects this
// library reads or rewrites, the sizes of their fixed parts, and one
// bounds-checked little-endian reader of header bytes. Header-only and free
// of FFmpeg, so that the probe, the header rewrite, the signature check and
// the command line all read headers by the same rules.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/guid.h"

namespace kolvat::asf {

// Header objects.
inline constexpr GUID kHeaderObject = MakeGuid("75B22630-668E-11CF-A6D9-00AA0062CE6C");
inline constexpr GUID kDataObject = MakeGuid("75B22636-668E-11CF-A6D9-00AA0062CE6C");
inline constexpr GUID kFilePropertiesObject = MakeGuid("8CABDCA1-A947-11CF-8EE4-00C00C205365");
inline constexpr GUID kStreamPropertiesObject = MakeGuid("B7DC0791-A9B7-11CF-8EE6-00C00C205365");
inline constexpr GUID kHeaderExtensionObject = MakeGuid("5FBF03B5-A92E-11CF-8EE3-00C00C205365");
inline constexpr GUID kExtendedStreamPropertiesObject = MakeGuid("14E6A5CB-C672-4332-8399-A96952065B5A");
inline constexpr GUID kStreamBitratePropertiesObject = MakeGuid("7BF875CE-468D-11D1-8D82-006097C9A2B2");
inline constexpr GUID kCodecListObject = MakeGuid("86D15240-311D-11D0-A3A4-00A0C90348F6");
inline constexpr GUID kContentDescriptionObject = MakeGuid("75B22633-668E-11CF-A6D9-00AA0062CE6C");
inline constexpr GUID kExtendedContentDescriptionObject = MakeGuid("D2D0A440-E307-11D2-97F0-00A0C95EA850");
inline constexpr GUID kMetadataObject = MakeGuid("C5F8CBEA-5BAF-4877-8467-AA8C44FA4CCA");
inline constexpr GUID kMetadataLibraryObject = MakeGuid("44231C94-9498-49D1-A141-1D134E457054");
inline constexpr GUID kContentEncryptionObject = MakeGuid("2211B3FB-BD23-11D2-B4B7-00A0C955FC6E");
inline constexpr GUID kExtendedContentEncryptionObject = MakeGuid("298AE614-2622-4C17-B935-DAE07EE9289C");
inline constexpr GUID kAdvancedContentEncryptionObject = MakeGuid("43058533-6981-49E6-9B74-AD12CB86D58C");

// Stream types of a Stream Properties Object.
inline constexpr GUID kAudioStream = MakeGuid("F8699E40-5B4D-11CF-A8FD-00805F5C442B");
inline constexpr GUID kVideoStream = MakeGuid("BC19EFC0-5B4D-11CF-A8FD-00805F5C442B");
inline constexpr GUID kJfifStream = MakeGuid("B61BE100-5B4E-11CF-A8FD-00805F5C442B");
inline constexpr GUID kDegradableJpegStream = MakeGuid("35907DE0-E415-11CF-A917-00805F5C442B");
inline constexpr GUID kFileTransferStream = MakeGuid("91BD222C-F21C-497A-8B6D-5AA86BFC0185");
inline constexpr GUID kBinaryStream = MakeGuid("3AFB65E2-47EF-40F2-AC2C-70A90D71D343");
// The major type inside a binary (embedded-header) stream that carries sound.
inline constexpr GUID kBinaryAudio = MakeGuid("31178C9D-03E1-4528-B582-3DF9DB22F503");

inline constexpr std::size_t kObjectHeader = 24;  // an object's id and 64-bit size
inline constexpr std::size_t kHeaderPrefix = 30;  // the Header Object's own fields
// Header Extension: reserved fields, then the 32-bit size of its objects.
inline constexpr std::size_t kExtensionSizeAt = kObjectHeader + 18;
inline constexpr std::size_t kExtensionDataAt = kExtensionSizeAt + 4;
// Headers are small; a size beyond this is damage, not a header.
inline constexpr std::size_t kMaxHeaderBytes = 64u << 20;

// Little-endian reads over a span that never step outside it: reading past
// the end gives zeros and marks the reader failed, and moves it to the end.
// At and GuidAt read at an offset from the span's start without moving.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : begin(data), pos(data), end(data + size) {}
  explicit Reader(const std::vector<std::uint8_t>& bytes) : Reader(bytes.data(), bytes.size()) {}

  std::size_t Size() const { return static_cast<std::size_t>(end - begin); }
  std::size_t Left() const { return static_cast<std::size_t>(end - pos); }
  bool Ok() const { return ok; }
  const std::uint8_t* Here() const { return pos; }

  bool Skip(std::size_t n) {
    if (n > Left()) return Fail();
    pos += n;
    return true;
  }
  template <class T>
  T Read() {
    T v = At<T>(static_cast<std::size_t>(pos - begin));
    if (sizeof(T) > Left()) Fail();
    else pos += sizeof(T);
    return v;
  }
  GUID ReadGuid() {
    if (Left() < 16) {
      Fail();
      return GUID{};
    }
    GUID g = GuidFromBytes(pos);
    pos += 16;
    return g;
  }
  std::vector<std::uint8_t> Bytes(std::size_t n) {
    if (n > Left()) {
      Fail();
      return {};
    }
    std::vector<std::uint8_t> v(pos, pos + n);
    pos += n;
    return v;
  }
  // UTF-16 text of n bytes, up to its first NUL.
  std::u16string Text(std::size_t n) {
    if (n > Left()) {
      Fail();
      return {};
    }
    std::u16string s;
    for (std::size_t i = 0; i + 1 < n; i += 2) {
      const char16_t c = static_cast<char16_t>(pos[i] | (pos[i + 1] << 8));
      if (c == 0) break;
      s.push_back(c);
    }
    pos += n;
    return s;
  }

  // The value at `at`, or 0 when it does not lie wholly inside the span.
  template <class T>
  T At(std::size_t at) const {
    T v = 0;
    if (at > Size() || Size() - at < sizeof(T)) return v;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(static_cast<T>(begin[at + i]) << (8 * i));
    return v;
  }
  // The GUID at `at`, or GUID_NULL when it does not lie wholly inside.
  GUID GuidAt(std::size_t at) const {
    return at <= Size() && Size() - at >= 16 ? GuidFromBytes(begin + at) : GUID_NULL;
  }
  bool GuidAt(std::size_t at, const GUID& id) const { return at <= Size() && Size() - at >= 16 && GuidAt(at) == id; }

 private:
  bool Fail() {
    ok = false;
    pos = end;
    return false;
  }
  const std::uint8_t* begin;
  const std::uint8_t* pos;
  const std::uint8_t* end;
  bool ok = true;
};

// Whether bytes begin as every ASF file does: with the Header Object's id.
inline bool HasSignature(const std::uint8_t* data, std::size_t size) {
  return Reader(data, size).GuidAt(0, kHeaderObject);
}

}  // namespace kolvat::asf
