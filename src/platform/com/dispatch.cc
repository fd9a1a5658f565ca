// The dispatch engine: names to DISPIDs, and Invoke with argument checking
// and coercion, over a class's member table.
#include "platform/com/dispatch.h"

#include <array>

#include "platform/com/error_info.h"

namespace kolvat {

namespace {

char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// Folds only A to Z, whatever the locale: "Open" matches "OPEN", while accented letters must match
// exactly.
bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// The arguments as the member receives them. Each one either borrows the
// caller's variant (its type already fits) or owns a coerced copy. Calls with
// few arguments (all of ours) need no allocation.
class Arguments {
 public:
  // The count alone picks the storage, for good: 8 arguments stay inline, 9 go to the heap. Data,
  // Owned and SetOwned repeat the same test and must agree with it.
  explicit Arguments(std::size_t n) : count(n) {
    if (n > kInline) {
      heap.resize(n);
      heapOwned.resize(n, false);
    }
  }
  // Clears converted copies only. Borrowed slots share strings and arrays with the caller's
  // variants, so clearing them would free the caller's data.
  ~Arguments() {
    for (std::size_t i = 0; i < count; ++i)
      if (Owned(i)) VariantClear(&Data()[i]);
  }
  Arguments(const Arguments&) = delete;
  Arguments& operator=(const Arguments&) = delete;

  HRESULT Set(std::size_t i, const VARIANT& src, VARTYPE type) {
    VARIANT& slot = Data()[i];
    // Three cases borrow: the exact type, a VT_VARIANT parameter, and an array passed by reference
    // where a plain array is declared. In the last, vt keeps VT_BYREF, which tells InArg to
    // dereference pparray.
    if (src.vt == type || type == VT_VARIANT ||
        ((type & VT_ARRAY) && src.vt == (VT_BYREF | type))) {
      slot = src;  // borrowed: arrays and strings are not copied
      return S_OK;
    }
    // A by-reference parameter needs the caller's own storage; a converted copy would give the
    // member the wrong place to write.
    if (type & VT_BYREF) return DISP_E_TYPEMISMATCH;
    HRESULT hr = VariantChangeType(&slot, &src, type);
    // Marked only after success, so the destructor leaves a slot whose conversion failed alone.
    if (SUCCEEDED(hr)) SetOwned(i);
    return hr;
  }
  VARIANT* Data() { return count > kInline ? heap.data() : inlineArgs.data(); }

 private:
  static constexpr std::size_t kInline = 8;
  bool Owned(std::size_t i) const { return count > kInline ? bool(heapOwned[i]) : bool(inlineOwned[i]); }
  void SetOwned(std::size_t i) {
    if (count > kInline) heapOwned[i] = true;
    else inlineOwned[i] = true;
  }

