/*
 * Releases and duplicates VARIANT values according to the type tag in vt. VARIANT has no
 * destructor, so ownership of strings, interface references and arrays is kept by hand through
 * these calls. VariantCopyInd resolves one level of reference, then relies on VariantCopy for the
 * duplicate.
 */
#include "platform/com/variant.h"

namespace kolvat {

// Overwrites without releasing, so a variant that still owns something must go through
// VariantClear instead.
void VariantInit(VARIANT* v) {
  if (!v) return;
  v->vt = VT_EMPTY;
  v->llVal = 0;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  // A VT_BYREF variant only points at the caller's storage, so nothing is freed.
  if (!(v->vt & VT_BYREF)) {
    if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
    else if ((v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) && v->punkVal) v->punkVal->Release();
    else if (v->vt & VT_ARRAY) SafeArrayDestroy(v->parray);
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dst, const VARIANT* src) {
  if (!dst || !src) return E_INVALIDARG;
  if (dst == src) return S_OK;
  // From here on a failure leaves dst empty, its old value already gone.
  VariantClear(dst);
  VARIANT tmp;
  tmp.vt = src->vt;
  // Carries the whole 8-byte payload, which suffices for scalars and references; owned kinds are
  // duplicated below.
  tmp.llVal = src->llVal;
  if (!(src->vt & VT_BYREF)) {
    if (src->vt == VT_BSTR && src->bstrVal) {
      tmp.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
      if (!tmp.bstrVal) return E_OUTOFMEMORY;
    } else if ((src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) && src->punkVal) {
      src->punkVal->AddRef();
    } else if (src->vt & VT_ARRAY) {
      HRESULT hr = SafeArrayCopy(src->parray, &tmp.parray);
      if (FAILED(hr)) return hr;
    }
  }
  *dst = tmp;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dst, const VARIANT* src) {
  if (!dst || !src) return E_INVALIDARG;
  if (!(src->vt & VT_BYREF)) return VariantCopy(dst, src);
  if (!src->byref) return E_INVALIDARG;
  const VARTYPE base = static_cast<VARTYPE>(src->vt & ~VT_BYREF);
  // What the reference points at, as a value variant that borrows its
  // contents; VariantCopy then makes the copy that dst owns.
  VARIANT value;
  if (base == VT_VARIANT) {
    // Only one level is followed; a reference to another reference is refused.
    if (src->pvarVal->vt & VT_BYREF) return E_INVALIDARG;
    value = *src->pvarVal;
  } else if (base & VT_ARRAY) {
    value.vt = base;
    value.parray = *src->pparray;
  } else {
    value.vt = base;
    switch (base) {
      case VT_BSTR: value.bstrVal = *src->pbstrVal; break;
      case VT_UNKNOWN: case VT_DISPATCH: value.punkVal = *static_cast<IUnknown* const*>(src->byref); break;
      case VT_I1: case VT_UI1: value.bVal = *static_cast<const BYTE*>(src->byref); break;
      case VT_I2: case VT_UI2: case VT_BOOL: value.uiVal = *static_cast<const std::uint16_t*>(src->byref); break;
      case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR:
        // Moves raw bits, so a VT_R4 of 1.0f travels as 0x3F800000 and still reads back through
        // fltVal.
        value.ulVal = *static_cast<const ULONG*>(src->byref);
        break;
      case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE:
        value.ullVal = *static_cast<const QWORD*>(src->byref);
        break;
      default: return DISP_E_BADVARTYPE;
    }
  }
  // Copied aside first: dst may be src, and clearing it would free what the
  // reference points at only if dst owned it, which a reference never does.
  VARIANT copy;
  // A failure here leaves dst untouched, unlike the by-value path above.
  if (HRESULT hr = VariantCopy(&copy, &value); FAILED(hr)) return hr;
  VariantClear(dst);
  *dst = copy;
  return S_OK;
}

}  // namespace kolvat
