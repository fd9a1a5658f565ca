#pragma once
// Failures that end a command with exit status 1. A library member's
// failure carries its HRESULT and the description of its error information;
// the tool's own failures (a file it cannot write) carry only a description.
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/com/hresult.h"

namespace kolvat::cli {

struct Failure : std::runtime_error {
  Failure(std::string file, std::string description, std::optional<HRESULT> code = std::nullopt);
  std::string file;
  std::string description;
  std::optional<HRESULT> code;
};

// "kolvat-wmv: <file>: <description> (0x<8 hex digits>)", or without the
// code when there is none.
std::string FailureLine(const Failure& failure);

// A failed member of WMVFile or KolvatProfileManager: takes the thread's
// error information for the description, followed by the cause it carries
// when that says more (a full disk, a folder that cannot be written,
// protected content).
[[noreturn]] void ThrowMemberFailure(const std::string& file, HRESULT hr);
// The same failure, to be thrown later.
Failure MemberFailure(const std::string& file, HRESULT hr);
// Returns the result when it is a success (S_FALSE included: a caller for
// whom S_FALSE means "not done" must test for it).
inline HRESULT Check(HRESULT hr, const std::string& file) {
  if (FAILED(hr)) ThrowMemberFailure(file, hr);
  return hr;
}

// A failed picture service (no error information): the description is
// the tool's wording for the HRESULT.
[[noreturn]] void ThrowServiceFailure(const std::string& file, HRESULT hr);

// The tool's own failures: in its words, or in errno's.
[[noreturn]] void ThrowToolFailure(const std::string& file, const std::string& description);
[[noreturn]] void ThrowErrnoFailure(const std::string& file);

}  // namespace kolvat::cli
