#pragma once
// Per-thread rich error information: what a failing member leaves for its
// caller beside the HRESULT.
#include "kolvatwmv/export.h"
#include "kolvatwmv/bstr.h"
#include "kolvatwmv/unknown.h"

namespace kolvat {

struct IErrorInfo : IUnknown {
  static constexpr IID iid = MakeGuid("1CF2B120-547D-101B-8E65-08002B2BD119");
  virtual HRESULT GetGUID(GUID* guid) = 0;
  virtual HRESULT GetSource(BSTR* source) = 0;
  virtual HRESULT GetDescription(BSTR* description) = 0;
  virtual HRESULT GetHelpFile(BSTR* helpFile) = 0;
  virtual HRESULT GetHelpContext(DWORD* helpContext) = 0;

 protected:
  ~IErrorInfo() = default;
};

struct ICreateErrorInfo : IUnknown {
  static constexpr IID iid = MakeGuid("22F03340-547D-101B-8E65-08002B2BD119");
  virtual HRESULT SetGUID(REFGUID guid) = 0;
  virtual HRESULT SetSource(const WCHAR* source) = 0;
  virtual HRESULT SetDescription(const WCHAR* description) = 0;
  virtual HRESULT SetHelpFile(const WCHAR* helpFile) = 0;
  virtual HRESULT SetHelpContext(DWORD helpContext) = 0;

 protected:
  ~ICreateErrorInfo() = default;
};

struct ISupportErrorInfo : IUnknown {
  static constexpr IID iid = MakeGuid("DF0B3D60-548F-101B-8E65-08002B2BD119");
  virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;

 protected:
  ~ISupportErrorInfo() = default;
};

// What lay behind a failure, beside the fixed description: the runtime's or
// the system's own HRESULT and a short text for it ("No such file or
// directory"). The error information this library installs answers it; ask
// an IErrorInfo for it with QueryInterface.
struct IErrorCause : IUnknown {
  static constexpr IID iid = MakeGuid("D1339A9C-6687-43B1-BF74-D979CF5051ED");
  virtual HRESULT GetCause(HRESULT* cause, BSTR* text) = 0;
  virtual HRESULT SetCause(HRESULT cause, const WCHAR* text) = 0;

 protected:
  ~IErrorCause() = default;
};

// A new, empty error-information object (it answers both interfaces).
KOLVAT_API HRESULT CreateErrorInfo(ICreateErrorInfo** out);
// Installs (or, with null, clears) the calling thread's error information.
KOLVAT_API HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
// Takes the calling thread's error information back: S_FALSE and null when
// there is none; afterwards the thread has none.
KOLVAT_API HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** out);

// Convenience for callers at the edges (CLI, Python): a plain copy.
struct ErrorDetails {
  GUID guid{};
  std::u16string source;
  std::u16string description;
  std::u16string helpFile;
  DWORD helpContext = 0;
  // What lay behind it, when known (IErrorCause): S_OK and "" otherwise.
  HRESULT cause = S_OK;
  std::u16string causeText;
};
// Takes the thread's error information (as GetErrorInfo does); false if none.
KOLVAT_API bool TakeErrorDetails(ErrorDetails* out);

}  // namespace kolvat
