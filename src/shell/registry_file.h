#pragma once
// The component registry: a plain text file of keys and values standing in
// for the classes root of a system registry.
//
// One value a line: key, a tab, value name ("@" for the key's default value),
// a tab, the value (a backslash escapes a backslash, tab or line break as
// \\, \t, \n, \r). Keys and value names compare without regard to ASCII case,
// as registry keys do. Any other line (comments, entries of other tools) is
// kept exactly as it stands.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/hresult.h"

namespace kolvat {

struct RegistryValue {
  std::string key;    // e.g. "CLSID\{...}\InprocServer32"
  std::string name;   // "@" for the default value
  std::string value;
};

class RegistryFile {
 public:
  // KOLVAT_REGISTRY, else $XDG_CONFIG_HOME/kolvatwmv/registry, else
  // ~/.config/kolvatwmv/registry.
  static std::string DefaultPath();

  // A missing file reads as an empty registry. REGDB_E_READREGDB when the
  // file exists but cannot be read.
  HRESULT Load(const std::string& fileName);
  // Writes a temporary file beside the registry and renames it over, so a
  // reader never sees half a file. Creates the folder when needed.
  // REGDB_E_WRITEREGDB on failure.
  HRESULT Save() const;

  std::optional<std::string> Find(std::string_view key, std::string_view name) const;
  // Replaces the value in place, else appends it.
  void Set(const RegistryValue& value);
  // True when the value was there.
  bool Remove(std::string_view key, std::string_view name);

  const std::string& Path() const { return path; }

 private:
  struct Line {
    std::string text;                  // as read or as written
    std::optional<RegistryValue> value;  // none for a foreign line
  };
  Line* FindLine(std::string_view key, std::string_view name);

  std::string path;
  std::vector<Line> lines;
  bool endsWithNewline = true;
};

}  // namespace kolvat
