#include "errors/report_error.h"

#include "errors/class_ids.h"
#include "errors/set_error_info.h"
#include "platform/com/error_info.h"
#include "platform/diagnostic_log.h"

namespace kolvat {

HRESULT ReportError(LONG code) {
  if (code == 0) return S_OK;
  ErrorCodeInfo info = LookupErrorCode(code);
  return SetErrorInfoFor(CLSID_WMVFile, ErrorDescription(info.description), 0, nullptr,
                         IID_IWMVFile, info.hr, nullptr);
}

HRESULT ReportError(LONG code, HRESULT cause, SourcePlace where) {
  if (code == 0) return S_OK;
  diag::Mapped(where.function_name(), cause, code);
  const HRESULT hr = ReportError(code);
  // The fixed description stays; the cause goes beside it, in the error
  // information every face reads.
  if (FAILED(cause)) SetErrorCause(cause);
  return hr;
}

}  // namespace kolvat
