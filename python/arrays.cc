// numpy arrays to and from the component's SAFEARRAYs. Arrays handed out are
// wrapped without a copy (the numpy array owns the SAFEARRAY); arrays handed
// in are described in place by a descriptor over their buffer.
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "binding.h"

namespace kolvat::python {
namespace {

// The capsule becomes the numpy array's base object, so the SAFEARRAY is destroyed when the last
// array or view that refers to it goes away.
py::capsule Owner(SafeArrayPtr array) {
  return py::capsule(array.release(), [](void* p) { SafeArrayDestroy(static_cast<SAFEARRAY*>(p)); });
}

// Extents are checked against this before they are cast to ULONG; without that, 2^32 + 1 would
// wrap to 1.
constexpr py::ssize_t kMaxExtent = std::numeric_limits<LONG>::max();

template <class T>
py::array Empty(std::initializer_list<py::ssize_t> shape) {
  return py::array_t<T>(std::vector<py::ssize_t>(shape));
}

// Converts nothing: a list is refused rather than copied, since data written into a temporary copy
// would never reach the caller's array.
py::array CheckedArray(const py::object& a, const char* expected) {
  if (!py::isinstance<py::array>(a))
    throw py::type_error(std::string("expected a numpy.ndarray: ") + expected + ", not " +
                         py::str(py::type::of(a)).cast<std::string>());
  return py::reinterpret_borrow<py::array>(a);
}

// A SAFEARRAY has bounds but no strides, so its elements must lie packed in row order. A stepped
// slice such as a[:, ::2] or a transposed image is normally refused here.
void RequireContiguous(const py::array& a, const char* expected) {
  if (!(a.flags() & py::array::c_style))
    throw py::value_error(std::string("the array must be C-contiguous: ") + expected +
                          " (numpy.ascontiguousarray makes one)");
}

std::string ShapeText(const py::array& a) { return py::str(a.attr("shape")).cast<std::string>(); }
std::string DtypeText(const py::array& a) { return py::str(a.dtype()).cast<std::string>(); }

}  // namespace

py::array VideoArrayToNumpy(SafeArrayPtr array) {
  // The null test comes first because the later ones read the descriptor. On this path the
  // SafeArrayPtr parameter frees the array, as nothing wraps it.
  if (!array || array->cDims != 3 || SafeArrayElementCount(array.get()) == 0) return Empty<std::uint8_t>({0});
  const SAFEARRAYBOUND* b = array->rgsabound;
  // SAFEARRAY bounds start with the fastest-varying dimension and numpy shapes end with it, so the
  // order is reversed: bounds 4, 640, 480 become shape (480, 640, 4).
  const std::vector<py::ssize_t> shape{b[2].cElements, b[1].cElements, b[0].cElements};
  // Fetched before the return statement, because moving the array into Owner leaves the smart
  // pointer null.
  void* data = array->pvData;
  return py::array_t<std::uint8_t>(shape, static_cast<std::uint8_t*>(data), Owner(std::move(array)));
}

py::array AudioArrayToNumpy(SafeArrayPtr array, long channels) {
  const std::size_t n = SafeArrayElementCount(array.get());
  // An unknown channel count is taken as mono when there are samples, which also keeps the
  // remainder below from dividing by zero.
  if (channels <= 0) channels = n ? 1 : 0;
  if (n == 0) return Empty<std::int16_t>({0, channels});
  if (n % static_cast<std::size_t>(channels) != 0)
    throw std::runtime_error("the audio block of " + std::to_string(n) + " samples is not whole frames of " +
                             std::to_string(channels) + " channels");
  // The samples are already interleaved, so 2048 of them with 2 channels are simply viewed as
  // (1024, 2).
  const std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(n / channels), channels};
  void* data = array->pvData;
  return py::array_t<std::int16_t>(shape, static_cast<std::int16_t*>(data), Owner(std::move(array)));
}

