#pragma once
// Outputs follow one rule in every command: an existing file is replaced
// only when -y (--overwrite) is given, and only the last folder of a path is
// made.
//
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

// Failure when `path` exists and `overwrite` is false, or names a folder.
void RefuseToReplace(const std::string& path, bool overwrite);

// Makes `folder` unless it exists; its parent must (Failure otherwise).
void MakeLastFolder(const std::string& folder);

}  // namespace kolvat::cli
