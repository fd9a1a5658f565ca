#pragma once
// The module's lock count: component objects alive plus class-factory locks.
// The module may be unloaded only while it is zero.
namespace kolvat {

void ModuleLock();
void ModuleUnlock();
long ModuleLockCount();

// A member that counts its object as one lock for as long as it lives.
class ModuleObjectCount {
 public:
  ModuleObjectCount() { ModuleLock(); }
  ModuleObjectCount(const ModuleObjectCount&) { ModuleLock(); }
  ModuleObjectCount& operator=(const ModuleObjectCount&) = default;
  ~ModuleObjectCount() { ModuleUnlock(); }
};

}  // namespace kolvat
