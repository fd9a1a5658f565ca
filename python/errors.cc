// kolvatwmv.Error and the constants of the component's error table.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "binding.h"
#include "errors/error_codes.h"
#include "platform/com/error_info.h"

namespace kolvat::python {
namespace {

// The exception types; created once when the module is imported.
PyObject* errorType = nullptr;
// RegisterErrors sets this after errorType, which is one of its bases. The reference is kept for
// the life of the process, and RaiseComError only borrows it.
PyObject* missingType = nullptr;

// Failure HRESULTs are negative as signed numbers; Python gets the usual unsigned form, so
// 0x80004005 reads as 2147500037 and not -2147467259.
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
// Each entry is published by RegisterErrors three times: as a module constant, as a key of
// HRESULTS and as a row of ERROR_TABLE.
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

// Builds the Python exception and leaves it pending instead of throwing, as a pybind11 translator
// must. The message is "text (0x8004FFF6)" when there is a description and "HRESULT 0x8004FFF6"
// when there is none.
void RaiseComError(const ComError& e) {
  const std::string message =
      (e.description.empty() ? std::string("HRESULT ") : e.description + " (") + HexCode(e.hr) +
      (e.description.empty() ? "" : ")");
  py::object error;
  if (!e.missingFile.empty()) {
    // OSError's (errno, strerror, filename) form fills its attributes: the
    // message is the system's, as for any missing file in Python; the
    // component's code and text stay in hresult and description.
    py::object type = py::reinterpret_borrow<py::object>(missingType);
    // fsdecode reverses the fsencode in CheckWithFile, so names that are not valid UTF-8 still
    // come back as the str Python would use.
    error = type(ENOENT, std::strerror(ENOENT), py::module_::import("os").attr("fsdecode")(py::bytes(e.missingFile)));
  } else {
    py::object type = py::reinterpret_borrow<py::object>(errorType);
    error = type(message);
  }
  // Set on the instance, these hide the class-wide defaults that RegisterErrors gives both types.
  error.attr("hresult") = Unsigned(e.hr);
  error.attr("description") = e.description;
  error.attr("source") = e.source;
  error.attr("cause") = Unsigned(e.cause);
  error.attr("cause_text") = e.causeText;
  // Taking the type from the instance lets one call serve both exception types.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
}

}  // namespace

void ClearErrorInfo() { SetErrorInfo(0, nullptr); }

// Lets Check collect the error information, then adds the file name if the file proves to be
// missing. The test runs only after a failure, so a successful call costs no stat.
HRESULT CheckWithFile(HRESULT hr, const py::object& name, bool parentOnly) {
  if (SUCCEEDED(hr)) return hr;
  try {
    Check(hr);
  } catch (ComError& e) {
    const std::string path = static_cast<std::string>(py::bytes(py::module_::import("os").attr("fsencode")(name)));
    std::string probe = path;
    if (parentOnly) {
      // Reduces the path to its folder: "out/a.wmv" gives "out", "a.wmv" gives "." and "/a.wmv"
      // gives "/".
      const auto slash = probe.find_last_of('/');
      probe = slash == std::string::npos ? "." : slash == 0 ? "/" : probe.substr(0, slash);
    }
    struct stat info {};
    // ENOTDIR covers a path that runs through a plain file. Other stat failures, such as a denied
    // permission, leave an ordinary Error, as does an empty name. Even when only the folder was
    // probed, the full path is reported.
    if (!probe.empty() && ::stat(probe.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR))
      e.missingFile = path;
    // Rethrows the caught object itself, which carries the missingFile set through the reference.
    throw;
  }
  return hr;
}

HRESULT Check(HRESULT hr) {
  if (SUCCEEDED(hr)) return hr;
  ErrorDetails details;
  ComError e{hr, {}, {}, S_OK, {}, {}};
  // Without error information the texts stay empty and the cause stays S_OK, so only the HRESULT
  // is reported.
  if (TakeErrorDetails(&details)) {
    e.description = Utf16ToUtf8(details.description);
    e.source = Utf16ToUtf8(details.source);
    e.cause = details.cause;
    e.causeText = Utf16ToUtf8(details.causeText);
  }
  throw e;
}

void RegisterErrors(py::module_& m) {
  // Class attributes for both types, so the fields can be read even on an instance that Python
  // code raised itself. Each type gets its own copy because creating an exception type writes into
  // the dictionary it is given.
  py::dict defaults;
  defaults["hresult"] = 0;
  defaults["description"] = "";
  defaults["source"] = "";
  defaults["cause"] = 0;
  defaults["cause_text"] = "";
  errorType = PyErr_NewExceptionWithDoc(
      "kolvatwmv.Error",
      "A failed member of the component: hresult (unsigned 32-bit), description and source from the "
      "error information it left (empty when it left none); cause (unsigned 32-bit, 0 when unknown) and "
      "cause_text, what lay behind it (\"No such file or directory\").",
      PyExc_Exception, py::object(defaults.attr("copy")()).release().ptr());
  if (!errorType) throw py::error_already_set();
  m.attr("Error") = py::reinterpret_borrow<py::object>(errorType);
  // Both a component failure and the FileNotFoundError that Python code
  // catches for a missing file; hresult and description are the member's.
  py::tuple bases = py::make_tuple(py::reinterpret_borrow<py::object>(errorType),
                                   py::reinterpret_borrow<py::object>(PyExc_FileNotFoundError));
  // Neither Error nor this type defines a constructor, so the lookup reaches OSError's before
  // Exception's, and the three arguments passed by RaiseComError fill errno, strerror and
  // filename.
  missingType = PyErr_NewExceptionWithDoc(
      "kolvatwmv.FileNotFound",
      "A member failed on a file that does not exist: a kolvatwmv.Error (hresult, description and source "
      "as the member reported them) and a FileNotFoundError (errno ENOENT, strerror \"No such file or "
      "directory\", filename).",
      bases.ptr(), py::object(defaults.attr("copy")()).release().ptr());
  if (!missingType) throw py::error_already_set();
  m.attr("FileNotFound") = py::reinterpret_borrow<py::object>(missingType);

  py::register_exception_translator([](std::exception_ptr p) {
    try {
      // Exceptions other than ComError escape from here, which is how pybind11 knows to try the
      // next translator.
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
