/*
 * Declares the constants, argument records and abstract interfaces through which a client calls an
 * object by name, lists its members and subscribes to its events. For a call, GetIDsOfNames turns
 * names into DISPIDs, and Invoke takes one with a DISPATCH_ flag and a DISPPARAMS, answering
 * through a VARIANT or an EXCEPINFO. For listing, IDispatch hands out an ITypeInfo, which fills
 * one MemberDescription per index. For events, a container finds the connection point for an
 * interface id; the cookie from Advise is later given to Unadvise.
 */
#pragma once
// Automation interfaces: IDispatch and the small type-information face a
// client needs to list members, plus class factories and connection points.
#include <string>
#include <vector>

#include "kolvatwmv/variant.h"

namespace kolvat {

using DISPID = LONG;
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
// Marks the new value in a property put, where it travels as a named argument.
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr IID IID_NULL{};

// The flags are separate bits and can be combined: method or property get is 0x3.
inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

struct DISPPARAMS {
  // For f(a, b, c), rgvarg[0] is c and rgvarg[2] is a: argument i of n sits at n - 1 - i.
  VARIANT* rgvarg = nullptr;           // arguments in reverse order, as automation passes them
  DISPID* rgdispidNamedArgs = nullptr;
  unsigned cArgs = 0;
  unsigned cNamedArgs = 0;
};

// The strings are plain BSTRs and the struct has no destructor, so whoever receives a filled one
// must release them with SysFreeString.
struct EXCEPINFO {
  WORD wCode = 0;
  WORD wReserved = 0;
  BSTR bstrSource = nullptr;
  BSTR bstrDescription = nullptr;
  BSTR bstrHelpFile = nullptr;
  DWORD dwHelpContext = 0;
  void* pvReserved = nullptr;
  void* pfnDeferredFillIn = nullptr;
  HRESULT scode = 0;
};

enum class MemberKind { Method, PropertyGet, PropertyPut };

// One member as the type information describes it.
struct MemberDescription {
  std::u16string name;
  // This field, kind and returnType have no default value, so read them only after GetMember has
  // filled the record.
  DISPID dispid;
  MemberKind kind;
  std::vector<VARTYPE> parameterTypes;  // in parameters, in order
  VARTYPE returnType;                   // VT_EMPTY when the member has no out value
  std::u16string helpString;            // "method X" / "property X"
};

struct ITypeInfo : IUnknown {
  static constexpr IID iid = MakeGuid("00020401-0000-0000-C000-000000000046");
  virtual HRESULT GetGuid(GUID* guid) = 0;
  virtual HRESULT GetName(BSTR* name) = 0;
  virtual HRESULT GetHelpString(BSTR* help) = 0;
  virtual HRESULT GetMemberCount(unsigned* count) = 0;
  virtual HRESULT GetMember(unsigned index, MemberDescription* member) = 0;

 protected:
  // Protected and non-virtual, here and in the interfaces below: deleting through an interface
  // pointer does not compile, so lifetime is left to reference counting.
  ~ITypeInfo() = default;
};

struct IDispatch : IUnknown {
  static constexpr IID iid = MakeGuid("00020400-0000-0000-C000-000000000046");
  virtual HRESULT GetTypeInfoCount(unsigned* count) = 0;
  virtual HRESULT GetTypeInfo(unsigned index, LCID lcid, ITypeInfo** info) = 0;
  virtual HRESULT GetIDsOfNames(REFIID riid, const WCHAR* const* names, unsigned count, LCID lcid,
                                DISPID* dispids) = 0;
  virtual HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* excepInfo, unsigned* argErr) = 0;

 protected:
  ~IDispatch() = default;
};

struct IClassFactory : IUnknown {
  static constexpr IID iid = MakeGuid("00000001-0000-0000-C000-000000000046");
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// Declared early because the connection point and its container refer to each other.
struct IConnectionPointContainer;

struct IConnectionPoint : IUnknown {
  static constexpr IID iid = MakeGuid("B196B286-BAB4-101A-B69C-00AA00341D07");
  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
  virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
  virtual HRESULT Unadvise(DWORD cookie) = 0;

 protected:
  ~IConnectionPoint() = default;
};

struct IConnectionPointContainer : IUnknown {
  static constexpr IID iid = MakeGuid("B196B284-BAB4-101A-B69C-00AA00341D07");
  virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};

}  // namespace kolvat
