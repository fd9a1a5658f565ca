#pragma once
// The engine that serves IDispatch from a member table; the automation
// interfaces themselves are public.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <tuple>
#include <utility>

#include "kolvatwmv/dispatch.h"

namespace kolvat {

// ---------------------------------------------------------------------------
// Serving IDispatch from a member table.
//
// A class lists its members once, in a static DispatchTable, and forwards
// its IDispatch methods to the table:
//
//   const DispatchTable& Table() {
//     static const DispatchTable table(IID_IFoo, u"IFoo", u"IFoo Interface", {
//         {u"Open", 1, MemberKind::Method, {VT_BSTR}, VT_EMPTY, u"method Open",
//          CallMember<&IFoo::Open>()},
//         {u"count", 2, MemberKind::PropertyGet, {}, VT_I4, u"property count",
//          CallMemberWithResult<&IFoo::get_count>()},
//     });
//     return table;
//   }
//   HRESULT Foo::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* p,
//                       VARIANT* r, EXCEPINFO* e, unsigned* argErr) {
//     return Table().Invoke(static_cast<IFoo*>(this), id, riid, flags, p, r, e, argErr);
//   }
//
// The object pointer handed to Invoke is the one the invokers receive: a
// CallMember<&IFoo::X> invoker expects exactly an IFoo*.

// Calls one member. `args` holds the in parameters in declaration order,
// each already of its declared type (a parameter declared VT_BYREF|x or an
// array may arrive by reference). `result` arrives with vt = the member's
// return type and a zero value; the invoker writes the value into it.
using DispatchInvoker = std::function<HRESULT(void* object, VARIANT* args, VARIANT* result)>;

struct DispatchMember {
  std::u16string name;
  DISPID dispid;
  MemberKind kind;
  std::vector<VARTYPE> parameterTypes;  // VT_VARIANT takes any argument unchanged
  VARTYPE returnType;                   // VT_EMPTY when the member has no out value
  std::u16string helpString;
  DispatchInvoker invoke;
};

// Rows whose help string names the kind and the member: "method Open",
// "property count".
DispatchMember MethodRow(const char16_t* name, DISPID id, std::vector<VARTYPE> params, VARTYPE result,
                         DispatchInvoker invoke);
DispatchMember GetRow(const char16_t* name, DISPID id, VARTYPE type, DispatchInvoker invoke);
DispatchMember PutRow(const char16_t* name, DISPID id, VARTYPE type, DispatchInvoker invoke);

class DispatchTable {
 public:
  DispatchTable(const IID& iid, std::u16string name, std::u16string helpString,
                std::vector<DispatchMember> members);

  const IID& Iid() const { return iid; }
  const std::u16string& Name() const { return name; }
  const std::u16string& HelpString() const { return helpString; }
  const std::vector<DispatchMember>& Members() const { return members; }

  // Member names compare without regard to ASCII case. names[0] is the
  // member; further names (parameters) are never known. Unknown names get
  // DISPID_UNKNOWN and the call DISP_E_UNKNOWNNAME.
  HRESULT GetIDsOfNames(REFIID riid, const WCHAR* const* names, unsigned count, DISPID* dispids) const;

  // Finds the member for dispid and flags (DISPATCH_METHOD and
  // DISPATCH_PROPERTYGET may be combined), checks and coerces the arguments
  // (given in reverse order) with VariantChangeType and calls it. Errors:
  // DISP_E_MEMBERNOTFOUND (no such member or kind), DISP_E_BADPARAMCOUNT,
  // DISP_E_NONAMEDARGS, DISP_E_TYPEMISMATCH / DISP_E_OVERFLOW with *argErr
  // the index of the argument in rgvarg. A member that fails gives
  // DISP_E_EXCEPTION with excepInfo filled from the thread's error
  // information (which it takes) and scode the member's HRESULT; without an
  // excepInfo the member's HRESULT is returned and the error information
  // stays with the thread.
  HRESULT Invoke(void* object, DISPID dispid, REFIID riid, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* excepInfo, unsigned* argErr) const;

  // IDispatch::GetTypeInfoCount / GetTypeInfo over this table (one type
  // information, index 0). The table must outlive what it hands out, which a
  // static table does.
  HRESULT GetTypeInfoCount(unsigned* count) const;
  HRESULT GetTypeInfo(unsigned index, ITypeInfo** info) const;

