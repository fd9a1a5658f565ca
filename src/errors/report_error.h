#pragma once
// ReportError: how WMVFile turns an internal code into its result.
#include "errors/error_codes.h"

namespace kolvat {

// Code 0 returns S_OK and leaves the thread's error information alone. Any
// other code returns its HRESULT (unlisted codes as ErrUnexpected) after
// installing error information with its description, the source
// "KolvatWMVFile.WMVFile.1" and the interface IWMVFile. Never fails itself.
HRESULT ReportError(LONG code);

}  // namespace kolvat
