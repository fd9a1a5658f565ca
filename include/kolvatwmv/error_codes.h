#pragma once
// The small negative codes WMVFile works with internally, and the HRESULT
// and description each one reaches the client as.
#include "kolvatwmv/export.h"
#include <string_view>

#include "kolvatwmv/hresult.h"
#include "kolvatwmv/types.h"

namespace kolvat {

inline constexpr LONG ErrUnexpected = -10;
inline constexpr LONG ErrBusy = -11;
inline constexpr LONG ErrMemory = -12;
inline constexpr LONG ErrFileAccess = -13;
inline constexpr LONG ErrFileFormat = -14;
inline constexpr LONG ErrVideoFormat = -15;
inline constexpr LONG ErrAudioFormat = -16;
inline constexpr LONG ErrInvalidOperation = -17;
inline constexpr LONG ErrInvalidArgument = -18;
inline constexpr LONG ErrControlNotInstalled = -19;
inline constexpr LONG ErrIndexOutOfRange = -20;

struct ErrorCodeInfo {
  HRESULT hr;                    // S_OK for code 0
  std::u16string_view description;  // empty for code 0
};

// Interface-specific failures numbered 0x300 + (-10 - code).
constexpr HRESULT HresultForListedCode(LONG code) {
  return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, static_cast<unsigned>(0x300 + (-10 - code)));
}

// Code 0 is success; any code outside -20..-10 is treated as ErrUnexpected.
KOLVAT_API ErrorCodeInfo LookupErrorCode(LONG code);

}  // namespace kolvat
