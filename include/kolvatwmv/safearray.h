#pragma once
/// @file
/// SAFEARRAY: a self-describing array with per-dimension bounds. Bounds are
/// kept in natural order: rgsabound[0] describes dimension 1 (the one whose
/// index varies fastest in memory), and index vectors list dimension 1
/// first. A video array of IWMVFile has bounds (0..3, 0..width-1,
/// 0..height-1): byte, pixel, row.
#include "kolvatwmv/export.h"
#include <cstddef>
#include <memory>

#include "kolvatwmv/hresult.h"
#include "kolvatwmv/types.h"

namespace kolvat {

using VARTYPE = std::uint16_t;
enum : VARTYPE {
  VT_EMPTY = 0, VT_NULL = 1, VT_I2 = 2, VT_I4 = 3, VT_R4 = 4, VT_R8 = 5, VT_CY = 6, VT_DATE = 7,
  VT_BSTR = 8, VT_DISPATCH = 9, VT_ERROR = 10, VT_BOOL = 11, VT_VARIANT = 12, VT_UNKNOWN = 13,
  VT_I1 = 16, VT_UI1 = 17, VT_UI2 = 18, VT_UI4 = 19, VT_I8 = 20, VT_UI8 = 21, VT_INT = 22, VT_UINT = 23,
  VT_VOID = 24, VT_HRESULT = 25, VT_PTR = 26, VT_SAFEARRAY = 27,
  VT_ARRAY = 0x2000, VT_BYREF = 0x4000,
};

struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

inline constexpr unsigned kSafeArrayMaxDims = 8;

struct SAFEARRAY {
  std::uint32_t magic;  // tells a descriptor made here from stray memory
  std::uint16_t cDims;
  VARTYPE vt;
  ULONG cbElements;
  ULONG cLocks;
  void* pvData;
  SAFEARRAYBOUND rgsabound[kSafeArrayMaxDims];
  std::size_t cbData;  // bytes allocated at pvData: bounds that claim more make the descriptor invalid
};

// Only scalar element types (VT_I1/UI1/I2/UI2/I4/UI4/R4/R8/I8/UI8/BOOL) are
// supported. Returns null on bad arguments, overflow (of the element count,
// of the data size, or of an upper bound past the LONG range) or exhausted
// memory.
// Element memory is zero-filled.
KOLVAT_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, unsigned cDims, const SAFEARRAYBOUND* bounds);
KOLVAT_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements);
/// Frees an array made by SafeArrayCreate() and its data. Null is fine (S_OK);
/// a locked array gives DISP_E_ARRAYISLOCKED; one already destroyed, or no
/// array at all, gives E_INVALIDARG (destroyed descriptors are kept for reuse,
/// so a second call never reads freed memory).
KOLVAT_API HRESULT SafeArrayDestroy(SAFEARRAY* psa);

// Makes `*out` (a descriptor the caller keeps, e.g. on the stack) describe
// `bytes` bytes at `data` that the caller owns, so a buffer from elsewhere (a
// numpy array) can be handed to members taking arrays without a copy.
// E_INVALIDARG when the arguments are bad or the bounds need more than
// `bytes`. SafeArrayDestroy on it frees neither the descriptor nor the data
// (it only ends the descriptor's life); SafeArrayRedim refuses it with
// DISP_E_ARRAYISLOCKED, since the block cannot move.
KOLVAT_API HRESULT SafeArrayInitOver(SAFEARRAY* out, VARTYPE vt, unsigned cDims, const SAFEARRAYBOUND* bounds, void* data,
                          std::size_t bytes);

// A descriptor made by SafeArrayCreate (or SafeArrayInitOver) and not
// destroyed, whose element type, element size and bounds still describe no
// more than its data block holds (a client that rewrites the bounds of a live
// array gets it refused).
KOLVAT_API bool SafeArrayIsValid(const SAFEARRAY* psa);
KOLVAT_API unsigned SafeArrayGetDim(const SAFEARRAY* psa);        // 0 for null or invalid
KOLVAT_API unsigned SafeArrayGetElemsize(const SAFEARRAY* psa);   // 0 for null or invalid
KOLVAT_API HRESULT SafeArrayGetVartype(const SAFEARRAY* psa, VARTYPE* vt);
// nDim counts from 1. DISP_E_BADINDEX for a dimension the array lacks.
KOLVAT_API HRESULT SafeArrayGetUBound(const SAFEARRAY* psa, unsigned nDim, LONG* upper);
KOLVAT_API HRESULT SafeArrayGetLBound(const SAFEARRAY* psa, unsigned nDim, LONG* lower);
/// Locks the array and gives its data block; SafeArrayUnaccessData() unlocks.
KOLVAT_API HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data);
KOLVAT_API HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
/// Counts one lock more (or fewer): a locked array cannot be destroyed or
/// resized. Unlocking an array that is not locked gives E_UNEXPECTED.
KOLVAT_API HRESULT SafeArrayLock(SAFEARRAY* psa);
KOLVAT_API HRESULT SafeArrayUnlock(SAFEARRAY* psa);
/// The address of one element. `indices` holds one index per dimension,
/// dimension 1 first, each within its bounds (DISP_E_BADINDEX otherwise).
/// The address stays good while the array is neither resized nor destroyed.
KOLVAT_API HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, const LONG* indices, void** element);
/// Copies one element (SafeArrayGetElemsize() bytes) out to `value`, or in
/// from `value`; indices as SafeArrayPtrOfIndex().
KOLVAT_API HRESULT SafeArrayGetElement(const SAFEARRAY* psa, const LONG* indices, void* value);
KOLVAT_API HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* indices, const void* value);
// Changes the bounds of the last dimension (the slowest-varying one); the
// data that remains is kept and new elements are zero. A locked array gives
// DISP_E_ARRAYISLOCKED; bounds too large give E_INVALIDARG and change nothing.
KOLVAT_API HRESULT SafeArrayRedim(SAFEARRAY* psa, const SAFEARRAYBOUND* lastDim);
KOLVAT_API HRESULT SafeArrayCopy(const SAFEARRAY* psa, SAFEARRAY** out);
// Total elements and bytes of the data block (0 for null or invalid).
KOLVAT_API std::size_t SafeArrayElementCount(const SAFEARRAY* psa);
KOLVAT_API std::size_t SafeArrayDataBytes(const SAFEARRAY* psa);

// Owns one array (SafeArrayDestroy on release).
struct SafeArrayDeleter {
  void operator()(SAFEARRAY* psa) const { SafeArrayDestroy(psa); }
};
using SafeArrayPtr = std::unique_ptr<SAFEARRAY, SafeArrayDeleter>;

}  // namespace kolvat
