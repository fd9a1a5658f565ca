#pragma once
// A minimal VARIANT for dispatch calls.
#include "platform/com/bstr.h"
#include "platform/com/safearray.h"
#include "platform/com/unknown.h"

namespace kolvat {

struct VARIANT {
  VARTYPE vt = VT_EMPTY;
  union {
    LONG lVal;
    std::int16_t iVal;
    BYTE bVal;
    float fltVal;
    double dblVal;
    LONGLONG llVal;
    VARIANT_BOOL boolVal;
    HRESULT scode;
    BSTR bstrVal;
    IUnknown* punkVal;
    SAFEARRAY* parray;
    LONG* plVal;
    std::int16_t* piVal;
    BYTE* pbVal;
    double* pdblVal;
    VARIANT_BOOL* pboolVal;
    BSTR* pbstrVal;
    SAFEARRAY** pparray;
    VARIANT* pvarVal;
    void* byref;
  };
  VARIANT() : llVal(0) {}
};

void VariantInit(VARIANT* v);
// Frees what the variant owns (BSTR, interface, array) and empties it.
HRESULT VariantClear(VARIANT* v);
HRESULT VariantCopy(VARIANT* dst, const VARIANT* src);

}  // namespace kolvat
