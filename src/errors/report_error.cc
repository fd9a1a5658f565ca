#include "errors/report_error.h"

#include "errors/class_ids.h"
#include "errors/set_error_info.h"

namespace kolvat {

HRESULT ReportError(LONG code) {
  if (code == 0) return S_OK;
  ErrorCodeInfo info = LookupErrorCode(code);
  return SetErrorInfoFor(CLSID_WMVFile, ErrorDescription(info.description), 0, nullptr,
                         IID_IWMVFile, info.hr, nullptr);
}

}  // namespace kolvat
