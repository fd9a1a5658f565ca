// The extension module kolvatwmv._kolvatwmv; the package kolvatwmv adds its
// Pythonic helpers on top.
#include "binding.h"
#include "platform/threads.h"

PYBIND11_MODULE(_kolvatwmv, m) {
  m.doc() = "Windows Media files read and written frame by frame and sample by sample.";
  kolvat::python::RegisterErrors(m);
  kolvat::python::RegisterFfmpegLog(m);
  kolvat::python::RegisterWMVFile(m);
  kolvat::python::RegisterProfileManager(m);
  kolvat::python::RegisterArrayClock(m);
  m.def("_default_threads", &kolvat::DefaultThreads,
        "Threads a read or a write uses when none are asked for: KOLVAT_THREADS (1 to 64), else the "
        "processors this process may use, at most 8.");
}
