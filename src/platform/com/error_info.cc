/*
 * Carries error details from a failing call to whoever reports them, through one slot per thread.
 * A producer fills an object from CreateErrorInfo and stores its IErrorInfo side with
 * SetErrorInfo. Reading empties the slot, so each stored error is delivered once, and only on the
 * thread that stored it.
 */
#include "platform/com/error_info.h"

#include <string>

namespace kolvat {

namespace {

class ErrorInfo final : public ComImpl<IErrorInfo, ICreateErrorInfo> {
 public:
  HRESULT GetGUID(GUID* guid) override {
    if (!guid) return E_INVALIDARG;
    *guid = record.guid;
    return S_OK;
  }
  HRESULT GetSource(BSTR* source) override { return Out(record.source, source); }
  HRESULT GetDescription(BSTR* description) override { return Out(record.description, description); }
  HRESULT GetHelpFile(BSTR* helpFile) override { return Out(record.helpFile, helpFile); }
  HRESULT GetHelpContext(DWORD* helpContext) override {
    if (!helpContext) return E_INVALIDARG;
    *helpContext = record.helpContext;
    return S_OK;
  }

  HRESULT SetGUID(REFGUID guid) override {
    record.guid = guid;
    return S_OK;
  }
  HRESULT SetSource(const WCHAR* source) override { return In(source, &record.source); }
  HRESULT SetDescription(const WCHAR* description) override { return In(description, &record.description); }
  HRESULT SetHelpFile(const WCHAR* helpFile) override { return In(helpFile, &record.helpFile); }
  HRESULT SetHelpContext(DWORD helpContext) override {
    record.helpContext = helpContext;
    return S_OK;
  }

 private:
  // Gives the caller a fresh string to free; a null result from the conversion is reported as lack
  // of memory.
  static HRESULT Out(const std::u16string& v, BSTR* s) {
    if (!s) return E_INVALIDARG;
    *s = BstrFromUtf16(v);
    return *s ? S_OK : E_OUTOFMEMORY;
  }
  // Null is accepted and leaves the field empty.
  static HRESULT In(const WCHAR* s, std::u16string* v) {
    *v = s ? std::u16string(s, WcsLen(s)) : std::u16string();
    return S_OK;
  }

  struct Record {
    GUID guid{};
    std::u16string source, description, helpFile;
    DWORD helpContext = 0;
  };
  Record record;
};

// Error information belongs to the calling thread.
thread_local ComPtr<IErrorInfo> tCurrent;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  auto* info = new (std::nothrow) ErrorInfo;
  if (!info) return E_OUTOFMEMORY;
  // This reference belongs to the caller.
  info->AddRef();
  *out = info;
  return S_OK;
}

HRESULT SetErrorInfo(ULONG, IErrorInfo* info) {
  // Replaces whatever was pending; a null info just empties the slot.
  tCurrent = ComPtr<IErrorInfo>(info);
  return S_OK;
}

HRESULT GetErrorInfo(ULONG, IErrorInfo** out) {
  // Detach passes the slot's reference to the caller and leaves it null, so a second call in a row
  // returns S_FALSE.
  if (!out) return E_INVALIDARG;
  *out = tCurrent.Detach();
  return *out ? S_OK : S_FALSE;
}

// Collects the pending error as plain strings. A getter that fails leaves its field at the default
// and does not stop the rest.
bool TakeErrorDetails(ErrorDetails* out) {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Put()) != S_OK || !info) return false;
  ErrorDetails d;
  info->GetGUID(&d.guid);
  Bstr s;
  if (SUCCEEDED(info->GetSource(s.Put()))) d.source = std::u16string(s.View());
  if (SUCCEEDED(info->GetDescription(s.Put()))) d.description = std::u16string(s.View());
  if (SUCCEEDED(info->GetHelpFile(s.Put()))) d.helpFile = std::u16string(s.View());
  info->GetHelpContext(&d.helpContext);
  // With a null out the error is still consumed, which serves to discard it.
  if (out) *out = std::move(d);
  return true;
}

}  // namespace kolvat
