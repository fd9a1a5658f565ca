/*
 * Implements arrays of fixed-size numeric elements with up to kSafeArrayMaxDims dimensions. A tag
 * in the descriptor tells owned arrays, arrays over caller memory and destroyed ones apart, and
 * SafeArrayIsValid checks it, with the bounds, before elements are reached. Count does the size
 * arithmetic for creation, validation and resizing, so they share one set of limits. A lock count
 * blocks destroying and resizing while someone holds the data. Descriptors of destroyed owned
 * arrays go to a process-wide list guarded by a mutex and are reused by later creations.
 */
#include "platform/com/safearray.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

namespace kolvat {

namespace {
constexpr std::uint32_t kMagic = 0x53414652;  // "SAFR"
constexpr std::uint32_t kMagicOver = 0x5341464F;  // "SAFO": over memory the caller owns
// Written by SafeArrayDestroy; it matches neither live tag, so later calls reject the descriptor.
constexpr std::uint32_t kDead = 0xDEADA77A;

// Zero means an unsupported type, and creation then fails. Types that own something, such as
// VT_BSTR, fall there, which is why elements can be copied and dropped as plain bytes.
unsigned ElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_R4: case VT_INT: case VT_UINT: case VT_ERROR: return 4;
    case VT_R8: case VT_I8: case VT_UI8: return 8;
    default: return 0;
  }
}

// Largest data block we hand out; beyond it a request is treated as overflow.
constexpr std::size_t kMaxDataBytes = std::size_t{1} << 40;

// Every index of a dimension, lower bound to upper bound, must fit a LONG.
bool BoundFits(const SAFEARRAYBOUND& b) {
  // Computed in 64 bits so the sum cannot wrap. With 2147483648 elements, lower bound 0 gives the
  // upper bound 2147483647 and passes; lower bound 1 is one too far and fails.
  return static_cast<std::int64_t>(b.lLbound) + b.cElements - 1 <= std::numeric_limits<LONG>::max();
}

// Descriptors of destroyed arrays are kept for the next SafeArrayCreate
// rather than freed, so that a second SafeArrayDestroy (or any call) with a
// stale pointer reads a dead descriptor, never freed memory. Their number is
// bounded by the most arrays alive at once.
std::mutex spareLock;
std::vector<SAFEARRAY*>& Spares() {
  // Allocated and never deleted, so an array destroyed during static destruction still finds the
  // list.
  static auto* spares = new std::vector<SAFEARRAY*>;  // lives as long as the process
  return *spares;
}

SAFEARRAY* NewDescriptor() {
  {
    std::lock_guard<std::mutex> hold(spareLock);
    if (!Spares().empty()) {
      SAFEARRAY* psa = Spares().back();
      Spares().pop_back();
      *psa = SAFEARRAY{};
      return psa;
    }
  }
  // Zeroed like a reused descriptor, so both start without locks or a valid tag until
  // SafeArrayCreate fills them in.
  return static_cast<SAFEARRAY*>(std::calloc(1, sizeof(SAFEARRAY)));
}

void KeepDescriptor(SAFEARRAY* psa) {
  std::lock_guard<std::mutex> hold(spareLock);
  try {
    Spares().push_back(psa);
  } catch (const std::bad_alloc&) {
    std::free(psa);  // out of memory: freeing is all that is left
  }
}

// The element at `indices` (one per dimension, dimension 1 first), or null
// when one is outside its bounds.
void* ElementAt(const SAFEARRAY* psa, const LONG* indices) {
  // Dimension 1 varies fastest. Take 3 elements from lower bound 1 and 4 from lower bound 0:
  // indices (2, 3) give 1 * 1 + 3 * 3 = 10, which is byte 20 for VT_I2.
  std::size_t offset = 0, stride = 1;
  for (unsigned d = 0; d < psa->cDims; ++d) {
    const SAFEARRAYBOUND& b = psa->rgsabound[d];
    // Widened first, because an index minus a negative lower bound can exceed a LONG.
    const std::int64_t i = static_cast<std::int64_t>(indices[d]) - b.lLbound;
    if (i < 0 || i >= static_cast<std::int64_t>(b.cElements)) return nullptr;
    offset += static_cast<std::size_t>(i) * stride;
    stride *= b.cElements;
  }
  return static_cast<char*>(psa->pvData) + offset * psa->cbElements;
}

// Computes the data size, or returns false when a bound or the total is too large. elemSize must
// not be zero; callers check that beforehand.
bool Count(unsigned dims, const SAFEARRAYBOUND* b, unsigned elemSize, std::size_t* bytes) {
  std::size_t n = 1;
  for (unsigned i = 0; i < dims; ++i) {
    if (!BoundFits(b[i])) return false;
    // The test for zero avoids dividing by it. An empty dimension makes the total 0, but the
    // bounds of later dimensions are still checked.
    if (b[i].cElements && n > std::numeric_limits<std::size_t>::max() / b[i].cElements) return false;
    n *= b[i].cElements;
  }
  // Dividing the limit avoids overflow in the product below. For 8-byte elements the most allowed
  // is 2^37.
  if (n > kMaxDataBytes / elemSize) return false;
  *bytes = n * elemSize;
  return true;
}
}  // namespace

