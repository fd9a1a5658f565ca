#pragma once
// Replacing a file's contents so that no failure or interruption leaves
// less than the old file or the whole new one: the bytes go to a temporary
// file beside it, are flushed to the disk, and the temporary is renamed over
// the name. A symbolic link keeps leading where it led.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/com/hresult.h"

namespace kolvat {

// S_OK, or the failure as HrFromErrno maps it (disk full, access denied, no
// such folder), with the old file as it was and no temporary left.
[[nodiscard]] HRESULT ReplaceFileContents(const std::string& path, std::string_view bytes);

// Writes all n bytes to fd, going on after interruptions and short writes.
// false with errno set (EIO where the system wrote nothing and said nothing).
[[nodiscard]] bool WriteAll(int fd, const void* data, std::size_t n);

}  // namespace kolvat
