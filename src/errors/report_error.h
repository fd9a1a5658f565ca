#pragma once
// ReportError: how WMVFile turns an internal code into its result.

#include "errors/error_codes.h"
#include "errors/source_place.h"

namespace kolvat {

// Code 0 returns S_OK and leaves the thread's error information alone. Any
// other code returns its HRESULT (unlisted codes as ErrUnexpected) after
// installing error information with its description, the source
// "KolvatWMVFile.WMVFile.1" and the interface IWMVFile. Never fails itself.
HRESULT ReportError(LONG code);

// As ReportError, for a failure of the runtime mapped onto `code`: the
// error information also carries `cause` (the runtime's own result) and its
// text, for a host that names what lay behind the failure (a full disk, a
// folder that cannot be written); when the diagnostic log is on, the cause
// and the place of the call are logged too.
HRESULT ReportError(LONG code, HRESULT cause, SourcePlace where = SourcePlace::current());

}  // namespace kolvat
