#pragma once
// File-system errors as the runtime reports them: the meanings a caller can
// act on (disk full, access denied, no such folder) survive; anything else
// becomes the caller's fallback.
#include "platform/com/hresult.h"

namespace kolvat {

[[nodiscard]] HRESULT HrFromErrno(int errnum, HRESULT fallback);

}  // namespace kolvat
