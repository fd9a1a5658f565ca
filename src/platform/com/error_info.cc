/*
 * Keeps one error record per thread and carries it from the code that fails to the code that
 * reports it. A failing member creates a record, fills it through ICreateErrorInfo and installs it
 * with SetErrorInfo; SetErrorCause can then add the underlying HRESULT and its text. GetErrorInfo
 * and TakeErrorDetails empty the thread's slot, so a cause must be added after installing and
 * before either of them runs. Cause texts come from a fixed table.
 */
#include "platform/com/error_info.h"

#include <string>

namespace kolvat {

namespace {

// Holds the record that the setters fill and the getters copy out. Strings are kept as
// std::u16string, and each string getter allocates a new BSTR, so what a caller receives is
// independent of later changes to the record.
class ErrorInfo final : public ComImpl<IErrorInfo, ICreateErrorInfo, IErrorCause> {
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

  HRESULT GetCause(HRESULT* cause, BSTR* text) override {
    // Either output may be left out, but not both. The cause is written before the text is
    // allocated, so it is set even when E_OUTOFMEMORY is returned.
    if (!cause && !text) return E_INVALIDARG;
    if (cause) *cause = record.cause;
    if (text) {
      *text = nullptr;
      // A missing text is reported as a null BSTR with S_OK, unlike the other string getters,
      // which return an allocated empty string. TakeErrorDetails tests for that null.
      if (!record.causeText.empty() && !(*text = BstrFromUtf16(record.causeText))) return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  HRESULT SetCause(HRESULT cause, const WCHAR* text) override {
    record.cause = cause;
    return In(text, &record.causeText);
  }

 private:
  static HRESULT Out(const std::u16string& v, BSTR* s) {
    if (!s) return E_INVALIDARG;
    *s = BstrFromUtf16(v);
    // BstrFromUtf16 returns a non-null string even for empty text, so null here is a real failure
    // and not an unset field.
    return *s ? S_OK : E_OUTOFMEMORY;
  }
  // Copies up to the first NUL; null clears the field.
  static HRESULT In(const WCHAR* s, std::u16string* v) {
    *v = s ? std::u16string(s, WcsLen(s)) : std::u16string();
    return S_OK;
  }

  struct Record {
    GUID guid{};
    std::u16string source, description, helpFile;
    DWORD helpContext = 0;
    HRESULT cause = S_OK;
    std::u16string causeText;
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
  // This reference is the one the caller receives and must release.
  info->AddRef();
  *out = info;
  return S_OK;
}

HRESULT SetErrorInfo(ULONG, IErrorInfo* info) {
  // Replaces whatever record the thread had; null leaves the slot empty. The first parameter is
  // ignored.
  tCurrent = ComPtr<IErrorInfo>(info);
  return S_OK;
}

HRESULT GetErrorInfo(ULONG, IErrorInfo** out) {
  // The slot's reference passes to the caller, so a second call without a new SetErrorInfo gives
  // null and S_FALSE.
  if (!out) return E_INVALIDARG;
  *out = tCurrent.Detach();
  return *out ? S_OK : S_FALSE;
}

bool TakeErrorDetails(ErrorDetails* out) {
  ComPtr<IErrorInfo> info;
  // The record is taken from the thread even when out is null, so such a call discards it. When
  // there is no record, *out is not touched.
  if (GetErrorInfo(0, info.Put()) != S_OK || !info) return false;
  // Filled locally and moved out at the end. A string whose getter fails keeps its default value
  // instead of failing the whole call.
  ErrorDetails d;
  info->GetGUID(&d.guid);
  Bstr s;
  if (SUCCEEDED(info->GetSource(s.Put()))) d.source = std::u16string(s.View());
  if (SUCCEEDED(info->GetDescription(s.Put()))) d.description = std::u16string(s.View());
  if (SUCCEEDED(info->GetHelpFile(s.Put()))) d.helpFile = std::u16string(s.View());
  info->GetHelpContext(&d.helpContext);
  // The installed object may be another implementation of IErrorInfo. One that does not answer
  // IErrorCause leaves the cause fields at their defaults.
  if (ComPtr<IErrorCause> cause = info.As<IErrorCause>()) {
    if (SUCCEEDED(cause->GetCause(&d.cause, s.Put())) && s.Get()) d.causeText = std::u16string(s.View());
  }
  if (out) *out = std::move(d);
  return true;
}

namespace {

struct KnownCause {
  HRESULT hr;
  std::u16string_view text;
  // Whether the text says what the fixed description cannot: the system's
  // own reasons and protected content do; the others name the failure again
  // in other words ("Not valid Windows Media data" beside "File format error.").
  bool saysMore;
};

// The one table of the causes this library names.
constexpr KnownCause kKnownCauses[] = {
    {E_FILE_NOT_FOUND, u"No such file or directory", true},
    {E_ACCESSDENIED, u"Permission denied", true},
    {E_DISK_FULL, u"No space left on device", true},
    {E_WRITE_FAULT, u"Input/output error", true},
    {NS_E_PROTECTED_CONTENT, u"Protected content: it cannot be decoded", true},
    {E_OUTOFMEMORY, u"Out of memory", false},
    {NS_E_FILE_OPEN_FAILED, u"Cannot open the file", false},
    {NS_E_FILE_WRITE, u"Cannot write the file", false},
    {NS_E_INVALID_DATA, u"Not valid Windows Media data", false},
    {NS_E_CODEC_UNAVAILABLE, u"No codec for the stream", false},
};

const KnownCause* FindCause(HRESULT cause) {
  for (const KnownCause& k : kKnownCauses)
    if (k.hr == cause) return &k;
  return nullptr;
}

}  // namespace

std::u16string_view CauseText(HRESULT cause) {
  const KnownCause* known = FindCause(cause);
  // The view points at a literal in the constant table, so it stays valid for the life of the
  // program.
  return known ? known->text : std::u16string_view();
}

bool CauseSaysMore(HRESULT cause) {
  const KnownCause* known = FindCause(cause);
  return known && known->saysMore;
}

void SetErrorCause(HRESULT cause) {
  // Does nothing when no record is installed, or below when the record does not answer
  // IErrorCause. The record stays on the thread.
  if (!tCurrent) return;
  if (ComPtr<IErrorCause> record = tCurrent.As<IErrorCause>()) {
    // SetCause needs a NUL-terminated string, which a view does not promise, hence the copy. A
    // code with no text is still recorded, with null clearing any earlier text.
    const std::u16string text(CauseText(cause));
    record->SetCause(cause, text.empty() ? nullptr : text.c_str());
  }
}

}  // namespace kolvat
