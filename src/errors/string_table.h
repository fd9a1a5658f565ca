#pragma once
// A module's numbered string resources, as narrow text.
#include <optional>
#include <span>
#include <string_view>

namespace kolvat {

struct StringResource {
  unsigned number;
  std::string_view text;
};

class StringTable {
 public:
  constexpr explicit StringTable(std::span<const StringResource> entries) : entries(entries) {}
  // The text with that number, or none.
  std::optional<std::string_view> Find(unsigned number) const;

 private:
  std::span<const StringResource> entries;
};

// The project name: the only string the component's own table holds.
inline constexpr unsigned kProjectNameResource = 100;

// The component's own string table.
const StringTable& ComponentStrings();

}  // namespace kolvat
