// The automation helpers a ported client calls: element access by index,
// locks, reallocating a string, copying through a reference, and a stale
// array pointer that must meet a dead descriptor rather than freed memory
// (the memcheck run reads this suite under valgrind).
#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/bstr.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"

namespace kolvat {
namespace {

TEST(AutomationHelpers, ElementsByIndexFollowTheLayoutDimensionOneFastest) {
  // Lower bounds other than 0, as a client's array may have.
  const SAFEARRAYBOUND bounds[3] = {{3, -1}, {2, 5}, {4, 0}};
  SafeArrayPtr a(SafeArrayCreate(VT_I2, 3, bounds));
  ASSERT_TRUE(a);
  for (LONG k = 0; k < 4; ++k)
    for (LONG j = 5; j < 7; ++j)
      for (LONG i = -1; i < 2; ++i) {
        const LONG at[3] = {i, j, k};
        const std::int16_t v = static_cast<std::int16_t>(100 * k + 10 * (j - 5) + (i + 1));
        ASSERT_EQ(SafeArrayPutElement(a.get(), at, &v), S_OK);
      }
  const auto* data = static_cast<const std::int16_t*>(a->pvData);
  for (int n = 0; n < 24; ++n) EXPECT_EQ(data[n], 100 * (n / 6) + 10 * (n / 3 % 2) + n % 3) << n;

  const LONG at[3] = {1, 6, 2};
  std::int16_t got = 0;
  EXPECT_EQ(SafeArrayGetElement(a.get(), at, &got), S_OK);
  EXPECT_EQ(got, 212);
  void* p = nullptr;
  EXPECT_EQ(SafeArrayPtrOfIndex(a.get(), at, &p), S_OK);
  EXPECT_EQ(p, data + 2 * 6 + 1 * 3 + 2);

  const LONG outside[][3] = {{-2, 5, 0}, {2, 5, 0}, {0, 4, 0}, {0, 7, 0}, {0, 5, -1}, {0, 5, 4}};
  for (const auto& o : outside) {
    SCOPED_TRACE(testing::Message() << o[0] << "," << o[1] << "," << o[2]);
    EXPECT_EQ(SafeArrayGetElement(a.get(), o, &got), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayPutElement(a.get(), o, &got), DISP_E_BADINDEX);
    p = &got;
    EXPECT_EQ(SafeArrayPtrOfIndex(a.get(), o, &p), DISP_E_BADINDEX);
    EXPECT_EQ(p, nullptr);
  }
  EXPECT_EQ(SafeArrayGetElement(a.get(), nullptr, &got), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetElement(a.get(), at, nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayPutElement(nullptr, at, &got), E_INVALIDARG);
  EXPECT_EQ(SafeArrayPtrOfIndex(a.get(), at, nullptr), E_INVALIDARG);
}

TEST(AutomationHelpers, LockedArraysStayPut) {
  SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 0, 8);
  ASSERT_EQ(SafeArrayLock(a), S_OK);
  ASSERT_EQ(SafeArrayLock(a), S_OK);
  const SAFEARRAYBOUND bigger{16, 0};
  EXPECT_EQ(SafeArrayRedim(a, &bigger), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnlock(a), S_OK);
  EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnlock(a), S_OK);
  EXPECT_EQ(SafeArrayUnlock(a), E_UNEXPECTED);
  EXPECT_EQ(SafeArrayDestroy(a), S_OK);
  EXPECT_EQ(SafeArrayLock(nullptr), E_INVALIDARG);
}

TEST(AutomationHelpers, AStalePointerMeetsADeadArray) {
  SAFEARRAY* a = SafeArrayCreateVector(VT_I4, 0, 1000);
  ASSERT_EQ(SafeArrayDestroy(a), S_OK);
  // Everything asked of it afterwards refuses it, without touching freed memory.
  EXPECT_EQ(SafeArrayDestroy(a), E_INVALIDARG);
  EXPECT_FALSE(SafeArrayIsValid(a));
  EXPECT_EQ(SafeArrayGetDim(a), 0u);
  void* data = nullptr;
  EXPECT_EQ(SafeArrayAccessData(a, &data), E_INVALIDARG);
  const LONG at[1] = {0};
  LONG v = 0;
  EXPECT_EQ(SafeArrayGetElement(a, at, &v), E_INVALIDARG);
  // New arrays work as ever, whatever descriptor they are given.
  SafeArrayPtr b(SafeArrayCreateVector(VT_I4, 0, 3));
  ASSERT_TRUE(SafeArrayIsValid(b.get()));
  EXPECT_EQ(SafeArrayElementCount(b.get()), 3u);
  EXPECT_EQ(static_cast<const LONG*>(b->pvData)[2], 0);
}

TEST(AutomationHelpers, SysReAllocStringReplacesAndFreesTheOld) {
  BSTR s = SysAllocString(u"first text");
  ASSERT_EQ(SysReAllocString(&s, u"second"), TRUE);
  EXPECT_EQ(BstrView(s), u"second");
  // From a part of itself: the copy is made before the old one goes.
  ASSERT_EQ(SysReAllocString(&s, s + 3), TRUE);
  EXPECT_EQ(BstrView(s), u"ond");
  ASSERT_EQ(SysReAllocString(&s, nullptr), TRUE);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(SysReAllocString(nullptr, u"x"), FALSE);
}

// Owns one VARIANT.
struct Var : VARIANT {
  Var() = default;
  Var(const Var&) = delete;
  ~Var() { VariantClear(this); }
};

TEST(AutomationHelpers, VariantCopyIndCopiesWhatAReferencePointsAt) {
  LONG number = -7;
  double real = 2.5;
  VARIANT_BOOL flag = VARIANT_TRUE;
  Bstr text("referred text");
  BSTR textRef = text.Get();
  SafeArrayPtr array(SafeArrayCreateVector(VT_I2, 0, 4));
  static_cast<std::int16_t*>(array->pvData)[3] = 99;
  SAFEARRAY* arrayRef = array.get();
  Var inner;
  inner.vt = VT_I4;
  inner.lVal = 41;

  auto ref = [](VARTYPE vt, void* p) {
    VARIANT v;
    v.vt = static_cast<VARTYPE>(vt | VT_BYREF);
    v.byref = p;
    return v;
  };
  {
    Var out;
    VARIANT r = ref(VT_I4, &number);
    ASSERT_EQ(VariantCopyInd(&out, &r), S_OK);
    EXPECT_EQ(out.vt, VT_I4);
    EXPECT_EQ(out.lVal, -7);
  }
  {
    Var out;
    VARIANT r = ref(VT_R8, &real);
    ASSERT_EQ(VariantCopyInd(&out, &r), S_OK);
    EXPECT_EQ(out.vt, VT_R8);
    EXPECT_EQ(out.dblVal, 2.5);
  }
  {
    Var out;
    VARIANT r = ref(VT_BOOL, &flag);
    ASSERT_EQ(VariantCopyInd(&out, &r), S_OK);
    EXPECT_EQ(out.vt, VT_BOOL);
    EXPECT_EQ(out.boolVal, VARIANT_TRUE);
  }
  {
    Var out;
    VARIANT r = ref(VT_BSTR, &textRef);
    ASSERT_EQ(VariantCopyInd(&out, &r), S_OK);
    ASSERT_EQ(out.vt, VT_BSTR);
    EXPECT_NE(out.bstrVal, text.Get());  // a copy the variant owns
    EXPECT_EQ(BstrToUtf8(out.bstrVal), "referred text");
  }
  {
    Var out;
    VARIANT r = ref(static_cast<VARTYPE>(VT_ARRAY | VT_I2), &arrayRef);
    ASSERT_EQ(VariantCopyInd(&out, &r), S_OK);
    ASSERT_EQ(out.vt, VT_ARRAY | VT_I2);
    EXPECT_NE(out.parray, array.get());
    EXPECT_EQ(static_cast<const std::int16_t*>(out.parray->pvData)[3], 99);
  }
  {
    Var out;
    VARIANT r = ref(VT_VARIANT, &inner);
    ASSERT_EQ(VariantCopyInd(&out, &r), S_OK);
    EXPECT_EQ(out.vt, VT_I4);
    EXPECT_EQ(out.lVal, 41);
    // Only one level deep.
    VARIANT twice = ref(VT_VARIANT, &r);
    EXPECT_EQ(VariantCopyInd(&out, &twice), E_INVALIDARG);
  }
  {
    // In place: the reference becomes the value.
    VARIANT r = ref(VT_I4, &number);
    ASSERT_EQ(VariantCopyInd(&r, &r), S_OK);
    EXPECT_EQ(r.vt, VT_I4);
    EXPECT_EQ(r.lVal, -7);
    // A value source is copied as VariantCopy copies it.
    Var out;
    ASSERT_EQ(VariantCopyInd(&out, &inner), S_OK);
    EXPECT_EQ(out.lVal, 41);
  }
  VARIANT nowhere = ref(VT_I4, nullptr);
  Var out;
  EXPECT_EQ(VariantCopyInd(&out, &nowhere), E_INVALIDARG);
  EXPECT_EQ(VariantCopyInd(nullptr, &inner), E_INVALIDARG);
}

}  // namespace
}  // namespace kolvat
