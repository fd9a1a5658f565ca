// VariantChangeType: the coercions automation callers rely on when they pass
// a number as a string, a short where a long is expected, and so on.
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "platform/com/variant.h"

namespace kolvat {

namespace {

// A source value reduced to one of four shapes.
struct Value {
  enum Kind { Int, UInt, Real, Text } kind = Int;
  std::int64_t i = 0;     // Int
  std::uint64_t u = 0;    // UInt (only values above the int64 range)
  double d = 0;           // Real
  std::u16string_view text;  // Text
};

bool IsIntegerType(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4:
    case VT_INT: case VT_UINT: case VT_I8: case VT_UI8: return true;
    default: return false;
  }
}

// Range of an integer type, as int64 bounds plus a flag for UI8's top half.
struct Range {
  std::int64_t min;
  std::uint64_t max;
};
Range RangeOf(VARTYPE vt) {
  switch (vt) {
    case VT_I1: return {INT8_MIN, INT8_MAX};
    case VT_UI1: return {0, UINT8_MAX};
    case VT_I2: return {INT16_MIN, INT16_MAX};
    case VT_UI2: return {0, UINT16_MAX};
    case VT_I4: case VT_INT: return {INT32_MIN, INT32_MAX};
    case VT_UI4: case VT_UINT: return {0, UINT32_MAX};
    case VT_I8: return {INT64_MIN, INT64_MAX};
    default: return {0, UINT64_MAX};  // VT_UI8
  }
}

// Reads a scalar of type vt from memory (a by-reference source).
bool ReadScalar(VARTYPE vt, const void* p, VARIANT* out) {
  unsigned size = 0;
  switch (vt) {
    case VT_I1: case VT_UI1: size = 1; break;
    case VT_I2: case VT_UI2: case VT_BOOL: size = 2; break;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: size = 4; break;
    case VT_I8: case VT_UI8: case VT_R8: size = 8; break;
    default: return false;
  }
  out->vt = vt;
  out->llVal = 0;
  std::memcpy(&out->llVal, p, size);
  return true;
}

// Reduces a non-reference source to a Value; false for a type that has no
// value to convert (VT_NULL, interfaces, arrays, ...).
bool Reduce(const VARIANT& v, Value* out) {
  switch (v.vt) {
    case VT_EMPTY: out->kind = Value::Int; out->i = 0; return true;
    case VT_I1: out->i = v.cVal; return true;
    case VT_UI1: out->i = v.bVal; return true;
    case VT_I2: out->i = v.iVal; return true;
    case VT_UI2: out->i = v.uiVal; return true;
    case VT_I4: out->i = v.lVal; return true;
    case VT_INT: out->i = v.intVal; return true;
    case VT_UI4: out->i = v.ulVal; return true;
    case VT_UINT: out->i = v.uintVal; return true;
    case VT_I8: out->i = v.llVal; return true;
    case VT_UI8:
      if (v.ullVal > static_cast<std::uint64_t>(INT64_MAX)) {
        out->kind = Value::UInt;
        out->u = v.ullVal;
      } else {
        out->i = static_cast<std::int64_t>(v.ullVal);
      }
      return true;
    case VT_BOOL: out->i = v.boolVal ? -1 : 0; return true;
    case VT_R4: out->kind = Value::Real; out->d = v.fltVal; return true;
    case VT_R8: out->kind = Value::Real; out->d = v.dblVal; return true;
    case VT_BSTR: out->kind = Value::Text; out->text = BstrView(v.bstrVal); return true;
    default: return false;
  }
}

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
  return s;
}

bool EqualsAsciiNoCase(std::u16string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t c = a[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != static_cast<unsigned char>(b[i])) return false;
  }
  return true;
}

