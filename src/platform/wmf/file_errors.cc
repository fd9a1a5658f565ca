/*
 * Folds errno values into a few HRESULTs with one stateless switch; a value with no case, 0
 * included, comes back as whatever fallback the caller passed.
 */
#include "platform/wmf/file_errors.h"

#include <cerrno>

namespace kolvat {

HRESULT HrFromErrno(int errnum, HRESULT fallback) {
  switch (errnum) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return E_DISK_FULL;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return E_ACCESSDENIED;
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
      return NS_E_FILE_OPEN_FAILED;
    case EIO:
      return NS_E_FILE_WRITE;
    case ENOMEM:
      return E_OUTOFMEMORY;
    default:
      return fallback;
  }
}

}  // namespace kolvat
