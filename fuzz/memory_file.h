#pragma once
// The fuzz input as a file the library can open by name: an anonymous
// in-memory file, rewritten for every input, named through /proc.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace kolvat::fuzz {

class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("kolvat-fuzz", 0)), path_("/proc/self/fd/" + std::to_string(fd_)) {}
  ~MemoryFile() { close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // Replaces the contents; false if the bytes could not all be written.
  bool Fill(const std::uint8_t* data, std::size_t size) {
    if (ftruncate(fd_, 0) != 0) return false;
    std::size_t done = 0;
    while (done < size) {
      ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  const std::string& Path() const { return path_; }

 private:
  int fd_;
  std::string path_;
};

}  // namespace kolvat::fuzz
