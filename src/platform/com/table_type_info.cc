// ITypeInfo over a member table: what a client lists to learn an
// interface's members, kinds, types and help strings.
#include "platform/com/dispatch.h"

namespace kolvat {

namespace {

// Answers ITypeInfo calls straight from a DispatchTable, keeping no copy of its own. The table is
// held by bare pointer and never freed here, so it must outlive the object.
class TableTypeInfo final : public ComImpl<ITypeInfo> {
 public:
  explicit TableTypeInfo(const DispatchTable* table) : table(table) {}

  HRESULT GetGuid(GUID* guid) override {
    if (!guid) return E_POINTER;
    *guid = table->Iid();
    return S_OK;
  }
  HRESULT GetName(BSTR* name) override { return Out(table->Name(), name); }
  HRESULT GetHelpString(BSTR* help) override { return Out(table->HelpString(), help); }
  HRESULT GetMemberCount(unsigned* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<unsigned>(table->Members().size());
    return S_OK;
  }
  // Indexes count from zero: with three members, 0 to 2 succeed and 3 gives DISP_E_BADINDEX,
  // leaving the output untouched.
  HRESULT GetMember(unsigned index, MemberDescription* member) override {
    if (!member) return E_POINTER;
    if (index >= table->Members().size()) return DISP_E_BADINDEX;
    const DispatchMember& m = table->Members()[index];
    *member = MemberDescription{m.name, m.dispid, m.kind, m.parameterTypes, m.returnType, m.helpString};
    return S_OK;
  }

 private:
  // Hands the caller a newly made BSTR to free; a null one is reported as lack of memory.
  static HRESULT Out(const std::u16string& text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = BstrFromUtf16(text);
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  const DispatchTable* table;
};

}  // namespace

HRESULT CreateTableTypeInfo(const DispatchTable* table, ITypeInfo** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The methods use the table without testing it, so a null one is turned away here.
  if (!table) return E_INVALIDARG;
  return CreateComInstance<TableTypeInfo>(nullptr, IidOf<ITypeInfo>(), reinterpret_cast<void**>(out), table);
}

}  // namespace kolvat
