#pragma once
// Where the runtime's system profile collection ("WMSysPr9.prx") lives.
#include <string>
#include <string_view>

namespace kolvat {

// The file's full path: the folder named by the environment variable
// KOLVAT_SYSTEM_PROFILES_DIR when it is set and not empty; else the installed
// data folder, found relative to the file holding the library's code (so a
// moved prefix still works), when the file is there; else the source tree's
// data folder, which a build run in place uses.
std::string SystemProfileFilePath();

// The first of `relativeFolders` (separated by ':', each relative to
// `codeFolder`) that holds the file, as a full path; empty when none does.
std::string SystemProfileFilePathFrom(const std::string& codeFolder, std::string_view relativeFolders);

}  // namespace kolvat
