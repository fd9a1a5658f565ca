/*
 * Checks how VARIANT values are converted, copied and cleared. Small builders make the source
 * values, tables pair each source with a target type and an expected result, and VariantChangeType
 * does the conversion. Var and Str clear what they hold when they go out of scope, so results that
 * own a string or array are freed even when an assertion ends the test early. Number turns a
 * numeric result into a double so one table can cover many types.
 */
#include "platform/com/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kolvat {
namespace {

// Owns one VARIANT.
struct Var : VARIANT {
  Var() = default;
  // Two copies would each clear the same string or array, so copying is ruled out.
  Var(const Var&) = delete;
  ~Var() { VariantClear(this); }
};

// These builders return a bare VARIANT that nobody clears, which works because none of the values
// they make owns memory.
VARIANT I4(LONG v) { VARIANT x; x.vt = VT_I4; x.lVal = v; return x; }
VARIANT I2(std::int16_t v) { VARIANT x; x.vt = VT_I2; x.iVal = v; return x; }
VARIANT UI1(BYTE v) { VARIANT x; x.vt = VT_UI1; x.bVal = v; return x; }
VARIANT R8(double v) { VARIANT x; x.vt = VT_R8; x.dblVal = v; return x; }
VARIANT R4(float v) { VARIANT x; x.vt = VT_R4; x.fltVal = v; return x; }
VARIANT I8(LONGLONG v) { VARIANT x; x.vt = VT_I8; x.llVal = v; return x; }
VARIANT UI8(QWORD v) { VARIANT x; x.vt = VT_UI8; x.ullVal = v; return x; }
// VARIANT_TRUE is -1, not 1, which is why the tables expect -1 from a true value.
VARIANT Bool(bool v) { VARIANT x; x.vt = VT_BOOL; x.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE; return x; }
VARIANT Empty() { return VARIANT(); }
VARIANT Null() { VARIANT x; x.vt = VT_NULL; return x; }

// A BSTR variant that owns its string.
struct Str : Var {
  explicit Str(const char16_t* s) {
    vt = VT_BSTR;
    // A null argument stays a null BSTR instead of becoming an allocated empty string, so the
    // tests can tell the two apart.
    bstrVal = s ? SysAllocString(s) : nullptr;
  }
};

// The result as a number (for numeric targets) or text.
double Number(const VARIANT& v) {
  switch (v.vt) {
    case VT_I1: return v.cVal;
    case VT_UI1: return v.bVal;
    case VT_I2: return v.iVal;
    case VT_UI2: return v.uiVal;
    case VT_I4: return v.lVal;
    case VT_UI4: return v.ulVal;
    case VT_I8: return static_cast<double>(v.llVal);
    case VT_UI8: return static_cast<double>(v.ullVal);
    case VT_R4: return v.fltVal;
    case VT_R8: return v.dblVal;
    case VT_BOOL: return v.boolVal;
    default: return std::nan("");
  }
}

TEST(VariantChangeType, NumbersBetweenTypes) {
  struct Case {
    const char* what;
    VARIANT src;
    VARTYPE to;
    HRESULT hr;
    double want;
  };
  // The range check applies to the rounded value: 32767.5 is a tie that goes to the even 32768,
  // one past the top of VT_I2, so it overflows. 9223372036854775808.0 is 2^63 and just misses
  // VT_I8, while 1e19 is still below 2^64 and fits VT_UI8. True becomes -1 and therefore can't go
  // into the unsigned VT_UI1.
  const Case cases[] = {
      {"I2 to I4", I2(-7), VT_I4, S_OK, -7},
      {"I4 to I2 in range", I4(32767), VT_I2, S_OK, 32767},
      {"I4 to I2 overflow", I4(32768), VT_I2, DISP_E_OVERFLOW, 0},
      {"I4 to I2 underflow", I4(-32769), VT_I2, DISP_E_OVERFLOW, 0},
      {"I4 to UI1", I4(255), VT_UI1, S_OK, 255},
      {"negative to UI1", I4(-1), VT_UI1, DISP_E_OVERFLOW, 0},
      {"UI1 to I2", UI1(200), VT_I2, S_OK, 200},
      {"R8 rounds half to even (2.5)", R8(2.5), VT_I4, S_OK, 2},
      {"R8 rounds half to even (3.5)", R8(3.5), VT_I4, S_OK, 4},
      {"R8 rounds half to even (-2.5)", R8(-2.5), VT_I4, S_OK, -2},
      {"R8 rounds to nearest", R8(2.6), VT_I2, S_OK, 3},
      {"R8 to I4 overflow", R8(2147483648.0), VT_I4, DISP_E_OVERFLOW, 0},
      {"R8 to I4 edge", R8(-2147483648.0), VT_I4, S_OK, -2147483648.0},
      {"R8 rounding into overflow", R8(32767.5), VT_I2, DISP_E_OVERFLOW, 0},
      {"NaN to I4", R8(std::nan("")), VT_I4, DISP_E_OVERFLOW, 0},
      {"R8 to I8 at 2^63", R8(9223372036854775808.0), VT_I8, DISP_E_OVERFLOW, 0},
      {"R8 to UI8 above 2^63", R8(1e19), VT_UI8, S_OK, 1e19},
      {"I8 to I4 overflow", I8(1LL << 40), VT_I4, DISP_E_OVERFLOW, 0},
      {"I8 to R8", I8(1LL << 40), VT_R8, S_OK, 1099511627776.0},
      {"UI8 top to I8", UI8(~0ULL), VT_I8, DISP_E_OVERFLOW, 0},
      {"R8 to R4 overflow", R8(1e300), VT_R4, DISP_E_OVERFLOW, 0},
      {"R4 to R8", R4(0.5f), VT_R8, S_OK, 0.5},
      {"BOOL true is -1", Bool(true), VT_I4, S_OK, -1},
      {"BOOL true to UI1", Bool(true), VT_UI1, DISP_E_OVERFLOW, 0},
      {"nonzero to BOOL", I4(5), VT_BOOL, S_OK, VARIANT_TRUE},
      {"zero R8 to BOOL", R8(0.0), VT_BOOL, S_OK, VARIANT_FALSE},
      {"EMPTY to I4", Empty(), VT_I4, S_OK, 0},
      {"EMPTY to BOOL", Empty(), VT_BOOL, S_OK, VARIANT_FALSE},
      {"NULL to I4", Null(), VT_I4, DISP_E_TYPEMISMATCH, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The destination starts as a VT_I2 of 99, so a failing conversion that touched it would be
    // noticed.
    Var out;
    out.vt = VT_I2;
    out.iVal = 99;
    EXPECT_EQ(VariantChangeType(&out, &c.src, c.to), c.hr);
    if (c.hr == S_OK) {
      EXPECT_EQ(out.vt, c.to);
      EXPECT_EQ(Number(out), c.want);
    } else {
      EXPECT_EQ(out.vt, VT_I2) << "a failure leaves the destination alone";
      EXPECT_EQ(out.iVal, 99);
    }
  }
}

TEST(VariantChangeType, StringsToNumbers) {
  struct Case {
    const char16_t* text;
    VARTYPE to;
    HRESULT hr;
    double want;
  };
  // Text is read as a number and then follows the same rounding and range rules, so "2.5" gives 2.
  // Well-formed text that is too large is an overflow, while malformed text is a type mismatch;
  // 1e-400 is too small for a double and quietly becomes 0. The largest VT_UI8 can't be parsed by
  // way of a double, which would round it up to 2^64 and out of range. The words True and false
  // count only when the target is VT_BOOL.
  const Case cases[] = {
      {u"42", VT_I4, S_OK, 42},
      {u"  -17 ", VT_I2, S_OK, -17},
      {u"+8", VT_UI1, S_OK, 8},
      {u"2.5", VT_I4, S_OK, 2},
      {u"1e3", VT_I4, S_OK, 1000},
      {u"0.25", VT_R8, S_OK, 0.25},
      {u".5", VT_R8, S_OK, 0.5},
      {u"18446744073709551615", VT_UI8, S_OK, 18446744073709551615.0},
      {u"99999999999999999999", VT_I8, DISP_E_OVERFLOW, 0},
      {u"1e400", VT_R8, DISP_E_OVERFLOW, 0},
      {u"1e-400", VT_R8, S_OK, 0},
      {u"40000", VT_I2, DISP_E_OVERFLOW, 0},
      {u"-1", VT_UI4, DISP_E_OVERFLOW, 0},
      {u"", VT_I4, DISP_E_TYPEMISMATCH, 0},
      {u"   ", VT_I4, DISP_E_TYPEMISMATCH, 0},
      {u"12abc", VT_I4, DISP_E_TYPEMISMATCH, 0},
      {u"abc", VT_R8, DISP_E_TYPEMISMATCH, 0},
      {u"inf", VT_R8, DISP_E_TYPEMISMATCH, 0},
      {u"nan", VT_R8, DISP_E_TYPEMISMATCH, 0},
      {u"0x10", VT_I4, DISP_E_TYPEMISMATCH, 0},
      {u"--1", VT_I4, DISP_E_TYPEMISMATCH, 0},
      {u"\uFF11", VT_I4, DISP_E_TYPEMISMATCH, 0},  // a full-width digit
      {u"True", VT_BOOL, S_OK, VARIANT_TRUE},
      {u" false ", VT_BOOL, S_OK, VARIANT_FALSE},
      {u"0", VT_BOOL, S_OK, VARIANT_FALSE},
      {u"-3", VT_BOOL, S_OK, VARIANT_TRUE},
      {u"yes", VT_BOOL, DISP_E_TYPEMISMATCH, 0},
      {u"True", VT_I4, DISP_E_TYPEMISMATCH, 0},
  };
  for (const Case& c : cases) {
    // PrintToString puts quotes around the text, which keeps the empty and all-space cases visible
    // in a failure message.
    SCOPED_TRACE(::testing::PrintToString(Utf16ToUtf8(c.text)));
    Str src(c.text);
    Var out;
    EXPECT_EQ(VariantChangeType(&out, &src, c.to), c.hr);
    if (c.hr == S_OK) {
      EXPECT_EQ(out.vt, c.to);
      EXPECT_EQ(Number(out), c.want);
    }
  }
  // A null BSTR is the empty string.
  Str null(nullptr);
  Var out;
  EXPECT_EQ(VariantChangeType(&out, &null, VT_I4), DISP_E_TYPEMISMATCH);
}

TEST(VariantChangeType, NumbersToStrings) {
  struct Case {
    VARIANT src;
    const char16_t* want;
  };
  // Doubles are written with at most 15 significant digits, which cuts pi to 3.14159265358979. A
  // float needs fewer: 0.1f widened to double and written with 15 digits would read
  // 0.100000001490116. Booleans come out as their number, -1 or 0, not as words.
  const Case cases[] = {
      {I4(-123), u"-123"},
      {UI1(255), u"255"},
      {I8(-9223372036854775807LL - 1), u"-9223372036854775808"},
      {UI8(18446744073709551615ULL), u"18446744073709551615"},
      {R8(0.1), u"0.1"},
      {R8(2.5), u"2.5"},
      {R8(1e20), u"1E+20"},
      {R8(3.14159265358979323846), u"3.14159265358979"},
      {R4(0.1f), u"0.1"},
      {Bool(true), u"-1"},
      {Bool(false), u"0"},
      {Empty(), u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.want));
    Var out;
    ASSERT_EQ(VariantChangeType(&out, &c.src, VT_BSTR), S_OK);
    ASSERT_EQ(out.vt, VT_BSTR);
    // The VT_EMPTY row must also give an allocated string, of length 0, not a null pointer.
    ASSERT_NE(out.bstrVal, nullptr);
    EXPECT_EQ(BstrView(out.bstrVal), c.want);
  }
  // Numbers survive the trip through text.
  Var text, back;
  // 3.25 is exact in binary and short in decimal, so the round trip can be compared for equality.
  VARIANT pi = R8(3.25);
  ASSERT_EQ(VariantChangeType(&text, &pi, VT_BSTR), S_OK);
  ASSERT_EQ(VariantChangeType(&back, &text, VT_R8), S_OK);
  EXPECT_EQ(back.dblVal, 3.25);
}

TEST(VariantChangeType, InPlaceReferencesAndSameType) {
  // In place: the string is freed only after the number is made.
  Str v(u"123");
  ASSERT_EQ(VariantChangeType(&v, &v, VT_I4), S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 123);
  ASSERT_EQ(VariantChangeType(&v, &v, VT_BSTR), S_OK);
  EXPECT_EQ(BstrView(v.bstrVal), u"123");
  // A failing in-place change keeps the value.
  Str bad(u"x");
  EXPECT_EQ(VariantChangeType(&bad, &bad, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(BstrView(bad.bstrVal), u"x");

  // By-reference sources are read through their pointer.
  std::int16_t shortValue = -5;
  VARIANT ref;
  ref.vt = VT_BYREF | VT_I2;
  ref.piVal = &shortValue;
  // One destination serves the calls below, so each success also has to release the previous
  // result, such as the string that gives way to 1.5f.
  Var out;
  ASSERT_EQ(VariantChangeType(&out, &ref, VT_I4), S_OK);
  EXPECT_EQ(out.lVal, -5);
  BSTR s = SysAllocString(u"7");
  ref.vt = VT_BYREF | VT_BSTR;
  ref.pbstrVal = &s;
  ASSERT_EQ(VariantChangeType(&out, &ref, VT_BSTR), S_OK);
  EXPECT_NE(out.bstrVal, s) << "a copy, the caller keeps its string";
  EXPECT_EQ(BstrView(out.bstrVal), u"7");
  // ref only points at s, so the string is freed by hand here; out has its own copy.
  SysFreeString(s);
  // A reference to a whole VARIANT is followed to the inner value, which is then converted like a
  // direct source.
  VARIANT inner = R8(1.5);
  ref.vt = VT_BYREF | VT_VARIANT;
  ref.pvarVal = &inner;
  ASSERT_EQ(VariantChangeType(&out, &ref, VT_R4), S_OK);
  EXPECT_EQ(out.fltVal, 1.5f);
  ref.vt = VT_BYREF | VT_I4;
  ref.byref = nullptr;
  EXPECT_EQ(VariantChangeType(&out, &ref, VT_I4), E_INVALIDARG);
  // By-reference types are accepted as sources only, never as the target.
  EXPECT_EQ(VariantChangeType(&out, &inner, VT_BYREF | VT_I4), DISP_E_BADVARTYPE);

  // Arrays copy to their own type and to nothing else.
  VARIANT arr;
  arr.vt = VT_ARRAY | VT_I2;
  arr.parray = SafeArrayCreateVector(VT_I2, 0, 3);
  static_cast<std::int16_t*>(arr.parray->pvData)[1] = 9;
  ASSERT_EQ(VariantChangeType(&out, &arr, VT_ARRAY | VT_I2), S_OK);
  // The arrays must be separate, because arr and out each free their own.
  EXPECT_NE(out.parray, arr.parray);
  EXPECT_EQ(static_cast<std::int16_t*>(out.parray->pvData)[1], 9);
  Var other;
  EXPECT_EQ(VariantChangeType(&other, &arr, VT_ARRAY | VT_UI1), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(VariantChangeType(&other, &arr, VT_I4), DISP_E_TYPEMISMATCH);
  // VT_EMPTY is the one other target an array accepts, as it carries no value.
  ASSERT_EQ(VariantChangeType(&other, &arr, VT_EMPTY), S_OK);
  EXPECT_EQ(other.vt, VT_EMPTY);
  VariantClear(&arr);

  EXPECT_EQ(VariantChangeType(nullptr, &inner, VT_I4), E_INVALIDARG);
  EXPECT_EQ(VariantChangeType(&out, nullptr, VT_I4), E_INVALIDARG);
}

TEST(Variant, CopyAndClearOwnWhatTheyHold) {
  Str s(u"text");
  Var copy;
  ASSERT_EQ(VariantCopy(&copy, &s), S_OK);
  // Both variants free their string on destruction, so sharing one pointer would free it twice.
  EXPECT_NE(copy.bstrVal, s.bstrVal);
  EXPECT_EQ(BstrView(copy.bstrVal), u"text");
  // Copying onto itself must not clear the destination first, since that would free the text about
  // to be copied.
  ASSERT_EQ(VariantCopy(&copy, &copy), S_OK);
  EXPECT_EQ(BstrView(copy.bstrVal), u"text");
  VariantClear(&copy);
  // The VT_EMPTY tag means the destructor's second VariantClear finds nothing left to free.
  EXPECT_EQ(copy.vt, VT_EMPTY);
  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

}  // namespace
}  // namespace kolvat
