/*
 * Matches a class id against two known entries and gives its ProgID, or nothing for other classes.
 */
#include "errors/class_ids.h"

namespace kolvat {

std::optional<std::u16string_view> ProgIdFromClsid(REFCLSID clsid) {
  for (const ClassNames* names : {&kWMVFileNames, &kKolvatProfileManagerNames})
    if (*names->clsid == clsid) return names->progId;
  return std::nullopt;
}

}  // namespace kolvat
