/*
 * Turns result codes and errno into Failure exceptions that name a file, and formats them as the
 * line shown to the user. MemberFailure is for calls on the library's objects and prefers the
 * error details they left behind; ThrowServiceFailure goes by the code alone. Those details are
 * taken when read, so a Failure must be made right after the call that failed.
 */
#include "failure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/com/error_info.h"

namespace kolvat::cli {
namespace {

// A result with no error information: the library's name for it.
std::string DescribeResult(HRESULT hr) {
  const std::u16string_view text = CauseText(hr);
  return text.empty() ? "Operation failed" : Utf16ToUtf8(text);
}

}  // namespace

// The base class is initialised first and copies d, so moving d into description afterwards is
// fine; swapping the two would leave what() empty.
Failure::Failure(std::string f, std::string d, std::optional<HRESULT> c)
    : std::runtime_error(d), file(std::move(f)), description(std::move(d)), code(c) {}

std::string FailureLine(const Failure& failure) {
  std::string line = "kolvat-wmv: " + failure.file + ": " + failure.description;
  if (failure.code) {
    // Room to spare: the text is 13 characters, as in " (0x80070057)", plus the null.
    char hex[24];
    std::snprintf(hex, sizeof hex, " (0x%08X)", static_cast<unsigned>(*failure.code));
    line += hex;
  }
  return line;
}

void ThrowMemberFailure(const std::string& file, HRESULT hr) { throw MemberFailure(file, hr); }

Failure MemberFailure(const std::string& file, HRESULT hr) {
  ErrorDetails details;
  if (!TakeErrorDetails(&details) || details.description.empty()) return Failure(file, DescribeResult(hr), hr);
  // The library's words stay whole; the reason behind them follows.
  std::string description = Utf16ToUtf8(details.description);
  // The cause is added only when it tells more than the description and has a text.
  if (CauseSaysMore(details.cause) && !details.causeText.empty()) description += " " + Utf16ToUtf8(details.causeText);
  return Failure(file, description, hr);
}

void ThrowServiceFailure(const std::string& file, HRESULT hr) {
  // The picture services' failures in the terms of pictures; the rest by
  // the library's names.
  switch (static_cast<std::uint32_t>(hr)) {
    case static_cast<std::uint32_t>(E_INVALIDARG): throw Failure(file, "Invalid picture size", hr);
    case static_cast<std::uint32_t>(NS_E_INVALID_DATA): throw Failure(file, "Not a readable picture", hr);
    case static_cast<std::uint32_t>(NS_E_CODEC_UNAVAILABLE): throw Failure(file, "No codec for this picture format", hr);
    default: throw Failure(file, DescribeResult(hr), hr);
  }
}

void ThrowToolFailure(const std::string& file, const std::string& description) {
  throw Failure(file, description);
}

void ThrowErrnoFailure(const std::string& file) {
  // errno is read here, so callers must make no other call that could change it between the
  // failure and this one.
  throw Failure(file, std::strerror(errno));
}

}  // namespace kolvat::cli