// Parses a decimal number: optional sign, digits, optional fraction and
// exponent. No hex, no "inf"/"nan". DISP_E_OVERFLOW for a magnitude past
// the double range.
HRESULT ParseNumber(std::u16string_view text, Value* out) {
  text = Trim(text);
  if (text.empty() || text.size() > 400) return DISP_E_TYPEMISMATCH;
  std::string s;
  for (char16_t c : text) {
    if (c > 0x7F) return DISP_E_TYPEMISMATCH;
    s.push_back(static_cast<char>(c));
  }
  std::size_t start = (s[0] == '+' || s[0] == '-') ? 1 : 0;
  if (start == s.size() || !(std::isdigit(static_cast<unsigned char>(s[start])) || s[start] == '.'))
    return DISP_E_TYPEMISMATCH;
  if (s[0] == '+') s.erase(0, 1);
  const char* first = s.data();
  const char* last = s.data() + s.size();
  std::int64_t i;
  if (auto r = std::from_chars(first, last, i); r.ec == std::errc() && r.ptr == last) {
    out->kind = Value::Int;
    out->i = i;
    return S_OK;
  }
  std::uint64_t u;
  if (auto r = std::from_chars(first, last, u); r.ec == std::errc() && r.ptr == last) {
    out->kind = Value::UInt;
    out->u = u;
    return S_OK;
  }
  double d = 0;
  auto r = std::from_chars(first, last, d);
  if (r.ptr != last) return DISP_E_TYPEMISMATCH;
  if (r.ec == std::errc::result_out_of_range) {
    // Past the double range: a negative exponent means a value too small to
    // tell from zero, anything else one too large for every type.
    std::size_t e = s.find_first_of("eE");
    if (e == std::string::npos || e + 1 >= s.size() || s[e + 1] != '-') return DISP_E_OVERFLOW;
    d = 0;
  } else if (r.ec != std::errc()) {
    return DISP_E_TYPEMISMATCH;
  }
  out->kind = Value::Real;
  out->d = d;
  return S_OK;
}

HRESULT ToInteger(const Value& v, VARTYPE vt, VARIANT* out) {
  Range range = RangeOf(vt);
  std::int64_t si = 0;
  std::uint64_t ui = 0;
  bool unsignedBig = false;
  switch (v.kind) {
    case Value::Int:
      if (v.i < range.min || (v.i > 0 && static_cast<std::uint64_t>(v.i) > range.max)) return DISP_E_OVERFLOW;
      si = v.i;
      break;
    case Value::UInt:
      if (v.u > range.max) return DISP_E_OVERFLOW;
      ui = v.u;
      unsignedBig = true;
      break;
    case Value::Real: {
      if (std::isnan(v.d)) return DISP_E_OVERFLOW;
      double r = std::nearbyint(v.d);  // the default rounding mode: halves to even
      // (double)max + 1 is exact for the small types and rounds to 2^63 or
      // 2^64 for the large ones, which is the first value out of range.
      if (r < static_cast<double>(range.min) || r >= static_cast<double>(range.max) + 1.0) return DISP_E_OVERFLOW;
      if (r >= 9223372036854775808.0) {
        ui = static_cast<std::uint64_t>(r);
        unsignedBig = true;
      } else {
        si = static_cast<std::int64_t>(r);
      }
      break;
    }
    case Value::Text: return DISP_E_TYPEMISMATCH;
  }
  out->vt = vt;
  out->llVal = 0;
  std::uint64_t bits = unsignedBig ? ui : static_cast<std::uint64_t>(si);
  switch (vt) {
    case VT_I1: out->cVal = static_cast<std::int8_t>(si); break;
    case VT_UI1: out->bVal = static_cast<BYTE>(si); break;
    case VT_I2: out->iVal = static_cast<std::int16_t>(si); break;
    case VT_UI2: out->uiVal = static_cast<std::uint16_t>(si); break;
    case VT_I4: out->lVal = static_cast<LONG>(si); break;
    case VT_INT: out->intVal = static_cast<std::int32_t>(si); break;
    case VT_UI4: out->ulVal = static_cast<ULONG>(si); break;
    case VT_UINT: out->uintVal = static_cast<std::uint32_t>(si); break;
    case VT_I8: out->llVal = si; break;
    default: out->ullVal = bits; break;
  }
  return S_OK;
}

double AsDouble(const Value& v) {
  switch (v.kind) {
    case Value::Int: return static_cast<double>(v.i);
    case Value::UInt: return static_cast<double>(v.u);
    default: return v.d;
  }
}

bool IsZero(const Value& v) {
  switch (v.kind) {
    case Value::Int: return v.i == 0;
    case Value::UInt: return v.u == 0;
    default: return v.d == 0;
  }
}

std::u16string Widen(std::string_view s) { return std::u16string(s.begin(), s.end()); }

