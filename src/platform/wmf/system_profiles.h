#pragma once
// Where the runtime's system profile collection ("WMSysPr9.prx") lives.
#include <string>

namespace kolvat {

// The file's full path: the folder named by the environment variable
// KOLVAT_SYSTEM_PROFILES_DIR when it is set and not empty; else the installed
// data folder when the file is there; else the source tree's data folder.
std::string SystemProfileFilePath();

}  // namespace kolvat
