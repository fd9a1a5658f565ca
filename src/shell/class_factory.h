#pragma once
// The class object of one class of the object map.
#include "platform/com/dispatch.h"
#include "shell/object_map.h"

namespace kolvat {

class ClassFactory final : public ComImpl<IClassFactory> {
 public:
  explicit ClassFactory(ClassCreator create) : create(create) {}

  // With an outer unknown only IUnknown may be asked for
  // (CLASS_E_NOAGGREGATION otherwise).
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
  // Each lock keeps the module loaded, as a live object does.
  HRESULT LockServer(BOOL lock) override;

 private:
  ClassCreator create;
};

}  // namespace kolvat
