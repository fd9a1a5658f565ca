/*
 * Serves a read-only description of the component's types from one static list. A type's position
 * in that list is the index that the library object's methods take, and each entry points at the
 * dispatch table from which names, GUIDs and type infos come. The object itself keeps no list, so
 * separately loaded libraries share the same entries.
 */
#include "shell/type_library.h"

#include "errors/class_ids.h"
#include "mediafile/wmv_file.h"
#include "platform/com/module_lock.h"
#include "profiles/kolvat_profile_manager.h"

namespace kolvat {

namespace {

struct TypeEntry {
  const DispatchTable* table;
  TypeKind kind;
  std::vector<ImplementedInterface> interfaces;
};

// Member-less tables describe the events interface and the classes.
const DispatchTable& EventsTable() {
  static const DispatchTable table(DIID__IWMVFileEvents, u"_IWMVFileEvents", u"_IWMVFileEvents Interface", {});
  return table;
}
// The names are a template argument so that each class gets its own static table; a plain function
// would build one table and return it for both. The table's identifier is the CLSID, which lets
// GetTypeInfoOfGuid find classes too.
template <const ClassNames& names>
const DispatchTable& ClassTable(std::u16string_view name) {
  static const DispatchTable table(*names.clsid, std::u16string(name), std::u16string(names.description), {});
  return table;
}

// Interfaces first, then the events interface, then the classes.
const std::vector<TypeEntry>& Entries() {
  // The order fixes the indexes clients use: 2 is the events interface, 3 WMVFile and 4
  // KolvatProfileManager. The flags after an IID are isDefault and isSource, so the events
  // interface is the default outgoing one.
  static const std::vector<TypeEntry> entries{
      {&WMVFile::DispatchMembers(), TypeKind::Dual, {}},
      {&KolvatProfileManager::DispatchMembers(), TypeKind::Dual, {}},
      {&EventsTable(), TypeKind::DispInterface, {}},
      {&ClassTable<kWMVFileNames>(u"WMVFile"),
       TypeKind::CoClass,
       {{IID_IWMVFile, true, false}, {DIID__IWMVFileEvents, true, true}}},
      {&ClassTable<kKolvatProfileManagerNames>(u"KolvatProfileManager"),
       TypeKind::CoClass,
       {{IID_IKolvatProfileManager, true, false}}},
  };
  return entries;
}

HRESULT OutString(std::u16string_view text, BSTR* out) {
  if (!out) return S_OK;  // the caller did not ask for this one
  *out = BstrFromUtf16(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

class TypeLibrary final : public ComImpl<ITypeLib> {
 public:
  HRESULT GetLibAttr(TypeLibAttributes* attributes) override {
    if (!attributes) return E_POINTER;
    *attributes = {LIBID_KolvatWMVFileLib, kTypeLibLcid, kTypeLibMajor, kTypeLibMinor};
    return S_OK;
  }
  HRESULT GetDocumentation(int index, BSTR* name, BSTR* helpString) override {
    // Both outputs are cleared before the index is checked, so an unknown index leaves null
    // strings.
    if (name) *name = nullptr;
    if (helpString) *helpString = nullptr;
    std::u16string_view n, help;
    if (index == -1) {
      n = kTypeLibName;
      help = kTypeLibHelpString;
    } else if (index >= 0 && static_cast<std::size_t>(index) < Entries().size()) {
      n = Entries()[index].table->Name();
      help = Entries()[index].table->HelpString();
    } else {
      return TYPE_E_ELEMENTNOTFOUND;
    }
    if (HRESULT hr = OutString(n, name); FAILED(hr)) return hr;
    // The caller gets both strings or neither: a name already allocated is freed and cleared when
    // the help string fails.
    if (HRESULT hr = OutString(help, helpString); FAILED(hr)) {
      if (name) SysFreeString(*name), *name = nullptr;
      return hr;
    }
    return S_OK;
  }
  unsigned GetTypeInfoCount() override { return static_cast<unsigned>(Entries().size()); }
  HRESULT GetTypeInfo(unsigned index, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index >= Entries().size()) return TYPE_E_ELEMENTNOTFOUND;
    return CreateTableTypeInfo(Entries()[index].table, info);
  }
  HRESULT GetTypeInfoType(unsigned index, TypeKind* kind) override {
    if (!kind) return E_POINTER;
    if (index >= Entries().size()) return TYPE_E_ELEMENTNOTFOUND;
    *kind = Entries()[index].kind;
    return S_OK;
  }
  HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    for (const TypeEntry& entry : Entries())
      if (entry.table->Iid() == guid) return CreateTableTypeInfo(entry.table, info);
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT GetImplementedInterfaces(unsigned index, std::vector<ImplementedInterface>* interfaces) override {
    if (!interfaces) return E_POINTER;
    // The index of an interface still succeeds, with an empty list.
    if (index >= Entries().size()) return TYPE_E_ELEMENTNOTFOUND;
    *interfaces = Entries()[index].interfaces;
    return S_OK;
  }

 private:
  ModuleObjectCount moduleCount;
};

}  // namespace

HRESULT LoadTypeLibrary(ITypeLib** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Each call makes a new, unaggregated object.
  return CreateComInstance<TypeLibrary>(nullptr, IidOf<ITypeLib>(), reinterpret_cast<void**>(out));
}

}  // namespace kolvat
