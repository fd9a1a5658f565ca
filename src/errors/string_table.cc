#include "errors/string_table.h"

namespace kolvat {

std::optional<std::string_view> StringTable::Find(unsigned number) const {
  for (const StringResource& e : entries_)
    if (e.number == number) return e.text;
  return std::nullopt;
}

const StringTable& ComponentStrings() {
  static constexpr StringResource kEntries[] = {{IDS_PROJNAME, "KolvatWMVFile"}};
  static constexpr StringTable kTable{kEntries};
  return kTable;
}

}  // namespace kolvat
