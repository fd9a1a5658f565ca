#pragma once
// A minimal VARIANT for dispatch calls.
#include "kolvatwmv/export.h"
#include "kolvatwmv/bstr.h"
#include "kolvatwmv/safearray.h"
#include "kolvatwmv/unknown.h"

namespace kolvat {

struct IDispatch;

struct VARIANT {
  VARTYPE vt = VT_EMPTY;
  union {
    LONG lVal;
    ULONG ulVal;
    std::int16_t iVal;
    std::uint16_t uiVal;
    std::int8_t cVal;
    BYTE bVal;
    std::int32_t intVal;
    std::uint32_t uintVal;
    float fltVal;
    double dblVal;
    LONGLONG llVal;
    QWORD ullVal;
    VARIANT_BOOL boolVal;
    HRESULT scode;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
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

KOLVAT_API void VariantInit(VARIANT* v);
// Frees what the variant owns (BSTR, interface, array) and empties it.
KOLVAT_API HRESULT VariantClear(VARIANT* v);
KOLVAT_API HRESULT VariantCopy(VARIANT* dst, const VARIANT* src);
// VariantCopy, with a by-reference source copied as the value it refers to
// (a BSTR, an array or an interface is copied or referenced anew; a
// reference to a VARIANT gives a copy of that variant, which must not be a
// reference itself: E_INVALIDARG). dst may be src.
KOLVAT_API HRESULT VariantCopyInd(VARIANT* dst, const VARIANT* src);

// Converts src to type vt into dst (dst may be src). A by-reference source is
// read through its pointer. Supported targets: VT_EMPTY, the integer types
// (I1, UI1, I2, UI2, I4, UI4, INT, UINT, I8, UI8), R4, R8, BOOL and BSTR; any
// other target only from a source of that very type (a copy).
//   - numbers convert with range checks (DISP_E_OVERFLOW); reals round to
//     the nearest integer, halves to even;
//   - BOOL is -1 or 0 as a number; a nonzero number is VARIANT_TRUE;
//   - strings parse as decimal numbers (surrounding blanks allowed) or as
//     "True"/"False" for BOOL; numbers print in decimal (BOOL as "-1"/"0");
//   - VT_EMPTY reads as 0, false or the empty string;
//   - anything else, including VT_NULL, an unparsable string or an interface,
//     gives DISP_E_TYPEMISMATCH.
// On failure dst is left as it was.
KOLVAT_API HRESULT VariantChangeType(VARIANT* dst, const VARIANT* src, VARTYPE vt);

}  // namespace kolvat
