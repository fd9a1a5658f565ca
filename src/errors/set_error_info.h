#pragma once
// SetErrorInfoFor: builds the rich error information that both classes leave
// on the calling thread beside a failure HRESULT.
#include <cstdint>
#include <string_view>

#include "errors/string_table.h"
#include "platform/com/error_info.h"

namespace kolvat {

// A description given either as text or as the number of a string in a
// module's string table (numbers are below 65536).
class ErrorDescription {
 public:
  ErrorDescription(std::u16string_view text) : text(text) {}
  ErrorDescription(const WCHAR* text) : text(text ? std::u16string_view(text) : std::u16string_view()) {}
  static ErrorDescription Resource(std::uint16_t number) {
    ErrorDescription d{std::u16string_view()};
    d.isResource = true;
    d.number = number;
    return d;
  }
  bool IsResource() const { return isResource; }
  std::uint16_t Number() const { return number; }
  std::u16string_view Text() const { return text; }

 private:
  std::u16string_view text;
  bool isResource = false;
  std::uint16_t number = 0;
};

// The text shown for a resource number the module's table lacks.
inline constexpr std::u16string_view kUnknownErrorText = u"Unknown Error";
// At most this many characters are taken from a string resource.
inline constexpr std::size_t kMaxResourceChars = 1023;

// Installs error information for a failure of interface `iid` on an object of
// class `clsid` (its source is the class's ProgID, when it has one) and
// returns the HRESULT to report. A resource description with hr 0 reports
// 0x80040000 + the number; otherwise hr 0 reports DISP_E_EXCEPTION. The help
// file and context are set only when both are given. If no error information
// can be made, the HRESULT is still returned.
HRESULT SetErrorInfoFor(REFCLSID clsid, const ErrorDescription& description, DWORD helpContext,
                        const WCHAR* helpFile, REFIID iid, HRESULT hr,
                        const StringTable* resourceModule);

}  // namespace kolvat
