/*
 * Takes owned safe arrays through their whole life: creation, shape queries, locking, resizing,
 * copying and destruction, with bad input refused at each stage. Arrays mostly sit in the owning
 * pointer Array, while a raw result of SafeArrayCopy is either destroyed by hand or wrapped.
 * Elements are reached through SafeArrayAccessData, which locks the array until
 * SafeArrayUnaccessData, or directly through pvData, which takes no lock. A locked array can be
 * neither resized nor destroyed, so the order of those calls matters.
 */
#include "platform/com/safearray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace kolvat {
namespace {

using Array = SafeArrayPtr;

// No test expects 12345, so a call that leaves v unwritten also fails the caller's comparison.
// Upper works the same way.
LONG Lower(const SAFEARRAY* psa, unsigned dim) {
  LONG v = 12345;
  EXPECT_EQ(SafeArrayGetLBound(psa, dim, &v), S_OK);
  return v;
}
LONG Upper(const SAFEARRAY* psa, unsigned dim) {
  LONG v = 12345;
  EXPECT_EQ(SafeArrayGetUBound(psa, dim, &v), S_OK);
  return v;
}

// The shape of a video array: 4 bytes by width by height, dimension 1 fastest.
TEST(SafeArray, VideoShapedByteArray) {
  const ULONG w = 5, h = 3;
  SAFEARRAYBOUND b[3] = {{4, 0}, {w, 0}, {h, 0}};
  Array a(SafeArrayCreate(VT_UI1, 3, b));
  ASSERT_TRUE(a);
  EXPECT_EQ(SafeArrayGetDim(a.get()), 3u);
  EXPECT_EQ(SafeArrayGetElemsize(a.get()), 1u);
  VARTYPE vt = 0;
  EXPECT_EQ(SafeArrayGetVartype(a.get(), &vt), S_OK);
  EXPECT_EQ(vt, VT_UI1);
  EXPECT_EQ(Upper(a.get(), 1), 3);
  EXPECT_EQ(Upper(a.get(), 2), LONG(w - 1));
  EXPECT_EQ(Upper(a.get(), 3), LONG(h - 1));
  EXPECT_EQ(Lower(a.get(), 3), 0);
  LONG dummy;
  // Valid dimensions are 1 to 3, so 0 and 4 lie just outside on either side.
  EXPECT_EQ(SafeArrayGetUBound(a.get(), 0, &dummy), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetUBound(a.get(), 4, &dummy), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayElementCount(a.get()), 4u * w * h);
  EXPECT_EQ(SafeArrayDataBytes(a.get()), 4u * w * h);

  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(a.get(), &data), S_OK);
  auto* bytes = static_cast<BYTE*>(data);
  for (std::size_t i = 0; i < 4 * w * h; ++i) EXPECT_EQ(bytes[i], 0) << "zero-filled";
  bytes[4 * w * h - 1] = 7;  // the last pixel's fourth byte is inside the block
  // The refused destroy must leave the array intact, because the unlock below and the owning
  // pointer still use it.
  EXPECT_EQ(SafeArrayDestroy(a.get()), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnaccessData(a.get()), S_OK);
  EXPECT_EQ(SafeArrayUnaccessData(a.get()), E_UNEXPECTED) << "not locked any more";
}

TEST(SafeArray, ShortVectorWithLowerBound) {
  // Six elements from -2 give the upper bound -2 + 6 - 1 = 3, and at 2 bytes each they take 12
  // bytes.
  Array a(SafeArrayCreateVector(VT_I2, -2, 6));
  ASSERT_TRUE(a);
  EXPECT_EQ(SafeArrayGetDim(a.get()), 1u);
  EXPECT_EQ(SafeArrayGetElemsize(a.get()), 2u);
  EXPECT_EQ(Lower(a.get(), 1), -2);
  EXPECT_EQ(Upper(a.get(), 1), 3);
  EXPECT_EQ(SafeArrayDataBytes(a.get()), 12u);
}

