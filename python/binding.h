#pragma once
// What the files of the Python module share: the failure path from an
// HRESULT to kolvatwmv.Error, the conversions between numpy arrays and the
// component's SAFEARRAYs, and the one-caller-at-a-time guard.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "mediafile/array_clock.h"
#include "platform/com/bstr.h"
#include "platform/com/hresult.h"
#include "platform/com/safearray.h"

namespace kolvat::python {

namespace py = pybind11;

// errors.cc ---------------------------------------------------------------

// A failed member: its HRESULT and the thread's error information, taken
// right after the call. Turned into kolvatwmv.Error by one translator.
struct ComError {
  HRESULT hr;
  std::string description;
  std::string source;
  // What lay behind it, when the component knows (0 and "" otherwise).
  HRESULT cause = S_OK;
  std::string causeText;
  // Set when the member failed on a file that does not exist: the exception
  // is then also a FileNotFoundError for that name.
  std::string missingFile;
};

// Clears the thread's error information, so a failure that sets none is not
// reported with an older one's texts.
void ClearErrorInfo();
// Throws ComError for a failed HRESULT; returns it otherwise.
HRESULT Check(HRESULT hr);
// Check for a member given a file name: a failure on a name that does not
// exist (or lies in a folder that does not) raises kolvatwmv.FileNotFound.
HRESULT CheckWithFile(HRESULT hr, const py::object& name, bool parentOnly = false);

void RegisterErrors(py::module_& m);

// arrays.cc ---------------------------------------------------------------

// Takes ownership of a video array the component handed out: (height, width,
// 4) uint8 over its block, or (0,) for the empty array.
py::array VideoArrayToNumpy(SafeArrayPtr array);
// Takes ownership of an audio array: (frames, channels) int16.
py::array AudioArrayToNumpy(SafeArrayPtr array, long channels);

// A SAFEARRAY descriptor over a numpy array's buffer, valid while this object
// lives (it holds the buffer export, so the array cannot be resized under it).
// The export is the plain buffer protocol's, kept in place: borrowing
// allocates nothing, as reading a frame into the array must not.
class BorrowedArray {
 public:
  BorrowedArray() = default;
  BorrowedArray(BorrowedArray&& other) noexcept : view(other.view), held(other.held), descriptor(other.descriptor) {
    other.held = false;
  }
  BorrowedArray(const BorrowedArray&) = delete;
  BorrowedArray& operator=(const BorrowedArray&) = delete;
  BorrowedArray& operator=(BorrowedArray&&) = delete;
  ~BorrowedArray() {
    if (held) PyBuffer_Release(&view);
  }
  SAFEARRAY* Get() { return &descriptor; }

 private:
  friend BorrowedArray BorrowVideo(const py::object& a, bool writable, long width, long height);
  friend BorrowedArray BorrowAudio(const py::object& a, long channels);
  // Exports the array's buffer (C-contiguous, checked before) into view.
  void Export(const py::array& a, bool writable);
  Py_buffer view{};
  bool held = false;
  SAFEARRAY descriptor{};
};

// A (height, width, 4) uint8 C-contiguous array; width/height of -1 take any
// size. TypeError for what is not a numpy array, ValueError for a wrong
// dtype, shape, layout or a read-only array where one will be written.
BorrowedArray BorrowVideo(const py::object& a, bool writable, long width, long height);
// int16, C-contiguous: (frames, channels) or 1-D interleaved, whole frames of
// `channels` (when it is known, > 0).
BorrowedArray BorrowAudio(const py::object& a, long channels);

// Text at the edges: file names as str, bytes or os.PathLike, as open()
// takes them (TypeError otherwise). The file system's bytes are passed on as
// UTF-8, so a name that is not valid UTF-8 fails to open rather than raising.
inline Bstr FileName(const py::object& name) {
  py::bytes bytes = py::module_::import("os").attr("fsencode")(name);
  return Bstr(static_cast<std::string>(bytes));
}
inline py::str FromBstr(BSTR s) { return py::str(BstrToUtf8(s)); }

// Guard --------------------------------------------------------------------

// The component's objects are apartment-threaded: one call at a time. With
// the GIL released during long calls, a second Python thread could otherwise
// enter the same object; it gets RuntimeError instead.
class OneCaller {
 public:
  OneCaller(std::atomic<bool>& busy, const char* what) : busyFlag(busy) {
    if (busyFlag.exchange(true, std::memory_order_acquire))
      throw std::runtime_error(std::string(what) + " is in use by another thread; one object takes one call at a time");
  }
  ~OneCaller() { busyFlag.store(false, std::memory_order_release); }
  OneCaller(const OneCaller&) = delete;
  OneCaller& operator=(const OneCaller&) = delete;

 private:
  std::atomic<bool>& busyFlag;
};

// ffmpeg_log.cc -------------------------------------------------------------

// Hands the FFmpeg log lines kept since the last call to the logger
// "kolvatwmv.ffmpeg"; the GIL must be held.
void FlushFfmpegLog();
void RegisterFfmpegLog(py::module_& m);

void RegisterWMVFile(py::module_& m);
void RegisterProfileManager(py::module_& m);
void RegisterArrayClock(py::module_& m);
// The array clock's rules by their Python names ("screen", "object").
ArrayClock::Rule ClockRule(const std::string& rule);
const char* ClockRuleName(ArrayClock::Rule rule);

}  // namespace kolvat::python