bool SafeArrayIsValid(const SAFEARRAY* psa) {
  if (!psa || (psa->magic != kMagic && psa->magic != kMagicOver)) return false;
  // Must precede Count, which reads cDims entries of rgsabound.
  if (psa->cDims < 1 || psa->cDims > kSafeArrayMaxDims) return false;
  if (psa->cbElements == 0 || psa->cbElements != ElementSize(psa->vt)) return false;
  std::size_t bytes;
  // Bounds that describe more than the buffer holds are refused, which keeps ElementAt inside it.
  // A smaller size is fine, as SafeArrayInitOver may be given a larger buffer than needed.
  return Count(psa->cDims, psa->rgsabound, psa->cbElements, &bytes) && bytes <= psa->cbData;
}

SAFEARRAY* SafeArrayCreate(VARTYPE vt, unsigned cDims, const SAFEARRAYBOUND* bounds) {
  unsigned size = ElementSize(vt);
  if (!size || cDims < 1 || cDims > kSafeArrayMaxDims || !bounds) return nullptr;
  std::size_t bytes;
  if (!Count(cDims, bounds, size, &bytes)) return nullptr;
  SAFEARRAY* psa = NewDescriptor();
  if (!psa) return nullptr;
  // An empty array still gets one byte, so a null pvData can only mean that the allocation failed.
  psa->pvData = std::calloc(bytes ? bytes : 1, 1);
  if (!psa->pvData) {
    KeepDescriptor(psa);
    return nullptr;
  }
  psa->magic = kMagic;
  psa->cbData = bytes;
  psa->cDims = static_cast<std::uint16_t>(cDims);
  psa->vt = vt;
  psa->cbElements = size;
  for (unsigned i = 0; i < cDims; ++i) psa->rgsabound[i] = bounds[i];
  return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements) {
  SAFEARRAYBOUND b{elements, lowerBound};
  return SafeArrayCreate(vt, 1, &b);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  // Ours even when its bounds were tampered with: free it rather than leak.
  if (psa->magic != kMagic && psa->magic != kMagicOver) return E_INVALIDARG;
  // A locked array is left fully intact; the caller can unlock it and try again.
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  const bool owned = psa->magic == kMagic;
  psa->magic = kDead;
  // For an array made by SafeArrayInitOver only the tag changes: its descriptor and data belong to
  // the caller, and putting either on the spare list or freeing it would be wrong.
  if (owned) {
    std::free(psa->pvData);
    psa->pvData = nullptr;
    KeepDescriptor(psa);
  }
  return S_OK;
}

HRESULT SafeArrayInitOver(SAFEARRAY* out, VARTYPE vt, unsigned cDims, const SAFEARRAYBOUND* bounds, void* data,
                          std::size_t bytes) {
  unsigned size = ElementSize(vt);
  if (!out || !size || cDims < 1 || cDims > kSafeArrayMaxDims || !bounds) return E_INVALIDARG;
  std::size_t needed;
  // Null data is accepted only when the bounds need no bytes.
  if (!Count(cDims, bounds, size, &needed) || needed > bytes || (needed && !data)) return E_INVALIDARG;
  *out = SAFEARRAY{};
  out->magic = kMagicOver;
  // The whole buffer size is recorded, not just the part the bounds use.
  out->cbData = bytes;
  out->cDims = static_cast<std::uint16_t>(cDims);
  out->vt = vt;
  out->cbElements = size;
  out->pvData = data;
  for (unsigned i = 0; i < cDims; ++i) out->rgsabound[i] = bounds[i];
  return S_OK;
}

unsigned SafeArrayGetDim(const SAFEARRAY* psa) { return SafeArrayIsValid(psa) ? psa->cDims : 0; }
unsigned SafeArrayGetElemsize(const SAFEARRAY* psa) { return SafeArrayIsValid(psa) ? psa->cbElements : 0; }

HRESULT SafeArrayGetVartype(const SAFEARRAY* psa, VARTYPE* vt) {
  if (!vt) return E_INVALIDARG;
  if (!SafeArrayIsValid(psa)) return E_INVALIDARG;
  *vt = psa->vt;
  return S_OK;
}

HRESULT SafeArrayGetUBound(const SAFEARRAY* psa, unsigned nDim, LONG* upper) {
  if (!upper || !SafeArrayIsValid(psa)) return E_INVALIDARG;
  // Dimensions are numbered from 1, while rgsabound is indexed from 0.
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  // Lower bound 1 with 4 elements gives 4; lower bound 0 with no elements gives -1.
  const SAFEARRAYBOUND& b = psa->rgsabound[nDim - 1];
  *upper = static_cast<LONG>(static_cast<std::int64_t>(b.lLbound) + b.cElements - 1);
  return S_OK;
}

