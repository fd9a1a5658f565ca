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
  MemoryFile() : fd(memfd_create("kolvat-fuzz", 0)), path("/proc/self/fd/" + std::to_string(fd)) {}
  ~MemoryFile() { close(fd); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // Replaces the contents; false if the bytes could not all be written.
  bool Fill(const std::uint8_t* data, std::size_t size) {
    if (ftruncate(fd, 0) != 0) return false;
    std::size_t done = 0;
    while (done < size) {
      ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  const std::string& Path() const { return path; }

 private:
  int fd;
  std::string path;
};

}  // namespace kolvat::fuzz
