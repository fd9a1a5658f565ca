/*
 * Splits a subcommand's arguments into named values and positionals, then converts values to
 * checked types when asked. The constructor checks names against the specs and whether a value is
 * present, but not what the value says; that waits for Integer, Number, Size and the like, so a
 * bad value is reported when the command reads it. The typed readers go through Value, return
 * nothing for an absent option and throw UsageError for a malformed one. Names are stored in their
 * long form without dashes, which is also how they are looked up.
 */
#include "options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kolvat::cli {
namespace {

std::string Shortest(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

}  // namespace

Options::Options(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty argument count as positionals, and so does everything after "--",
    // including a second "--".
    if (optionsEnded || arg == "-" || arg.size() < 2 || arg[0] != '-') {
      positionals.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Parsing goes on after help is seen, so an unknown option elsewhere on the line still throws.
    if (arg == "--help" || arg == "-h") {
      help = true;
      continue;
    }
    std::string name;
    if (arg.rfind("--", 0) == 0) {
      name = arg.substr(2);
    } else {
      // A short name must be the whole argument: "-y" matches, while "-yz" and "-y=1" are unknown.
      // Specs without a short name hold 0 and are skipped. The long name is stored, so lookups
      // work for both spellings.
      auto shortOne = std::find_if(specs.begin(), specs.end(),
                                   [&](const OptionSpec& s) { return s.shortName && arg.size() == 2 && arg[1] == s.shortName; });
      if (shortOne == specs.end()) throw UsageError("unknown option '" + arg + "'");
      name = shortOne->name;
    }
    std::optional<std::string> inlineValue;
    // The split is at the first "=", so "--a=b=c" gives the name a and the value "b=c". The value
    // is copied out before the name is cut. "--a=" gives an empty value, which still counts as
    // given.
    if (auto eq = name.find('='); eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name.resize(eq);
    }
    auto known = std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& s) { return s.name == name; });
    if (known == specs.end()) throw UsageError("unknown option '--" + name + "'");
    std::string value;
    if (known->takesValue) {
      if (inlineValue) {
        value = *inlineValue;
      } else {
        if (i + 1 >= args.size()) throw UsageError("option '--" + name + "' needs a value");
        // The next argument is taken whatever it looks like, so "--a -5" works, and a "--help" in
        // that place becomes the value. Advancing i keeps it from being parsed again.
        value = args[++i];
      }
    } else if (inlineValue) {
      throw UsageError("option '--" + name + "' takes no value");
    }
    // Repeats are kept in order rather than replaced; Value searches from the back to find the
    // last.
    values.emplace_back(name, value);
  }
}

bool Options::Has(const std::string& name) const {
  return std::any_of(values.begin(), values.end(), [&](const auto& v) { return v.first == name; });
}

std::optional<std::string> Options::Value(const std::string& name) const {
  for (auto it = values.rbegin(); it != values.rend(); ++it)
    if (it->first == name) return it->second;
  return std::nullopt;
}

std::optional<long> Options::Integer(const std::string& name, long min, long max) const {
  auto text = Value(name);
  if (!text) return std::nullopt;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
  // otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(text->c_str(), &end, 10);
  // Empty text needs its own test, because strtol then stops at the terminator just as after a
  // full parse. For "12x" end points at the x, and the value is refused.
  if (text->empty() || *end != '\0' || errno == ERANGE || value < min || value > max)
    throw UsageError("option '--" + name + "' wants a whole number from " + std::to_string(min) + " to " +
                     std::to_string(max) + ", not '" + *text + "'");
  return value;
}

std::optional<double> Options::Number(const std::string& name, double min, double max) const {
  auto text = Value(name);
  if (!text) return std::nullopt;
  char* end = nullptr;
  double value = std::strtod(text->c_str(), &end);
  // The finite test refuses "nan" and "inf", which strtod accepts, and also a number too large for
  // a double, which comes back as infinity.
  if (text->empty() || *end != '\0' || !std::isfinite(value) || value < min || value > max)
    throw UsageError("option '--" + name + "' wants a number from " + Shortest(min) + " to " + Shortest(max) +
                     ", not '" + *text + "'");
  return value;
}

std::optional<double> Options::NumberAbove(const std::string& name, double floor, double max) const {
  auto text = Value(name);
  if (!text) return std::nullopt;
  char* end = nullptr;
  double value = std::strtod(text->c_str(), &end);
  if (text->empty() || *end != '\0' || std::isnan(value))
    throw UsageError("option '--" + name + "' wants a number, not '" + *text + "'");
  // The lower limit is open and the upper one closed: with floor 0 and max 10, 0 is refused and 10
  // accepted. Infinity gets past the first test and is caught by a finite max, with the message
  // that names the limit.
  if (!(value > floor)) throw UsageError("--" + name + " must be above " + Shortest(floor) + ", not '" + *text + "'");
  if (!(value <= max)) throw UsageError("--" + name + " at most " + Shortest(max) + ", not '" + *text + "'");
  return value;
}

std::optional<FrameSize> Options::Size(const std::string& name) const {
  auto text = Value(name);
  if (!text) return std::nullopt;
  FrameSize size;
  char* end = nullptr;
  const char* s = text->c_str();
  // For "320x240" the first parse stops at the x and the second begins just after it. A side with
  // no digits leaves end where it started, so "x240" and "320x" fail. No errno check is needed: an
  // overflowing number becomes the largest or smallest long, which the range tests below refuse.
  long w = std::strtol(s, &end, 10);
  bool ok = end != s && (*end == 'x' || *end == 'X');
  long h = 0;
  if (ok) {
    const char* hs = end + 1;
    h = std::strtol(hs, &end, 10);
    ok = end != hs && *end == '\0';
  }
  if (!ok || w < 1 || h < 1)
    throw UsageError("option '--" + name + "' wants WIDTHxHEIGHT (e.g. 320x240), not '" + *text + "'");
  // Far below what would overflow a frame's byte count.
  if (w > kMaxFrameSide || h > kMaxFrameSide)
    throw UsageError("--" + name + " at most " + std::to_string(kMaxFrameSide) + "x" + std::to_string(kMaxFrameSide) +
                     ", not '" + *text + "'");
  size.width = static_cast<int>(w);
  size.height = static_cast<int>(h);
  return size;
}

std::optional<std::string> Options::Choice(const std::string& name, const std::vector<std::string>& words) const {
  auto text = Value(name);
  if (!text) return std::nullopt;
  // Matching is exact, including letter case. The message joins the words with bars, as in
  // "a|b|c".
  if (std::find(words.begin(), words.end(), *text) == words.end()) {
    std::string list;
    for (const auto& w : words) list += (list.empty() ? "" : "|") + w;
    throw UsageError("option '--" + name + "' wants " + list + ", not '" + *text + "'");
  }
  return text;
}

void Options::ExpectPositionals(std::size_t min, std::size_t max, const char* what) const {
  if (positionals.size() < min) throw UsageError(std::string("missing ") + what);
  // With more than max arguments, index max is the first one too many; for a max of 1 that is the
  // second.
  if (positionals.size() > max) throw UsageError("unexpected argument '" + positionals[max] + "'");
}

// Looks at names, not occurrences, so one option given twice is no conflict.
void Options::ExpectAtMostOne(const std::vector<std::string>& names) const {
  const std::string* first = nullptr;
  for (const auto& n : names) {
    if (!Has(n)) continue;
    if (first) throw UsageError("options '--" + *first + "' and '--" + n + "' exclude each other");
    first = &n;
  }
}

}  // namespace kolvat::cli
