// Late-bound access to the profile manager. Filled in with the member table
// once the shared dispatch engine is in place.
#include "profiles/kolvat_profile_manager.h"

namespace kolvat {

HRESULT KolvatProfileManager::GetTypeInfoCount(unsigned* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return E_NOTIMPL;
}
HRESULT KolvatProfileManager::GetTypeInfo(unsigned, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}
HRESULT KolvatProfileManager::GetIDsOfNames(REFIID, const WCHAR* const*, unsigned, LCID, DISPID*) {
  return E_NOTIMPL;
}
HRESULT KolvatProfileManager::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, unsigned*) {
  return E_NOTIMPL;
}

}  // namespace kolvat
