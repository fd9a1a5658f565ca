#pragma once
// Windows language identifiers and their RFC 1766 tags.
#include "platform/com/bstr.h"
#include "platform/com/hresult.h"

namespace kolvat {

// 1033 gives "en-us". E_INVALIDARG for an identifier the table lacks.
HRESULT GetRfc1766FromLcid(LCID lcid, BSTR* tag);

}  // namespace kolvat
