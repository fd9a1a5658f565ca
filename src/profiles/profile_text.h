#pragma once
// The runtime's serialisation of a profile, asked in two calls.
#include <string>

#include "platform/wmf/profile.h"

namespace kolvat {

// The first `length` characters the runtime reports, its terminating NUL
// included (a buffer one character longer is handed over, for safety).
[[nodiscard]] HRESULT SaveProfileText(IWMProfileManager* manager, IWMProfile* profile, std::u16string* text);

// The same text up to its first NUL.
std::u16string TextUpToNul(const std::u16string& text);

}  // namespace kolvat
