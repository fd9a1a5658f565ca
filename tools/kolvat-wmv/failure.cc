#include "failure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "errors/report_error.h"
#include "platform/com/error_info.h"

namespace kolvat::cli {
namespace {

// The system's words for a file failure behind a member's failure, as the
// runtime keeps them; empty for any other cause.
std::string CauseText(HRESULT cause) {
  switch (static_cast<std::uint32_t>(cause)) {
    case static_cast<std::uint32_t>(E_ACCESSDENIED): return "Permission denied";
    case static_cast<std::uint32_t>(E_DISK_FULL): return "No space left on device";
    case static_cast<std::uint32_t>(E_FILE_NOT_FOUND):
    case static_cast<std::uint32_t>(NS_E_FILE_OPEN_FAILED): return "No such file or directory";
    case static_cast<std::uint32_t>(NS_E_PROTECTED_CONTENT): return "Protected content: it cannot be decoded";
    default: return "";
  }
}

std::string DescribeServiceResult(HRESULT hr) {
  switch (static_cast<std::uint32_t>(hr)) {
    case static_cast<std::uint32_t>(E_FILE_NOT_FOUND): return "No such file or directory";
    case static_cast<std::uint32_t>(E_ACCESSDENIED): return "Permission denied";
    case static_cast<std::uint32_t>(E_DISK_FULL): return "No space left on device";
    case static_cast<std::uint32_t>(E_OUTOFMEMORY): return "Out of memory";
    case static_cast<std::uint32_t>(E_INVALIDARG): return "Invalid picture size";
    case static_cast<std::uint32_t>(NS_E_FILE_WRITE): return "Cannot write the file";
    case static_cast<std::uint32_t>(NS_E_INVALID_DATA): return "Not a readable picture";
    case static_cast<std::uint32_t>(NS_E_CODEC_UNAVAILABLE): return "No codec for this picture format";
    default: return "Operation failed";
  }
}

}  // namespace

Failure::Failure(std::string f, std::string d, std::optional<HRESULT> c)
    : std::runtime_error(d), file(std::move(f)), description(std::move(d)), code(c) {}

std::string FailureLine(const Failure& failure) {
  std::string line = "kolvat-wmv: " + failure.file + ": " + failure.description;
  if (failure.code) {
    char hex[24];
    std::snprintf(hex, sizeof hex, " (0x%08X)", static_cast<unsigned>(*failure.code));
    line += hex;
  }
  return line;
}

void ThrowMemberFailure(const std::string& file, HRESULT hr) { throw MemberFailure(file, hr); }

Failure MemberFailure(const std::string& file, HRESULT hr) {
  ErrorDetails details;
  std::string description;
  const std::string cause = CauseText(TakeFailureCause());
  if (TakeErrorDetails(&details) && !details.description.empty())
    description = Utf16ToUtf8(details.description);
  else
    description = DescribeServiceResult(hr);
  // The library's words stay whole; the system's reason follows them.
  if (!cause.empty() && description.find(cause) == std::string::npos) description += " " + cause;
  return Failure(file, description, hr);
}

void ThrowServiceFailure(const std::string& file, HRESULT hr) {
  throw Failure(file, DescribeServiceResult(hr), hr);
}

void ThrowToolFailure(const std::string& file, const std::string& description) {
  throw Failure(file, description);
}

void ThrowErrnoFailure(const std::string& file) {
  throw Failure(file, std::strerror(errno));
}

}  // namespace kolvat::cli