 private:
  IID iid;
  std::u16string name;
  std::u16string helpString;
  std::vector<DispatchMember> members;
};

// ITypeInfo describing a table (its members in table order).
HRESULT CreateTableTypeInfo(const DispatchTable* table, ITypeInfo** out);

// Frees the strings of an EXCEPINFO and empties it.
void ClearExcepInfo(EXCEPINFO* info);

namespace dispatch_detail {

template <class T>
struct InArg;
template <> struct InArg<BSTR> { static BSTR Get(VARIANT& v) { return v.vt & VT_BYREF ? *v.pbstrVal : v.bstrVal; } };
template <> struct InArg<LONG> { static LONG Get(VARIANT& v) { return v.lVal; } };
template <> struct InArg<std::int16_t> { static std::int16_t Get(VARIANT& v) { return v.iVal; } };  // also VARIANT_BOOL
template <> struct InArg<BYTE> { static BYTE Get(VARIANT& v) { return v.bVal; } };
template <> struct InArg<float> { static float Get(VARIANT& v) { return v.fltVal; } };
template <> struct InArg<double> { static double Get(VARIANT& v) { return v.dblVal; } };
template <> struct InArg<LONGLONG> { static LONGLONG Get(VARIANT& v) { return v.llVal; } };
template <> struct InArg<BYTE*> { static BYTE* Get(VARIANT& v) { return v.pbVal; } };  // VT_BYREF|VT_UI1
template <> struct InArg<SAFEARRAY*> {
  static SAFEARRAY* Get(VARIANT& v) { return v.vt & VT_BYREF ? *v.pparray : v.parray; }
};
template <> struct InArg<SAFEARRAY**> {
  static SAFEARRAY** Get(VARIANT& v) { return v.vt & VT_BYREF ? v.pparray : &v.parray; }
};
template <> struct InArg<VARIANT*> { static VARIANT* Get(VARIANT& v) { return &v; } };

template <class T>
struct OutArg;
template <> struct OutArg<LONG*> { static LONG* Get(VARIANT& r) { return &r.lVal; } };
template <> struct OutArg<std::int16_t*> { static std::int16_t* Get(VARIANT& r) { return &r.iVal; } };
template <> struct OutArg<BYTE*> { static BYTE* Get(VARIANT& r) { return &r.bVal; } };
template <> struct OutArg<float*> { static float* Get(VARIANT& r) { return &r.fltVal; } };
template <> struct OutArg<double*> { static double* Get(VARIANT& r) { return &r.dblVal; } };
template <> struct OutArg<LONGLONG*> { static LONGLONG* Get(VARIANT& r) { return &r.llVal; } };
template <> struct OutArg<BSTR*> { static BSTR* Get(VARIANT& r) { return &r.bstrVal; } };
template <> struct OutArg<SAFEARRAY**> { static SAFEARRAY** Get(VARIANT& r) { return &r.parray; } };
template <> struct OutArg<VARIANT*> { static VARIANT* Get(VARIANT& r) { return &r; } };

template <auto Method, class M = decltype(Method)>
struct Call;
template <auto Method, class C, class... Args>
struct Call<Method, HRESULT (C::*)(Args...)> {
  // Every parameter is an in parameter.
  static HRESULT In(void* object, VARIANT* args, VARIANT*) {
    return InWith(static_cast<C*>(object), args, std::index_sequence_for<Args...>());
  }
  template <std::size_t... I>
  static HRESULT InWith(C* c, VARIANT* args, std::index_sequence<I...>) {
    return (c->*Method)(InArg<Args>::Get(args[I])...);
  }
  // The last parameter is the out value.
  static HRESULT WithResult(void* object, VARIANT* args, VARIANT* result) {
    static_assert(sizeof...(Args) >= 1, "a member with a result has an out parameter");
    return OutWith(static_cast<C*>(object), args, result, std::make_index_sequence<sizeof...(Args) - 1>());
  }
  template <std::size_t... I>
  static HRESULT OutWith(C* c, VARIANT* args, VARIANT* result, std::index_sequence<I...>) {
    using Tuple = std::tuple<Args...>;
    using Out = std::tuple_element_t<sizeof...(Args) - 1, Tuple>;
    return (c->*Method)(InArg<std::tuple_element_t<I, Tuple>>::Get(args[I])..., OutArg<Out>::Get(*result));
  }
};

}  // namespace dispatch_detail

// An invoker calling C::Method with every parameter an in parameter.
template <auto Method>
DispatchInvoker CallMember() {
  return &dispatch_detail::Call<Method>::In;
}
// An invoker calling C::Method whose last parameter is its out value.
template <auto Method>
DispatchInvoker CallMemberWithResult() {
  return &dispatch_detail::Call<Method>::WithResult;
}

}  // namespace kolvat
