#pragma once
// Calling an automation member from Python: one caller at a time, the GIL
// released around calls that may take long, the thread's error information
// cleared before and taken after, FFmpeg's log handed to logging after, and
// out values turned into Python values.
#include <optional>
#include <utility>

#include "binding.h"
#include "platform/com/unknown.h"

namespace kolvat::python {

// One component object as a Python object holds it. `Class` is the C++ class.
template <class C>
struct Wrapped {
  using Class = C;
  ComPtr<C> object;
  std::atomic<bool> busy{false};

  // Runs f(object) and gives its HRESULT (unchecked: out arrays must be taken
  // over before a failure is raised).
  template <class F>
  HRESULT Run(const char* what, bool releaseGil, F&& f) {
    OneCaller one(busy, what);
    HRESULT hr;
    {
      std::optional<py::gil_scoped_release> nogil;
      if (releaseGil) nogil.emplace();
      ClearErrorInfo();
      hr = std::forward<F>(f)(object.Get());
    }
    FlushFfmpegLog();
    return hr;
  }
};

// Out values to Python.
inline py::object ToPython(LONG v) { return py::int_(v); }
inline py::object ToPython(double v) { return py::float_(v); }
inline py::object ToPython(VARIANT_BOOL v) { return py::bool_(v != VARIANT_FALSE); }
inline py::object ToPython(BSTR v) {
  Bstr owned = Bstr::Adopt(v);
  return FromBstr(owned.Get());
}

template <class M>
struct OutArg;
template <class C, class T>
struct OutArg<HRESULT (C::*)(T*)> {
  using type = T;
};
template <class M>
struct InArg;
template <class C, class T>
struct InArg<HRESULT (C::*)(T)> {
  using type = T;
};

// A getter: its value, or None when it answers S_FALSE (value untouched).
template <class W, auto Getter, bool ReleaseGil = false>
py::object Get(W& self) {
  typename OutArg<decltype(Getter)>::type value{};
  const HRESULT hr = self.Run(W::kName, ReleaseGil, [&](auto* o) { return (o->*Getter)(&value); });
  if (hr == S_FALSE) {
    if constexpr (std::is_same_v<decltype(value), BSTR>) SysFreeString(value);
    return py::none();
  }
  if (FAILED(hr)) {
    if constexpr (std::is_same_v<decltype(value), BSTR>) SysFreeString(value);
    Check(hr);
  }
  return ToPython(value);
}

// A setter; Python bools and ints alike set VARIANT_BOOL properties.
template <class W, auto Setter>
void Put(W& self, typename InArg<decltype(Setter)>::type value) {
  Check(self.Run(W::kName, false, [&](auto* o) { return (o->*Setter)(value); }));
}
template <class W, auto Setter>
void PutBool(W& self, bool value) {
  const VARIANT_BOOL v = value ? VARIANT_TRUE : VARIANT_FALSE;
  Check(self.Run(W::kName, false, [&](auto* o) { return (o->*Setter)(v); }));
}

// A method without a value: True for S_OK, False for S_FALSE.
template <class W, class F>
bool Done(W& self, F&& f) {
  return Check(self.Run(W::kName, true, std::forward<F>(f))) == S_OK;
}

}  // namespace kolvat::python
