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

// As ReportError, for a failure of the runtime mapped onto `code`: when the
// diagnostic log is on, it first records `cause` (the runtime's own result)
// and the place of the call, since the public code alone cannot tell them.
HRESULT ReportError(LONG code, HRESULT cause, SourcePlace where = SourcePlace::current());

// The runtime's own result behind the last failure reported on this thread
// (a full disk, a folder that cannot be written), for a host that names the
// cause beside the description; S_OK when that failure had none. Taken once.
HRESULT TakeFailureCause();

}  // namespace kolvat
