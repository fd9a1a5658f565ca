/*
 * Manages what a VARIANT owns, with vt deciding how the shared union is read. Clearing releases
 * the owned value and then resets the variant through VariantInit; copying clears the target
 * first, then duplicates strings and arrays but shares interfaces by reference count.
 */
#include "platform/com/variant.h"

namespace kolvat {

void VariantInit(VARIANT* v) {
  if (!v) return;
  v->vt = VT_EMPTY;
  v->llVal = 0;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  // A by-reference variant only borrows its pointer, so nothing behind it is freed.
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
  // Clearing dst first would destroy the source of a self-copy.
  if (dst == src) return S_OK;
  VariantClear(dst);
  VARIANT tmp;
  tmp.vt = src->vt;
  tmp.llVal = src->llVal;
  if (!(src->vt & VT_BYREF)) {
    if (src->vt == VT_BSTR && src->bstrVal) {
      tmp.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
      // On failure dst stays empty, as it was already cleared.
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

}  // namespace kolvat
