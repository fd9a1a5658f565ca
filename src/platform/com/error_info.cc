#include "platform/com/error_info.h"

#include <string>

namespace kolvat {

namespace {

class ErrorInfo final : public ComImpl<IErrorInfo, ICreateErrorInfo> {
 public:
  HRESULT GetGUID(GUID* guid) override {
    if (!guid) return E_INVALIDARG;
    *guid = guid_;
    return S_OK;
  }
  HRESULT GetSource(BSTR* source) override { return Out(source_, source); }
  HRESULT GetDescription(BSTR* description) override { return Out(description_, description); }
  HRESULT GetHelpFile(BSTR* helpFile) override { return Out(helpFile_, helpFile); }
  HRESULT GetHelpContext(DWORD* helpContext) override {
    if (!helpContext) return E_INVALIDARG;
    *helpContext = helpContext_;
    return S_OK;
  }

  HRESULT SetGUID(REFGUID guid) override {
    guid_ = guid;
    return S_OK;
  }
  HRESULT SetSource(const WCHAR* source) override { return In(source, &source_); }
  HRESULT SetDescription(const WCHAR* description) override { return In(description, &description_); }
  HRESULT SetHelpFile(const WCHAR* helpFile) override { return In(helpFile, &helpFile_); }
  HRESULT SetHelpContext(DWORD helpContext) override {
    helpContext_ = helpContext;
    return S_OK;
  }

 private:
  static HRESULT Out(const std::u16string& v, BSTR* s) {
    if (!s) return E_INVALIDARG;
    *s = BstrFromUtf16(v);
    return *s ? S_OK : E_OUTOFMEMORY;
  }
  static HRESULT In(const WCHAR* s, std::u16string* v) {
    *v = s ? std::u16string(s, WcsLen(s)) : std::u16string();
    return S_OK;
  }

  GUID guid_{};
  std::u16string source_, description_, helpFile_;
  DWORD helpContext_ = 0;
};

// Error information belongs to the calling thread.
thread_local ComPtr<IErrorInfo> tCurrent;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  auto* info = new (std::nothrow) ErrorInfo;
  if (!info) return E_OUTOFMEMORY;
  info->AddRef();
  *out = info;
  return S_OK;
}

HRESULT SetErrorInfo(ULONG, IErrorInfo* info) {
  tCurrent = ComPtr<IErrorInfo>(info);
  return S_OK;
}

HRESULT GetErrorInfo(ULONG, IErrorInfo** out) {
  if (!out) return E_INVALIDARG;
  *out = tCurrent.Detach();
  return *out ? S_OK : S_FALSE;
}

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
  if (out) *out = std::move(d);
  return true;
}

}  // namespace kolvat
