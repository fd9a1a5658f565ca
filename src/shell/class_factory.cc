#include "shell/class_factory.h"

#include <atomic>

#include "platform/com/module_lock.h"

namespace kolvat {

namespace {
// Locks taken through LockServer, so that an unbalanced unlock cannot give
// away the count of a live object.
std::atomic<long> serverLocks{0};
}  // namespace

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer && !(riid == IidOf<IUnknown>())) return CLASS_E_NOAGGREGATION;
  return create(outer, riid, object);
}

HRESULT ClassFactory::LockServer(BOOL lock) {
  if (lock) {
    ++serverLocks;
    ModuleLock();
    return S_OK;
  }
  for (long held = serverLocks.load(); held > 0;) {
    if (serverLocks.compare_exchange_weak(held, held - 1)) {
      ModuleUnlock();
      break;
    }
  }
  return S_OK;
}

}  // namespace kolvat
