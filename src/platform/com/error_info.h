#pragma once
// Public header; the implementation includes it by its old name.
#include <string_view>

#include "kolvatwmv/error_info.h"

namespace kolvat {

// The short text for a cause this library reports ("No such file or
// directory", "Permission denied", ...); empty for a code it has none for.
std::u16string_view CauseText(HRESULT cause);

// Whether a line for people should follow the fixed description with the
// cause's text: true where it tells what the description cannot (a missing
// file, no permission, a full disk, protected content), false where it only
// names the same failure again.
bool CauseSaysMore(HRESULT cause);

// Records `cause`, with its text, on the calling thread's error information
// when there is one that takes it.
void SetErrorCause(HRESULT cause);

}  // namespace kolvat