void BorrowedArray::Export(const py::array& a, bool writable) {
  if (PyObject_GetBuffer(a.ptr(), &view, writable ? PyBUF_WRITABLE : PyBUF_SIMPLE) != 0) throw py::error_already_set();
  // Set only after the export succeeds, so the destructor never releases a view that was not
  // obtained.
  held = true;
}

BorrowedArray BorrowVideo(const py::object& object, bool writable, long width, long height) {
  const char* expected = "uint8 of shape (height, width, 4)";
  py::array a = CheckedArray(object, expected);
  if (!py::isinstance<py::array_t<std::uint8_t>>(a))
    throw py::value_error(std::string("expected ") + expected + ", got dtype " + DtypeText(a));
  if (a.ndim() != 3 || a.shape(2) != 4)
    throw py::value_error(std::string("expected ") + expected + ", got shape " + ShapeText(a));
  // A negative width turns off both comparisons; height is not looked at on its own.
  if (width >= 0 && (a.shape(0) != height || a.shape(1) != width))
    throw py::value_error("expected shape (" + std::to_string(height) + ", " + std::to_string(width) +
                          ", 4), the video array format, got " + ShapeText(a));
  if (a.shape(0) > kMaxExtent || a.shape(1) > kMaxExtent)
    throw py::value_error("the array is too large: " + ShapeText(a));
  RequireContiguous(a, expected);
  if (writable && !a.writeable()) throw py::value_error("the array is read-only; it is to be filled in place");

  // From here on a throw is covered by the destructor of out, which gives the buffer export back.
  BorrowedArray out;
  out.Export(a, writable);
  // The reverse of VideoArrayToNumpy: shape (1080, 1920, 4) becomes bounds 4, 1920, 1080, all with
  // lower bound 0.
  const SAFEARRAYBOUND bounds[3] = {
      {4, 0}, {static_cast<ULONG>(a.shape(1)), 0}, {static_cast<ULONG>(a.shape(0)), 0}};
  if (FAILED(SafeArrayInitOver(&out.descriptor, VT_UI1, 3, bounds, out.view.buf,
                               static_cast<std::size_t>(a.nbytes()))))
    throw py::value_error("the array cannot be described: " + ShapeText(a));
  return out;
}

BorrowedArray BorrowAudio(const py::object& object, long channels) {
  const char* expected = "int16 of shape (frames, channels) or 1-D interleaved";
  py::array a = CheckedArray(object, expected);
  if (!py::isinstance<py::array_t<std::int16_t>>(a))
    throw py::value_error(std::string("expected ") + expected + ", got dtype " + DtypeText(a));
  if (a.ndim() != 1 && a.ndim() != 2)
    throw py::value_error(std::string("expected ") + expected + ", got shape " + ShapeText(a));
  if (channels > 0) {
    if (a.ndim() == 2 && a.shape(1) != channels)
      throw py::value_error("expected " + std::to_string(channels) + " channels, the audio array format, got shape " +
                            ShapeText(a));
    // With 2 channels, 7 samples leave a remainder of 1 and are refused, as the last frame would
    // lack a sample.
    if (a.ndim() == 1 && a.size() % channels != 0)
      throw py::value_error("expected whole frames of " + std::to_string(channels) + " channels, got " +
                            std::to_string(a.size()) + " samples");
  }
  // The whole size is checked, not each axis, because the descriptor below has a single dimension.
  if (a.size() > std::numeric_limits<LONG>::max()) throw py::value_error("the array is too large: " + ShapeText(a));
  RequireContiguous(a, expected);

  BorrowedArray out;
  // Asks for read access only, so a read-only numpy array is accepted as audio input.
  out.Export(a, false);
  // Both accepted shapes flatten to one dimension: row order already interleaves the channels, so
  // (1024, 2) is described as 2048 elements.
  const SAFEARRAYBOUND bound{static_cast<ULONG>(a.size()), 0};
  if (FAILED(SafeArrayInitOver(&out.descriptor, VT_I2, 1, &bound, out.view.buf,
                               static_cast<std::size_t>(a.nbytes()))))
    throw py::value_error("the array cannot be described: " + ShapeText(a));
  return out;
}

}  // namespace kolvat::python
