/*
 * Turns an internal code into an HRESULT and a fixed description, folding codes it does not list
 * into ErrUnexpected.
 */
#include "errors/error_codes.h"

namespace kolvat {

namespace {
constexpr std::u16string_view kDescriptions[] = {
    u"Unexpected error.",         // -10
    u"Busy error.",               // -11
    u"Memory error.",             // -12
    u"File access error.",        // -13
    u"File format error.",        // -14
    u"Video format unsupported.", // -15
    u"Audio format unsupported.", // -16
    u"Invalid operation.",        // -17
    u"Invalid argument.",         // -18
    u"Control not installed.",    // -19
    u"Index out of range.",       // -20
};
}  // namespace

ErrorCodeInfo LookupErrorCode(LONG code) {
  if (code == 0) return {S_OK, {}};
  if (code > ErrUnexpected || code < ErrIndexOutOfRange) code = ErrUnexpected;
  // The range check above keeps this index within the eleven entries: -13 gives 3, "File access
  // error.", and -20 gives 10, the last.
  return {HresultForListedCode(code), kDescriptions[-10 - code]};
}

}  // namespace kolvat
