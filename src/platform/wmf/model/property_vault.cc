// The property store behind every stream's IWMPropertyVault.
#include <algorithm>
#include <cstring>

#include "platform/wmf/model/profile_objects.h"

namespace kolvat::ffmpeg {

namespace {

// The size a fixed-size type must have; 0 for variable-size types.
DWORD FixedSize(WMT_ATTR_DATATYPE type) {
  switch (type) {
    case WMT_TYPE_DWORD:
    case WMT_TYPE_BOOL: return 4;
    case WMT_TYPE_QWORD: return 8;
    case WMT_TYPE_WORD: return 2;
    case WMT_TYPE_GUID: return 16;
    default: return 0;
  }
}

// Relies on the enum running without gaps from DWORD to GUID, which takes in the string and binary
// types as well.
bool KnownType(WMT_ATTR_DATATYPE type) { return type >= WMT_TYPE_DWORD && type <= WMT_TYPE_GUID; }

// The two-call protocol of the vault getters: *size brings the buffer's capacity in and takes the
// value's size out. With a 4-byte value and *size 2, the caller gets the type, *size 4 and
// ASF_E_BUFFERTOOSMALL, and no bytes are written.
HRESULT CopyOutValue(const VaultProperty& p, WMT_ATTR_DATATYPE* type, BYTE* value, DWORD* size) {
  if (!size) return E_POINTER;
  if (type) *type = p.type;
  // The capacity has to be saved before the next line overwrites it.
  DWORD have = *size;
  *size = static_cast<DWORD>(p.value.size());
  // A null buffer is a question about the size, not an error.
  if (!value) return S_OK;
  if (have < p.value.size()) return ASF_E_BUFFERTOOSMALL;
  if (!p.value.empty()) std::memcpy(value, p.value.data(), p.value.size());
  return S_OK;
}

}  // namespace

bool operator==(const VaultProperty& a, const VaultProperty& b) {
  // The type counts too: a DWORD 1 and a BOOL 1 have the same bytes but are not equal.
  return a.name == b.name && a.type == b.type && a.value == b.value;
}

bool operator==(const PropertyStore& a, const PropertyStore& b) {
  // Order does not matter: the same names with the same values.
  if (a.props.size() != b.props.size()) return false;
  // Looking in one direction is enough, because the counts match and Set keeps each name unique
  // within a store.
  return std::all_of(a.props.begin(), a.props.end(), [&](const VaultProperty& p) {
    return std::find(b.props.begin(), b.props.end(), p) != b.props.end();
  });
}

// Adds a property or replaces the one with the same name, compared exactly, case included. All
// checks come before the first change, so a refused call leaves the store as it was.
HRESULT PropertyStore::Set(const WCHAR* name, WMT_ATTR_DATATYPE type, const BYTE* value, DWORD size) {
  if (!name || !*name) return E_INVALIDARG;
  if (!KnownType(type)) return E_INVALIDARG;
  if (DWORD fixed = FixedSize(type); fixed && size != fixed) return E_INVALIDARG;
  // A null value is accepted together with size 0, which only the string and binary types can have
  // at this point.
  if (size && !value) return E_POINTER;
  std::u16string key(name);
  std::vector<BYTE> bytes(value, value + size);
  auto it = std::find_if(props.begin(), props.end(), [&](const VaultProperty& p) { return p.name == key; });
  if (it != props.end()) {
    // Replacing in place keeps the property's index, so an enumeration by index is not reordered.
    it->type = type;
    it->value = std::move(bytes);
  } else {
    props.push_back({std::move(key), type, std::move(bytes)});
  }
  return S_OK;
}

HRESULT PropertyStore::GetByName(const WCHAR* name, WMT_ATTR_DATATYPE* type, BYTE* value, DWORD* size) const {
  if (!name) return E_INVALIDARG;
  std::u16string_view key(name);
  auto it = std::find_if(props.begin(), props.end(), [&](const VaultProperty& p) { return p.name == key; });
  if (it == props.end()) return ASF_E_NOTFOUND;
  return CopyOutValue(*it, type, value, size);
}

HRESULT PropertyStore::GetByIndex(DWORD index, WCHAR* name, DWORD* nameLength, WMT_ATTR_DATATYPE* type, BYTE* value,
                                  DWORD* size) const {
  if (index >= props.size()) return E_INVALIDARG;
  const VaultProperty& p = props[index];
  // A null nameLength skips the name. If copying the name fails, the call ends before type and
  // size are filled in.
  if (nameLength) {
    if (HRESULT hr = CopyOutString(p.name, name, nameLength); FAILED(hr)) return hr;
  }
  return CopyOutValue(p, type, value, size);
}

std::optional<DWORD> PropertyStore::Dword(std::u16string_view name) const {
  for (const VaultProperty& p : props) {
    // A property of this name with another type or size counts as absent, not as an error.
    if (p.name == name && p.value.size() == 4 && (p.type == WMT_TYPE_DWORD || p.type == WMT_TYPE_BOOL)) {
      DWORD v;
      // The vector holds plain bytes, so the value is copied out instead of being read through a
      // cast pointer.
      std::memcpy(&v, p.value.data(), 4);
      return v;
    }
  }
  return std::nullopt;
}

void PropertyStore::SetDword(std::u16string_view name, WMT_ATTR_DATATYPE type, DWORD value) {
  // Set expects NUL-terminated text, which a string_view does not promise.
  std::u16string key(name);
  // Callers pass the 4-byte types (DWORD, BOOL) only, which Set takes.
  (void)Set(key.c_str(), type, reinterpret_cast<const BYTE*>(&value), 4);
}

}  // namespace kolvat::ffmpeg