TEST(SafeArray, EmptyVector) {
  Array a(SafeArrayCreateVector(VT_I2, 0, 0));
  ASSERT_TRUE(a);
  EXPECT_EQ(Lower(a.get(), 1), 0);
  // With no elements the upper bound is 0 + 0 - 1, one below the lower bound.
  EXPECT_EQ(Upper(a.get(), 1), -1);
  EXPECT_EQ(SafeArrayElementCount(a.get()), 0u);
  void* data = nullptr;
  EXPECT_EQ(SafeArrayAccessData(a.get(), &data), S_OK);
  // Even an empty array hands out a non-null pointer, so null can't be used to detect emptiness.
  EXPECT_NE(data, nullptr);
  SafeArrayUnaccessData(a.get());
  SAFEARRAY* copy = nullptr;
  EXPECT_EQ(SafeArrayCopy(a.get(), &copy), S_OK);
  EXPECT_EQ(Upper(copy, 1), -1);
  SafeArrayDestroy(copy);
}

TEST(SafeArray, RedimKeepsDataAndZeroesGrowth) {
  Array a(SafeArrayCreateVector(VT_I2, 0, 8));
  ASSERT_TRUE(a);
  auto* v = static_cast<std::int16_t*>(a->pvData);
  for (int i = 0; i < 8; ++i) v[i] = static_cast<std::int16_t>(100 + i);

  SAFEARRAYBOUND shrink{3, 0};
  ASSERT_EQ(SafeArrayRedim(a.get(), &shrink), S_OK);
  EXPECT_EQ(Upper(a.get(), 1), 2);
  EXPECT_EQ(SafeArrayDataBytes(a.get()), 6u);
  // A resize may move the block, so pvData is read again after each one.
  v = static_cast<std::int16_t*>(a->pvData);
  EXPECT_EQ(v[0], 100);
  EXPECT_EQ(v[2], 102);

  // The index range becomes 1 to 5 but the data keeps its position: v[2] is still 102, although
  // its index is now 3. Positions 3 and 4 held 103 and 104 before the shrink and must come back as
  // zero, not as old contents.
  SAFEARRAYBOUND grow{5, 1};
  ASSERT_EQ(SafeArrayRedim(a.get(), &grow), S_OK);
  EXPECT_EQ(Lower(a.get(), 1), 1);
  EXPECT_EQ(Upper(a.get(), 1), 5);
  v = static_cast<std::int16_t*>(a->pvData);
  EXPECT_EQ(v[2], 102);
  EXPECT_EQ(v[3], 0);
  EXPECT_EQ(v[4], 0);

  // The last dimension of a 3-dimensional array is the one that changes.
  SAFEARRAYBOUND b[3] = {{4, 0}, {2, 0}, {3, 0}};
  Array video(SafeArrayCreate(VT_UI1, 3, b));
  // Going from three rows to one leaves 4 x 2 x 1 = 8 bytes; the first two dimensions keep their
  // bounds.
  SAFEARRAYBOUND fewerRows{1, 0};
  ASSERT_EQ(SafeArrayRedim(video.get(), &fewerRows), S_OK);
  EXPECT_EQ(Upper(video.get(), 2), 1);
  EXPECT_EQ(Upper(video.get(), 3), 0);
  EXPECT_EQ(SafeArrayDataBytes(video.get()), 8u);

  // A locked array and impossible bounds are refused and change nothing.
  void* data;
  SafeArrayAccessData(a.get(), &data);
  EXPECT_EQ(SafeArrayRedim(a.get(), &shrink), DISP_E_ARRAYISLOCKED);
  SafeArrayUnaccessData(a.get());
  // Lower bound plus count goes far past LONG, so the array must keep its 1 to 5 range.
  SAFEARRAYBOUND huge{0xFFFFFFFFu, 0x7FFFFFFF};
  EXPECT_EQ(SafeArrayRedim(a.get(), &huge), E_INVALIDARG);
  EXPECT_EQ(Upper(a.get(), 1), 5);
}

