#pragma once
// An output's name says what it holds: a name whose extension is not that
// of the format written is refused as a usage error (a player, a file
// manager and the user go by the extension), as contact-sheet refuses .jpg.
#include <string>
#include <vector>

namespace kolvat::cli {

// The extension of `path`, lower case, with its dot ("" when none).
std::string ExtensionOf(const std::string& path);

// UsageError unless `path` ends in one of `extensions` (".wmv", lower case;
// the name's case does not matter); `what` says what is written ("a file
// with video").
void RequireExtension(const std::string& path, const std::vector<std::string>& extensions, const std::string& what);

}  // namespace kolvat::cli
