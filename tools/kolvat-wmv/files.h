#pragma once
// Files at the edges of a command: inputs are checked before the library is
// asked, so a missing file or a folder is named as such rather than as a
// format error; outputs are written under a temporary name in the same
// folder and renamed over the real name only when complete and on the disk,
// so neither a failure, a full disk nor an interruption (SIGINT, SIGTERM,
// SIGHUP, SIGPIPE, SIGXFSZ) leaves a half file under that name or a
// temporary beside it, and an existing file is replaced only when asked.
#include <cstddef>
#include <cstdio>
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

  // Where to write: beside the real file, with the same extension. The
  // library may write it itself (and report its own failures).
  const std::string& TemporaryPath() const { return temporary; }
  const std::string& Path() const { return finalPath; }

  // Or the command writes it here: the temporary opened for writing, every
  // write checked (a failure throws Failure naming the real file).
  std::FILE* Stream();
  void Write(const void* data, std::size_t bytes);
  // Throws unless every write so far, the flush and the close succeeded.
  void CheckWrites();

  // Makes the temporary's contents durable (unless `sync` is false: one of
  // many pictures, where a crash of the machine may lose the last few),
  // then renames it to the real name. Throws Failure (the temporary then
  // goes) when any of it fails.
  void Commit(bool sync = true);

 private:
  void Sync() const;

  std::string finalPath, temporary;
  std::FILE* stream = nullptr;
  int slot = -1;  // in the list a signal cleans up
  bool committed = false;
};

// Called first: standard output, when not a terminal, keeps what is printed
// until the end (up to 64 KiB at a time).
void HoldStandardOutput();

// Standard output's pending bytes written, and any write to it that failed
// (a full disk, a closed pipe) reported: throws Failure for "standard
// output". Called once a command has done its work.
void FinishStandardOutput();

}  // namespace kolvat::cli