TEST(SafeArray, BadArgumentsAndDescriptorsAreRefused) {
  SAFEARRAYBOUND one{1, 0};
  EXPECT_EQ(SafeArrayCreate(VT_BSTR, 1, &one), nullptr) << "only scalar elements";
  EXPECT_EQ(SafeArrayCreate(VT_UI1, 0, &one), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_UI1, kSafeArrayMaxDims + 1, &one), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_UI1, 1, nullptr), nullptr);

  // Looks plausible, with one dimension and one-byte elements, but no SafeArray call made it. The
  // functions below must turn it down as they do null, without following its null data pointer.
  SAFEARRAY stray;
  std::memset(&stray, 0, sizeof stray);
  stray.cDims = 1;
  stray.cbElements = 1;
  LONG v;
  void* data;
  VARTYPE vt;
  SAFEARRAYBOUND b{2, 0};
  for (SAFEARRAY* psa : {static_cast<SAFEARRAY*>(nullptr), &stray}) {
    SCOPED_TRACE(psa ? "stray descriptor" : "null");
    EXPECT_FALSE(SafeArrayIsValid(psa));
    EXPECT_EQ(SafeArrayGetDim(psa), 0u);
    EXPECT_EQ(SafeArrayGetElemsize(psa), 0u);
    EXPECT_EQ(SafeArrayGetUBound(psa, 1, &v), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetLBound(psa, 1, &v), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetVartype(psa, &vt), E_INVALIDARG);
    EXPECT_EQ(SafeArrayAccessData(psa, &data), E_INVALIDARG);
    EXPECT_EQ(SafeArrayUnaccessData(psa), E_INVALIDARG);
    EXPECT_EQ(SafeArrayRedim(psa, &b), E_INVALIDARG);
    EXPECT_EQ(SafeArrayDataBytes(psa), 0u);
  }
  EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
  EXPECT_EQ(SafeArrayDestroy(&stray), E_INVALIDARG);
  // Starts non-null so the check below proves that copying null writes null to out. Null counts as
  // "no array" for copy and destroy, while the stray descriptor is an error for both.
  SAFEARRAY* out = &stray;
  EXPECT_EQ(SafeArrayCopy(nullptr, &out), S_OK);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(SafeArrayCopy(&stray, &out), E_INVALIDARG);

  Array a(SafeArrayCreateVector(VT_UI1, 0, 1));
  EXPECT_EQ(SafeArrayGetUBound(a.get(), 1, nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayAccessData(a.get(), nullptr), E_INVALIDARG);
}

TEST(SafeArray, HugeBoundsAreRefused) {
  struct Case {
    const char* what;
    VARTYPE vt;
    std::vector<SAFEARRAYBOUND> bounds;
  };
  // The rows fail for different reasons. 2^16 x 2^16 x 2^12 elements of 8 bytes make 2^47 bytes,
  // which size_t can count on a 64-bit build but the limit forbids. 4 x 2^31 x 2^31 is exactly
  // 2^64, which would wrap to 0 there. Two elements from 0x7FFFFFFF end at 2^31, one past the
  // largest LONG.
  const Case cases[] = {
      {"element count overflows size_t", VT_UI1, {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}}},
      {"bytes past the limit", VT_R8, {{0x10000u, 0}, {0x10000u, 0}, {0x1000u, 0}}},
      {"4 x 2^31 x 2^31 video", VT_UI1, {{4, 0}, {0x80000000u, 0}, {0x80000000u, 0}}},
      {"upper bound past LONG", VT_UI1, {{2, 0x7FFFFFFF}}},
      {"upper bound of a long vector past LONG", VT_I2, {{0x80000001u, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SAFEARRAY* psa = SafeArrayCreate(c.vt, static_cast<unsigned>(c.bounds.size()), c.bounds.data());
    EXPECT_EQ(psa, nullptr);
    // Null when the case passes, which destroy accepts; otherwise this frees the array that should
    // not exist.
    SafeArrayDestroy(psa);
  }
  // A one-element array at the highest index still fits.
  SAFEARRAYBOUND edge{1, 0x7FFFFFFF};
  Array ok(SafeArrayCreate(VT_UI1, 1, &edge));
  ASSERT_TRUE(ok);
  // 0x7FFFFFFF + 1 - 1 fits in LONG, though lower bound plus count on its own does not.
  EXPECT_EQ(Upper(ok.get(), 1), 0x7FFFFFFF);
}

TEST(SafeArray, CopyIsDeep) {
  // 3 x 2 elements make index 5 the last one. The second dimension runs from 1 to 2, and the copy
  // has to keep that lower bound.
  SAFEARRAYBOUND b[2] = {{3, 0}, {2, 1}};
  Array a(SafeArrayCreate(VT_I4, 2, b));
  static_cast<LONG*>(a->pvData)[5] = 42;
  SAFEARRAY* raw = nullptr;
  ASSERT_EQ(SafeArrayCopy(a.get(), &raw), S_OK);
  Array copy(raw);
  EXPECT_NE(copy->pvData, a->pvData);
  EXPECT_EQ(static_cast<LONG*>(copy->pvData)[5], 42);
  EXPECT_EQ(Lower(copy.get(), 2), 1);
  EXPECT_EQ(Upper(copy.get(), 2), 2);
}

}  // namespace
}  // namespace kolvat
