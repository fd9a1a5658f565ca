/*
 * Searches entries in order, so the first of two equal numbers wins; the component's table is
 * static and stays valid throughout the program.
 */
#include "errors/string_table.h"

namespace kolvat {

std::optional<std::string_view> StringTable::Find(unsigned number) const {
  for (const StringResource& e : entries)
    if (e.number == number) return e.text;
  return std::nullopt;
}

const StringTable& ComponentStrings() {
  static constexpr StringResource kEntries[] = {{kProjectNameResource, "KolvatWMVFile"}};
  static constexpr StringTable kTable{kEntries};
  return kTable;
}

}  // namespace kolvat
