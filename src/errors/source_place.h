#pragma once
// SourcePlace: where a call was made, for the diagnostic log. It is
// std::source_location where the standard library offers it; clang before 15
// lacks the builtin libstdc++ needs for that, so there the same few members
// are made from the older builtins every supported compiler has.
#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
namespace kolvat {
using SourcePlace = std::source_location;
}  // namespace kolvat
#else
#include <cstdint>
namespace kolvat {
class SourcePlace {
 public:
  static constexpr SourcePlace current(const char* file = __builtin_FILE(), const char* function = __builtin_FUNCTION(),
                                       std::uint_least32_t line = __builtin_LINE()) noexcept {
    SourcePlace place;
    place.file = file;
    place.function = function;
    place.line_ = line;
    return place;
  }
  constexpr const char* file_name() const noexcept { return file; }
  constexpr const char* function_name() const noexcept { return function; }
  constexpr std::uint_least32_t line() const noexcept { return line_; }

 private:
  const char* file = "";
  const char* function = "";
  std::uint_least32_t line_ = 0;
};
}  // namespace kolvat
#endif
