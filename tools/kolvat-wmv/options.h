#pragma once
// A small long-option parser: "--name value", "--name=value", flags, "--"
// to end options, and positional arguments in order. Anything it does not
// know is a usage error, reported by throwing UsageError.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kolvat::cli {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The largest value a library LONG holds.
inline constexpr long kMaxLong = 2147483647;

struct OptionSpec {
  std::string name;  // without the leading "--"
  bool takesValue;
  char shortName = 0;  // "-y" for "--overwrite", as ffmpeg has it
};

// The largest frame size the command hands the library, in both directions.
inline constexpr int kMaxFrameSide = 8192;

struct FrameSize {
  int width = 0;
  int height = 0;
};

class Options {
 public:
  // Parses the arguments that follow the subcommand's name. "--help" and
  // "-h" are always known and set Help().
  Options(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs);

  bool Help() const { return help; }
  bool Has(const std::string& name) const;
  std::optional<std::string> Value(const std::string& name) const;
  const std::vector<std::string>& Positionals() const { return positionals; }

  // Typed values; a malformed value is a usage error naming the option.
  std::optional<long> Integer(const std::string& name, long min, long max) const;
  std::optional<double> Number(const std::string& name, double min, double max) const;
  // A number above `floor` (not equal to it) and at most `max`.
  std::optional<double> NumberAbove(const std::string& name, double floor, double max) const;
  std::optional<FrameSize> Size(const std::string& name) const;
  // One of the given words.
  std::optional<std::string> Choice(const std::string& name, const std::vector<std::string>& words) const;

  // Exactly `min` to `max` positional arguments, named in the message.
  void ExpectPositionals(std::size_t min, std::size_t max, const char* what) const;
  // The options are mutually exclusive.
  void ExpectAtMostOne(const std::vector<std::string>& names) const;

 private:
  std::vector<std::pair<std::string, std::string>> values;  // last one wins
  std::vector<std::string> positionals;
  bool help = false;
};

}  // namespace kolvat::cli