std::u16string Format(const Value& v, bool single) {
  char buf[64];
  std::to_chars_result r;
  switch (v.kind) {
    case Value::Int: r = std::to_chars(buf, buf + sizeof buf, v.i); break;
    case Value::UInt: r = std::to_chars(buf, buf + sizeof buf, v.u); break;
    default:
      // Fifteen significant digits (seven for single precision), as
      // automation prints reals.
      if (single) r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(v.d), std::chars_format::general, 7);
      else r = std::to_chars(buf, buf + sizeof buf, v.d, std::chars_format::general, 15);
      break;
  }
  std::string s(buf, r.ptr);
  for (char& c : s)
    if (c == 'e') c = 'E';
  return Widen(s);
}

// The conversion proper, from a reduced value into a fresh variant.
HRESULT Convert(const Value& in, VARTYPE srcVt, VARTYPE vt, VARIANT* out) {
  Value v = in;
  if (v.kind == Value::Text && vt != VT_BSTR) {
    if (vt == VT_BOOL) {
      std::u16string_view t = Trim(v.text);
      if (EqualsAsciiNoCase(t, "true")) { out->vt = VT_BOOL; out->boolVal = VARIANT_TRUE; return S_OK; }
      if (EqualsAsciiNoCase(t, "false")) { out->vt = VT_BOOL; out->boolVal = VARIANT_FALSE; return S_OK; }
    }
    if (HRESULT hr = ParseNumber(v.text, &v); FAILED(hr)) return hr;
  }
  if (IsIntegerType(vt)) return ToInteger(v, vt, out);
  switch (vt) {
    case VT_R8:
      out->vt = VT_R8;
      out->dblVal = AsDouble(v);
      return S_OK;
    case VT_R4: {
      double d = AsDouble(v);
      if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
      out->vt = VT_R4;
      out->fltVal = static_cast<float>(d);
      return S_OK;
    }
    case VT_BOOL:
      out->vt = VT_BOOL;
      out->boolVal = IsZero(v) ? VARIANT_FALSE : VARIANT_TRUE;
      return S_OK;
    case VT_BSTR: {
      std::u16string text;
      if (v.kind == Value::Text) text = v.text;
      else if (srcVt != VT_EMPTY) text = Format(v, srcVt == VT_R4);
      BSTR b = BstrFromUtf16(text);
      if (!b) return E_OUTOFMEMORY;
      out->vt = VT_BSTR;
      out->bstrVal = b;
      return S_OK;
    }
    default: return DISP_E_TYPEMISMATCH;
  }
}

}  // namespace

HRESULT VariantChangeType(VARIANT* dst, const VARIANT* src, VARTYPE vt) {
  if (!dst || !src) return E_INVALIDARG;
  if (vt & VT_BYREF) return DISP_E_BADVARTYPE;

  // A by-reference source is read through its pointer first.
  VARIANT deref;
  const VARIANT* from = src;
  if (src->vt & VT_BYREF) {
    if (!src->byref) return E_INVALIDARG;
    VARTYPE base = static_cast<VARTYPE>(src->vt & ~VT_BYREF);
    if (base == VT_VARIANT) {
      from = src->pvarVal;
      if (from->vt & VT_BYREF) return DISP_E_TYPEMISMATCH;  // one level only
    } else if (base == VT_BSTR) {
      deref.vt = VT_BSTR;
      deref.bstrVal = *src->pbstrVal;  // borrowed; copied below if kept
      from = &deref;
    } else if (base & VT_ARRAY) {
      deref.vt = base;
      deref.parray = *src->pparray;  // borrowed
      from = &deref;
    } else if (ReadScalar(base, src->byref, &deref)) {
      from = &deref;
    } else {
      return DISP_E_TYPEMISMATCH;
    }
  }

  VARIANT result;
  if (from->vt == vt) {
    HRESULT hr = VariantCopy(&result, from);
    if (FAILED(hr)) return hr;
  } else if (vt == VT_EMPTY) {
    // Converting to empty discards the value.
  } else if (vt == VT_UNKNOWN && from->vt == VT_DISPATCH) {
    result.vt = VT_UNKNOWN;
    result.punkVal = from->punkVal;
    if (result.punkVal) result.punkVal->AddRef();
  } else {
    Value v;
    if (!Reduce(*from, &v)) return DISP_E_TYPEMISMATCH;
    HRESULT hr = Convert(v, from->vt, vt, &result);
    if (FAILED(hr)) return hr;
  }
  // Only now may dst (possibly the same variant as src) lose its old value.
  VariantClear(dst);
  *dst = result;
  return S_OK;
}

}  // namespace kolvat
