/*
 * Answers attribute queries from a list fixed at construction, first narrowed by stream number and
 * then by position or name, and encodes numbers as little-endian attribute values. No method
 * changes the list, so counts and indexes hold for the object's lifetime. The getters work in two
 * steps: a null buffer asks for the length, and a second call with enough room receives the data.
 */
#include "platform/wmf/model/header_info.h"

#include <cstring>

namespace kolvat::ffmpeg {

namespace {

// Shifting makes the result independent of the host's byte order: 0x0102 in 4 bytes gives 02 01 00
// 00.
std::vector<BYTE> LittleEndian(QWORD v, int bytes) {
  std::vector<BYTE> out(bytes);
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<BYTE>(v >> (8 * i));
  return out;
}

class HeaderInfo final : public ComImpl<IWMHeaderInfo> {
 public:
  explicit HeaderInfo(std::vector<asf::AsfAttribute> attributes) : attributes(std::move(attributes)) {}

  HRESULT GetAttributeCount(WORD streamNumber, WORD* count) override {
    if (!count) return E_POINTER;
    WORD n = 0;
    // The count stops at 0xFFFF instead of wrapping to 0.
    for (const auto& a : attributes)
      if (a.streamNumber == streamNumber && n < 0xFFFF) ++n;
    *count = n;
    return S_OK;
  }

  HRESULT GetAttributeByIndex(WORD index, WORD* streamNumber, WCHAR* name, WORD* nameLength,
                              WMT_ATTR_DATATYPE* type, BYTE* value, WORD* valueLength) override {
    if (!streamNumber || !nameLength || !type || !valueLength) return E_POINTER;
    const asf::AsfAttribute* found = nullptr;
    WORD n = 0;
    for (const auto& a : attributes) {
      if (a.streamNumber != *streamNumber) continue;
      // n advances only on attributes of the requested stream: with entries for streams 0, 1, 0,
      // index 1 of stream 0 is the third entry.
      if (n++ == index) {
        found = &a;
        break;
      }
    }
    if (!found) return E_INVALIDARG;
    // Name lengths count characters with the NUL, so a 5-character name needs 6; value lengths
    // count bytes.
    const std::size_t needName = found->name.size() + 1;
    // Both buffers are checked before either is written, so a short one leaves all outputs
    // untouched.
    if (name && *nameLength < needName) return ASF_E_BUFFERTOOSMALL;
    if (value && *valueLength < found->value.size()) return ASF_E_BUFFERTOOSMALL;
    if (name) {
      std::memcpy(name, found->name.data(), found->name.size() * sizeof(WCHAR));
      name[found->name.size()] = 0;
    }
    // An empty vector's data() may be null, which memcpy does not allow even for zero bytes.
    if (value && !found->value.empty()) std::memcpy(value, found->value.data(), found->value.size());
    *nameLength = static_cast<WORD>(needName);
    *valueLength = static_cast<WORD>(found->value.size());
    *type = found->type;
    return S_OK;
  }

  HRESULT GetAttributeByName(WORD* streamNumber, const WCHAR* name, WMT_ATTR_DATATYPE* type, BYTE* value,
                             WORD* valueLength) override {
    if (!streamNumber || !name || !type || !valueLength) return E_POINTER;
    std::u16string_view wanted(name);
    for (const auto& a : attributes) {
      // If a stream holds a name twice, the first in list order answers.
      if (a.streamNumber != *streamNumber || a.name != wanted) continue;
      if (value && *valueLength < a.value.size()) return ASF_E_BUFFERTOOSMALL;
      if (value && !a.value.empty()) std::memcpy(value, a.value.data(), a.value.size());
      *valueLength = static_cast<WORD>(a.value.size());
      *type = a.type;
      return S_OK;
    }
    return ASF_E_NOTFOUND;
  }

 private:
  std::vector<asf::AsfAttribute> attributes;
};

}  // namespace

ComPtr<IWMHeaderInfo> CreateHeaderInfo(std::vector<asf::AsfAttribute> attributes) {
  return MakeCom<HeaderInfo>(std::move(attributes));
}

asf::AsfAttribute QwordAttribute(const char16_t* name, QWORD value) {
  return {0, name, WMT_TYPE_QWORD, LittleEndian(value, 8)};
}
asf::AsfAttribute DwordAttribute(const char16_t* name, DWORD value) {
  return {0, name, WMT_TYPE_DWORD, LittleEndian(value, 4)};
}
asf::AsfAttribute BoolAttribute(const char16_t* name, bool value) {
  return {0, name, WMT_TYPE_BOOL, LittleEndian(value ? 1 : 0, 4)};
}

}  // namespace kolvat::ffmpeg
