/*
 * Creates the byte and 16-bit arrays exchanged with clients, and checks the shape of arrays that
 * clients pass in. Both sides agree on zero lower bounds and on a first video dimension of 4, so
 * code that has checked an array can treat its data as one plain block.
 */
#include "mediafile/video_array.h"

namespace kolvat {

SAFEARRAY* CreateVideoArray(LONG width, LONG height) {
  if (width < 0 || height < 0) return nullptr;
  SAFEARRAYBOUND b[3] = {{4, 0}, {static_cast<ULONG>(width), 0}, {static_cast<ULONG>(height), 0}};
  return SafeArrayCreate(VT_UI1, 3, b);
}

SAFEARRAY* CreateEmptyByteArray() { return SafeArrayCreateVector(VT_UI1, 0, 0); }

SAFEARRAY* CreateAudioArray(ULONG samples) { return SafeArrayCreateVector(VT_I2, 0, samples); }

bool CheckVideoArray(const SAFEARRAY* a, LONG* width, LONG* height) {
  if (!SafeArrayIsValid(a) || a->vt != VT_UI1 || a->cDims != 3) return false;
  for (int d = 0; d < 3; ++d)
    if (a->rgsabound[d].lLbound != 0) return false;
  if (a->rgsabound[0].cElements != 4) return false;
  if (a->rgsabound[1].cElements > 0x7FFFFFFF || a->rgsabound[2].cElements > 0x7FFFFFFF) return false;
  // The 64-bit factor keeps the product from wrapping: 40000 by 40000 needs 6.4 billion bytes. The
  // limits checked above keep even the largest product within 64 bits.
  if (SafeArrayDataBytes(a) < 4ull * a->rgsabound[1].cElements * a->rgsabound[2].cElements) return false;
  if (width) *width = static_cast<LONG>(a->rgsabound[1].cElements);
  if (height) *height = static_cast<LONG>(a->rgsabound[2].cElements);
  return true;
}

bool CheckAudioArray(const SAFEARRAY* a, ULONG* elements) {
  if (!SafeArrayIsValid(a) || a->vt != VT_I2 || a->cDims != 1 || a->rgsabound[0].lLbound != 0) return false;
  if (elements) *elements = a->rgsabound[0].cElements;
  return true;
}

}  // namespace kolvat
