#pragma once
// Files at the edges of a command: inputs are checked before the library is
// asked, so a missing file or a folder is named as such rather than as a
// format error; outputs are written under a temporary name in the same
// folder and renamed over the real name only when complete, so neither a
// failure nor an interruption leaves a half file under that name, and an
// existing file is replaced only when asked.
#include <string>

namespace kolvat::cli {

// Throws Failure when `path` is missing, a folder, or unreadable.
void RequireInputFile(const std::string& path);

class OutputFile {
 public:
  // Throws Failure when `path` exists and `overwrite` is false, names a
  // folder, or lies in a folder that does not exist.
  OutputFile(const std::string& path, bool overwrite);
  ~OutputFile();  // removes the temporary file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Where to write: beside the real file, with the same extension.
  const std::string& TemporaryPath() const { return temporary; }
  const std::string& Path() const { return finalPath; }
  // Renames the temporary file to the real name.
  void Commit();

 private:
  std::string finalPath, temporary;
  bool committed = false;
};

}  // namespace kolvat::cli