  std::size_t count;
  std::array<VARIANT, kInline> inlineArgs{};
  std::array<bool, kInline> inlineOwned{};
  std::vector<VARIANT> heap;
  std::vector<bool> heapOwned;
};

// Starts from an empty record, so when the thread has no error information only scode is set. The
// strings pass to the caller, who can free them with ClearExcepInfo.
void FillExcepInfo(HRESULT hr, EXCEPINFO* info) {
  *info = EXCEPINFO{};
  info->scode = hr;
  ComPtr<IErrorInfo> error;
  if (GetErrorInfo(0, error.Put()) != S_OK || !error) return;
  error->GetSource(&info->bstrSource);
  error->GetDescription(&info->bstrDescription);
  error->GetHelpFile(&info->bstrHelpFile);
  error->GetHelpContext(&info->dwHelpContext);
}

}  // namespace

DispatchMember MethodRow(const char16_t* name, DISPID id, std::vector<VARTYPE> params, VARTYPE result,
                         DispatchInvoker invoke) {
  return {name, id, MemberKind::Method, std::move(params), result, std::u16string(u"method ") + name,
          std::move(invoke)};
}
DispatchMember GetRow(const char16_t* name, DISPID id, VARTYPE type, DispatchInvoker invoke) {
  return {name, id, MemberKind::PropertyGet, {}, type, std::u16string(u"property ") + name, std::move(invoke)};
}
// The new value is the single parameter, so Invoke accepts a put only with exactly one argument.
DispatchMember PutRow(const char16_t* name, DISPID id, VARTYPE type, DispatchInvoker invoke) {
  return {name, id, MemberKind::PropertyPut, {type}, VT_EMPTY, std::u16string(u"property ") + name,
          std::move(invoke)};
}

DispatchTable::DispatchTable(const IID& iid, std::u16string name, std::u16string helpString,
                             std::vector<DispatchMember> members)
    : iid(iid), name(std::move(name)), helpString(std::move(helpString)), members(std::move(members)) {}

HRESULT DispatchTable::GetIDsOfNames(REFIID riid, const WCHAR* const* names, unsigned count,
                                     DISPID* dispids) const {
  if (!(riid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (count == 0) return S_OK;
  if (!names || !dispids) return E_INVALIDARG;
  // Every entry is preset because only dispids[0] can be resolved. With two names and a known
  // member, the call fails yet dispids[0] holds the member's ID.
  for (unsigned i = 0; i < count; ++i) dispids[i] = DISPID_UNKNOWN;
  if (!names[0]) return DISP_E_UNKNOWNNAME;
  std::u16string_view wanted(names[0]);
  for (const DispatchMember& m : members) {
    if (SameName(m.name, wanted)) {
      dispids[0] = m.dispid;
      return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;  // parameters have no names here
    }
  }
  return DISP_E_UNKNOWNNAME;
}

// Works in stages: check the parameter block, pick the row, check the count, convert the
// arguments, call the member, then fit its result to the declared type. The member runs only once
// all the arguments have converted.
HRESULT DispatchTable::Invoke(void* object, DISPID dispid, REFIID riid, WORD flags, DISPPARAMS* params,
                              VARIANT* result, EXCEPINFO* excepInfo, unsigned* argErr) const {
  if (!(riid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  DISPPARAMS none;
  if (!params) params = &none;
  if (params->cArgs && !params->rgvarg) return E_INVALIDARG;
  if (params->cNamedArgs && !params->rgdispidNamedArgs) return E_INVALIDARG;

  // A put flag overrides the others: combined with DISPATCH_METHOD it still matches only
  // PropertyPut rows.
  const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
  const DispatchMember* member = nullptr;
  for (const DispatchMember& m : members) {
    // A property's get and put rows can share a DISPID, so the search goes on past a row of the
    // wrong kind.
    if (m.dispid != dispid) continue;
    bool fits = put ? m.kind == MemberKind::PropertyPut
                    : (m.kind == MemberKind::Method && (flags & DISPATCH_METHOD)) ||
                          (m.kind == MemberKind::PropertyGet && (flags & DISPATCH_PROPERTYGET));
    if (fits) {
      member = &m;
      break;
    }
  }
  if (!member) return DISP_E_MEMBERNOTFOUND;

  // A put names its value DISPID_PROPERTYPUT; nothing else takes named arguments.
  unsigned named = params->cNamedArgs;
  if (named > params->cArgs) return E_INVALIDARG;
  // The value's name is dropped here, and the value is then handled as an ordinary positional
  // argument.
  if (put && named == 1 && params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT) named = 0;
  if (named) return DISP_E_NONAMEDARGS;
  const std::size_t n = member->parameterTypes.size();
  if (params->cArgs != n) return DISP_E_BADPARAMCOUNT;

  Arguments args(n);
  for (std::size_t i = 0; i < n; ++i) {
    // With n = 3, parameter 0 reads rgvarg[2] and parameter 2 reads rgvarg[0]. argErr reports this
    // rgvarg position, not the parameter number.
    std::size_t slot = n - 1 - i;  // automation passes the last argument first
    HRESULT hr = args.Set(i, params->rgvarg[slot], member->parameterTypes[i]);
    if (FAILED(hr)) {
      if (argErr) *argErr = static_cast<unsigned>(slot);
      return hr == E_INVALIDARG || hr == DISP_E_BADVARTYPE ? DISP_E_TYPEMISMATCH : hr;
    }
  }

  VARIANT out;
  // Presetting vt lets an invoker write just the value field. A VT_VARIANT result starts empty
  // because the member fills in the whole variant, type included.
  out.vt = member->returnType == VT_VARIANT ? VARTYPE{VT_EMPTY} : member->returnType;
  HRESULT hr = member->invoke ? member->invoke(object, args.Data(), &out) : E_NOTIMPL;
  if (FAILED(hr)) {
    VariantClear(&out);
    if (!excepInfo) return hr;
    FillExcepInfo(hr, excepInfo);
    return DISP_E_EXCEPTION;
  }
  // Applies when the invoker left another type in vt; the value is converted in place to the
  // declared one.
  if (member->returnType != VT_EMPTY && member->returnType != VT_VARIANT && out.vt != member->returnType) {
    HRESULT change = VariantChangeType(&out, &out, member->returnType);
    if (FAILED(change)) {
      VariantClear(&out);
      return change;
    }
  }
  if (result) {
    // The result variant must come in initialised, since its old content is released first. The
    // assignment then hands over whatever out owns, so out is not cleared on this path.
    VariantClear(result);
    *result = out;
  } else {
    VariantClear(&out);
  }
  // Passes on the member's own success code, so S_FALSE reaches the caller.
  return hr;
}

HRESULT DispatchTable::GetTypeInfoCount(unsigned* count) const {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT DispatchTable::GetTypeInfo(unsigned index, ITypeInfo** info) const {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  return CreateTableTypeInfo(this, info);
}

// Emptying the record makes a second call harmless, since SysFreeString ignores null.
void ClearExcepInfo(EXCEPINFO* info) {
  if (!info) return;
  SysFreeString(info->bstrSource);
  SysFreeString(info->bstrDescription);
  SysFreeString(info->bstrHelpFile);
  *info = EXCEPINFO{};
}

}  // namespace kolvat
