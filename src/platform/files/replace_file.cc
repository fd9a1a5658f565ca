#include "platform/files/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/wmf/file_errors.h"

namespace kolvat {
namespace {

HRESULT FromErrno() { return HrFromErrno(errno, E_FAIL); }

// The file a name leads to: through symbolic links, and with the folder
// spelled as given when the file does not exist yet.
std::string Target(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : path;
}

}  // namespace

bool WriteAll(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n) {
    const ssize_t put = ::write(fd, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = EIO;
      return false;
    }
    p += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

HRESULT ReplaceFileContents(const std::string& name, std::string_view bytes) {
  if (name.empty()) return HrFromErrno(ENOENT, E_FAIL);
  const std::string path = Target(name);
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // A name of our own in the same folder (so that the rename cannot cross
  // file systems), created exclusively so that nothing else is overwritten;
  // the mode is what a new file would get, or the old file's.
  static std::atomic<unsigned> serial{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = folder + "/." + base + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return FromErrno();
  }
  if (fd < 0) return FromErrno();
  HRESULT hr = S_OK;
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(fd, old.st_mode & 07777) != 0)
    hr = FromErrno();
  if (SUCCEEDED(hr) && !WriteAll(fd, bytes.data(), bytes.size())) hr = FromErrno();
  if (SUCCEEDED(hr) && ::fsync(fd) != 0) hr = FromErrno();
  if (::close(fd) != 0 && SUCCEEDED(hr)) hr = FromErrno();
  if (SUCCEEDED(hr) && ::rename(temp.c_str(), path.c_str()) != 0) hr = FromErrno();
  if (FAILED(hr)) {
    ::unlink(temp.c_str());
    return hr;
  }
  // The rename itself reaches the disk with the folder.
  if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return S_OK;
}

}  // namespace kolvat