HRESULT SafeArrayGetLBound(const SAFEARRAY* psa, unsigned nDim, LONG* lower) {
  if (!lower || !SafeArrayIsValid(psa)) return E_INVALIDARG;
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *lower = psa->rgsabound[nDim - 1].lLbound;
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data) {
  if (!data || !SafeArrayIsValid(psa)) return E_INVALIDARG;
  // The lock keeps *data valid, since SafeArrayDestroy and SafeArrayRedim refuse while cLocks is
  // not zero. Pair each successful call with SafeArrayUnaccessData.
  ++psa->cLocks;
  *data = psa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) {
  if (!SafeArrayIsValid(psa)) return E_INVALIDARG;
  // An unmatched call is refused; decrementing would wrap the count and leave the array locked.
  if (psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
  if (!SafeArrayIsValid(psa)) return E_INVALIDARG;
  // One more would wrap the count to zero and make a locked array look free.
  if (psa->cLocks == std::numeric_limits<ULONG>::max()) return E_UNEXPECTED;
  ++psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
  if (!SafeArrayIsValid(psa)) return E_INVALIDARG;
  if (psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, const LONG* indices, void** element) {
  if (!element) return E_INVALIDARG;
  *element = nullptr;
  if (!indices || !SafeArrayIsValid(psa)) return E_INVALIDARG;
  // No lock is taken here, so the pointer is good only until the array is resized or destroyed.
  if (!(*element = ElementAt(psa, indices))) return DISP_E_BADINDEX;
  return S_OK;
}

HRESULT SafeArrayGetElement(const SAFEARRAY* psa, const LONG* indices, void* value) {
  if (!indices || !value || !SafeArrayIsValid(psa)) return E_INVALIDARG;
  const void* element = ElementAt(psa, indices);
  if (!element) return DISP_E_BADINDEX;
  // Copies exactly cbElements bytes, so value must have room for one element of the array's type.
  std::memcpy(value, element, psa->cbElements);
  return S_OK;
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* indices, const void* value) {
  if (!indices || !value || !SafeArrayIsValid(psa)) return E_INVALIDARG;
  void* element = ElementAt(psa, indices);
  if (!element) return DISP_E_BADINDEX;
  // memmove, because value may point into the same array.
  std::memmove(element, value, psa->cbElements);
  return S_OK;
}

HRESULT SafeArrayRedim(SAFEARRAY* psa, const SAFEARRAYBOUND* lastDim) {
  if (!lastDim || !SafeArrayIsValid(psa)) return E_INVALIDARG;
  // Caller-owned memory cannot be passed to realloc, so such arrays are reported as locked too.
  if (psa->cLocks || psa->magic == kMagicOver) return DISP_E_ARRAYISLOCKED;
  SAFEARRAYBOUND bounds[kSafeArrayMaxDims];
  std::memcpy(bounds, psa->rgsabound, sizeof bounds);
  std::size_t oldBytes = SafeArrayDataBytes(psa);
  // The new bound is tried on a copy, so a refused size or a failed realloc leaves the array as it
  // was. Only the last dimension may change: it varies slowest, so existing elements keep their
  // offsets.
  bounds[psa->cDims - 1] = *lastDim;
  std::size_t bytes;
  if (!Count(psa->cDims, bounds, psa->cbElements, &bytes)) return E_INVALIDARG;
  void* data = std::realloc(psa->pvData, bytes ? bytes : 1);
  if (!data) return E_OUTOFMEMORY;
  // Only the growth is cleared. Going from 3 x 4 to 3 x 6 VT_I2 elements takes 24 bytes to 36 and
  // zeroes the last 12.
  if (bytes > oldBytes) std::memset(static_cast<char*>(data) + oldBytes, 0, bytes - oldBytes);
  psa->pvData = data;
  psa->cbData = bytes;
  psa->rgsabound[psa->cDims - 1] = *lastDim;
  return S_OK;
}

HRESULT SafeArrayCopy(const SAFEARRAY* psa, SAFEARRAY** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  // Copying no array succeeds and gives no array.
  if (!psa) return S_OK;
  if (!SafeArrayIsValid(psa)) return E_INVALIDARG;
  SAFEARRAY* copy = SafeArrayCreate(psa->vt, psa->cDims, psa->rgsabound);
  if (!copy) return E_OUTOFMEMORY;
  // The copy owns its data even when the source lies over caller memory. Only the bytes the bounds
  // cover are copied, since the source buffer may be larger than the new one.
  std::memcpy(copy->pvData, psa->pvData, SafeArrayDataBytes(psa));
  *out = copy;
  return S_OK;
}

std::size_t SafeArrayElementCount(const SAFEARRAY* psa) {
  // Zero stands for an invalid array as well as an empty one.
  if (!SafeArrayIsValid(psa)) return 0;
  std::size_t bytes;
  return Count(psa->cDims, psa->rgsabound, psa->cbElements, &bytes) ? bytes / psa->cbElements : 0;
}

std::size_t SafeArrayDataBytes(const SAFEARRAY* psa) {
  // Derived from the bounds, not cbData: 10 VT_I2 elements over a 100-byte buffer give 20.
  return SafeArrayElementCount(psa) * SafeArrayGetElemsize(psa);
}

}  // namespace kolvat
