/*
 * Keeps the count in one atomic, so concurrent calls lose no update.
 */
#include "platform/com/module_lock.h"

#include <atomic>

namespace kolvat {

namespace {
std::atomic<long> locks{0};
}

void ModuleLock() { ++locks; }
void ModuleUnlock() { --locks; }
long ModuleLockCount() { return locks.load(); }

}  // namespace kolvat
