#pragma once
// An opt-in diagnostic log for whoever must find out why a call failed: the
// public codes are few and fixed, so the underlying cause (a runtime HRESULT,
// an FFmpeg error text) is written here where a failure is mapped onto one.
// Set KOLVAT_LOG to "stderr" or to a file path (lines are appended); unset or
// empty, nothing is recorded and nothing costs more than one test.
#include <string_view>

#include "platform/com/hresult.h"

namespace kolvat::diag {

// Whether KOLVAT_LOG names a destination that could be opened (decided once).
bool Enabled();

// One line: "kolvat: <where>: <what>". Safe from any thread.
void Write(std::string_view where, std::string_view what);

void WriteMapped(std::string_view where, HRESULT cause, long code);

// A failure being mapped onto a public code: where, the cause and the code.
// Returns `code`, so that a mapping site reads `return Mapped(...)`.
template <class Code>
Code Mapped(std::string_view where, HRESULT cause, Code code) {
  if (Enabled()) WriteMapped(where, cause, static_cast<long>(code));
  return code;
}

}  // namespace kolvat::diag
