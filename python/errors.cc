// kolvatwmv.Error and the constants of the component's error table.
#include <cstdio>

#include "binding.h"
#include "errors/error_codes.h"
#include "platform/com/error_info.h"

namespace kolvat::python {
namespace {

// The exception type; created once when the module is imported.
PyObject* errorType = nullptr;

std::uint32_t Unsigned(HRESULT hr) { return static_cast<std::uint32_t>(hr); }

std::string HexCode(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", Unsigned(hr));
  return text;
}

struct NamedCode {
  const char* name;
  LONG code;
};
constexpr NamedCode kCodes[] = {
    {"ErrUnexpected", ErrUnexpected},
    {"ErrBusy", ErrBusy},
    {"ErrMemory", ErrMemory},
    {"ErrFileAccess", ErrFileAccess},
    {"ErrFileFormat", ErrFileFormat},
    {"ErrVideoFormat", ErrVideoFormat},
    {"ErrAudioFormat", ErrAudioFormat},
    {"ErrInvalidOperation", ErrInvalidOperation},
    {"ErrInvalidArgument", ErrInvalidArgument},
    {"ErrControlNotInstalled", ErrControlNotInstalled},
    {"ErrIndexOutOfRange", ErrIndexOutOfRange},
};

// What KolvatProfileManager reports for every failure with error information.
constexpr std::uint32_t kProfileManagerError = 0x8004FFF6;

void RaiseComError(const ComError& e) {
  const std::string message =
      (e.description.empty() ? std::string("HRESULT ") : e.description + " (") + HexCode(e.hr) +
      (e.description.empty() ? "" : ")");
  py::object type = py::reinterpret_borrow<py::object>(errorType);
  py::object error = type(message);
  error.attr("hresult") = Unsigned(e.hr);
  error.attr("description") = e.description;
  error.attr("source") = e.source;
  PyErr_SetObject(errorType, error.ptr());
}

}  // namespace

void ClearErrorInfo() { SetErrorInfo(0, nullptr); }

HRESULT Check(HRESULT hr) {
  if (SUCCEEDED(hr)) return hr;
  ErrorDetails details;
  ComError e{hr, {}, {}};
  if (TakeErrorDetails(&details)) {
    e.description = Utf16ToUtf8(details.description);
    e.source = Utf16ToUtf8(details.source);
  }
  throw e;
}

void RegisterErrors(py::module_& m) {
  py::dict defaults;
  defaults["hresult"] = 0;
  defaults["description"] = "";
  defaults["source"] = "";
  errorType = PyErr_NewExceptionWithDoc(
      "kolvatwmv.Error",
      "A failed member of the component: hresult (unsigned 32-bit), description and source from the "
      "error information it left (empty when it left none).",
      PyExc_Exception, defaults.ptr());
  if (!errorType) throw py::error_already_set();
  m.attr("Error") = py::reinterpret_borrow<py::object>(errorType);

  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const ComError& e) {
      RaiseComError(e);
    }
  });

  m.attr("S_OK") = static_cast<long>(S_OK);
  m.attr("S_FALSE") = static_cast<long>(S_FALSE);
  py::dict hresults, table;
  for (const NamedCode& c : kCodes) {
    const ErrorCodeInfo info = LookupErrorCode(c.code);
    m.attr(c.name) = static_cast<long>(c.code);
    hresults[c.name] = Unsigned(info.hr);
    table[py::int_(c.code)] = py::make_tuple(Unsigned(info.hr), Utf16ToUtf8(info.description));
  }
  m.attr("HRESULTS") = hresults;
  m.attr("ERROR_TABLE") = table;
  m.attr("PROFILE_MANAGER_ERROR") = kProfileManagerError;
}

}  // namespace kolvat::python
