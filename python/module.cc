// The extension module kolvatwmv._kolvatwmv; the package kolvatwmv adds its
// Pythonic helpers on top.
#include "binding.h"

PYBIND11_MODULE(_kolvatwmv, m) {
  m.doc() = "Windows Media files read and written frame by frame and sample by sample.";
  kolvat::python::RegisterErrors(m);
  kolvat::python::RegisterFfmpegLog(m);
  kolvat::python::RegisterWMVFile(m);
  kolvat::python::RegisterProfileManager(m);
  kolvat::python::RegisterArrayClock(m);
}
