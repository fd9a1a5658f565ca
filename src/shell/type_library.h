#pragma once
// The component's type library, KolvatWMVFileLib 1.0: the two dual
// interfaces with their members, the events interface and the two classes,
// served from the same member tables that drive IDispatch.
#include <vector>

#include "platform/com/dispatch.h"

namespace kolvat {

inline constexpr WORD kTypeLibMajor = 1;
inline constexpr WORD kTypeLibMinor = 0;
inline constexpr LCID kTypeLibLcid = 1033;
inline constexpr std::u16string_view kTypeLibName = u"KolvatWMVFileLib";
inline constexpr std::u16string_view kTypeLibHelpString = u"KolvatWMVFile 1.0 Type Library";

enum class TypeKind {
  Dual,           // an interface callable both through its slots and IDispatch
  DispInterface,  // dispatch-only
  CoClass,
};

struct TypeLibAttributes {
  GUID guid;
  LCID lcid;
  WORD majorVersion;
  WORD minorVersion;
};

// An interface a class implements, as the library describes the class.
struct ImplementedInterface {
  IID iid;
  bool isDefault;
  bool isSource;  // outgoing (the class calls it), not served
};

struct ITypeLib : IUnknown {
  static constexpr IID iid = MakeGuid("00020402-0000-0000-C000-000000000046");
  virtual HRESULT GetLibAttr(TypeLibAttributes* attributes) = 0;
  // index -1 is the library itself, else a type's name and help string.
  virtual HRESULT GetDocumentation(int index, BSTR* name, BSTR* helpString) = 0;
  virtual unsigned GetTypeInfoCount() = 0;
  virtual HRESULT GetTypeInfo(unsigned index, ITypeInfo** info) = 0;
  virtual HRESULT GetTypeInfoType(unsigned index, TypeKind* kind) = 0;
  // TYPE_E_ELEMENTNOTFOUND for a guid the library does not describe.
  virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) = 0;
  // The interfaces of a class (empty for an interface).
  virtual HRESULT GetImplementedInterfaces(unsigned index, std::vector<ImplementedInterface>* interfaces) = 0;
};

// The library, as a type-library loader would hand it out.
HRESULT LoadTypeLibrary(ITypeLib** out);

}  // namespace kolvat
