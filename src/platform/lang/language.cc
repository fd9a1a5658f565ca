/*
 * Turns a language identifier into its tag by binary search in a table fixed at compile time.
 */
#include "platform/lang/language.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace kolvat {

namespace {
struct Entry {
  LCID lcid;
  std::string_view tag;
};
// Sorted by identifier.
constexpr std::array<Entry, 40> kLanguages{{
    {1025, "ar-sa"}, {1026, "bg"},    {1027, "ca"},    {1028, "zh-tw"}, {1029, "cs"},
    {1030, "da"},    {1031, "de"},    {1032, "el"},    {1033, "en-us"}, {1034, "es"},
    {1035, "fi"},    {1036, "fr"},    {1037, "he"},    {1038, "hu"},    {1039, "is"},
    {1040, "it"},    {1041, "ja"},    {1042, "ko"},    {1043, "nl"},    {1044, "no"},
    {1045, "pl"},    {1046, "pt-br"}, {1048, "ro"},    {1049, "ru"},    {1050, "hr"},
    {1051, "sk"},    {1053, "sv"},    {1054, "th"},    {1055, "tr"},    {1057, "id"},
    {1058, "uk"},    {1060, "sl"},    {1061, "et"},    {1062, "lv"},    {1063, "lt"},
    {2052, "zh-cn"}, {2057, "en-gb"}, {2058, "es-mx"}, {2070, "pt"},    {3082, "es"},
}};
// The lookup's binary search depends on this order, so an entry added out of place stops the build
// instead of making identifiers unfindable.
static_assert(std::is_sorted(kLanguages.begin(), kLanguages.end(),
                             [](const Entry& a, const Entry& b) { return a.lcid < b.lcid; }));
}  // namespace

HRESULT GetRfc1766FromLcid(LCID lcid, BSTR* tag) {
  if (!tag) return E_POINTER;
  *tag = nullptr;
  auto it = std::lower_bound(kLanguages.begin(), kLanguages.end(), lcid,
                             [](const Entry& e, LCID id) { return e.lcid < id; });
  // lower_bound stops at the first entry not below the identifier, which need not be equal to it:
  // 1047 lands on 1048 and is refused, and 4000 runs off the end.
  if (it == kLanguages.end() || it->lcid != lcid) return E_INVALIDARG;
  *tag = BstrFromUtf8(it->tag);
  return *tag ? S_OK : E_OUTOFMEMORY;
}

}  // namespace kolvat
