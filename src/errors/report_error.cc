#include "errors/report_error.h"

#include "errors/class_ids.h"
#include "errors/set_error_info.h"
#include "platform/com/error_info.h"
#include "platform/diagnostic_log.h"

namespace kolvat {
namespace {

thread_local HRESULT failureCause = S_OK;

}  // namespace

HRESULT ReportError(LONG code) {
  if (code == 0) return S_OK;
  failureCause = S_OK;
  ErrorCodeInfo info = LookupErrorCode(code);
  return SetErrorInfoFor(CLSID_WMVFile, ErrorDescription(info.description), 0, nullptr,
                         IID_IWMVFile, info.hr, nullptr);
}

HRESULT ReportError(LONG code, HRESULT cause, SourcePlace where) {
  if (code == 0) return S_OK;
  diag::Mapped(where.function_name(), cause, code);
  const HRESULT hr = ReportError(code);
  failureCause = cause;
  // The fixed description stays; the cause goes beside it.
  if (FAILED(cause)) SetErrorCause(cause);
  return hr;
}

HRESULT TakeFailureCause() {
  const HRESULT cause = failureCause;
  failureCause = S_OK;
  return cause;
}

}  // namespace kolvat
