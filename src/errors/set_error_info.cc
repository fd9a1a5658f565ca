/*
 * Resolves the description to text, settles the HRESULT, then builds an error object and hands it
 * to the calling thread.
 */
#include "errors/set_error_info.h"

#include <string>

#include "errors/class_ids.h"

namespace kolvat {

HRESULT SetErrorInfoFor(REFCLSID clsid, const ErrorDescription& description, DWORD helpContext,
                        const WCHAR* helpFile, REFIID iid, HRESULT hr,
                        const StringTable* resourceModule) {
  std::u16string text;
  if (description.IsResource()) {
    std::optional<std::string_view> narrow;
    if (resourceModule) narrow = resourceModule->Find(description.Number());
    if (narrow) {
      // Our narrow texts are UTF-8, the code page this platform uses for them.
      text = Utf8ToUtf16(narrow->substr(0, kMaxResourceChars));
    } else {
      text = kUnknownErrorText;
    }
    // Number 100 with hr 0 becomes 0x80040064; an hr given by the caller is kept.
    if (hr == 0) hr = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, description.Number());
  } else {
    text = description.Text();
  }

  ComPtr<ICreateErrorInfo> create;
  if (SUCCEEDED(CreateErrorInfo(create.Put())) && create) {
    create->SetGUID(iid);
    if (std::optional<std::u16string_view> progId = ProgIdFromClsid(clsid)) {
      // SetSource needs a terminated string, which a view does not promise, hence the copy.
      std::u16string source(*progId);
      create->SetSource(source.c_str());
    }
    if (helpContext != 0 && helpFile) {
      create->SetHelpFile(helpFile);
      create->SetHelpContext(helpContext);
    }
    create->SetDescription(text.c_str());
    // Installed last, once each field is filled in; SetErrorInfo takes its own reference, so both
    // pointers may release theirs on leaving.
    if (ComPtr<IErrorInfo> info = create.As<IErrorInfo>()) SetErrorInfo(0, info.Get());
  }
  return hr == 0 ? DISP_E_EXCEPTION : hr;
}

}  // namespace kolvat
