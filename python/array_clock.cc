// kolvatwmv._kolvatwmv.ArrayClock: the library's array clock, so that the
// Python helpers and kolvatwmv.dask pick frames exactly as the reader does.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "binding.h"
#include "mediafile/array_clock.h"

namespace kolvat::python {

// Exposes the reader's frame-picking arithmetic to Python as a class. Construction checks both
// rates and matches the rule name exactly, case included, so bad input raises ValueError before a
// clock exists; the class then offers no setters. Queries about a single frame or time bind
// straight to the clock's own methods, while those that yield a whole sequence run without the GIL
// and pass their vector to a numpy array that takes over its memory. The two rule-name conversions
// stay outside the unnamed namespace because binding.h declares them for the module's other files.
ArrayClock::Rule ClockRule(const std::string& rule) {
  if (rule == "screen") return ArrayClock::Rule::OnScreen;
  if (rule == "object") return ArrayClock::Rule::Object;
  throw py::value_error("rule must be \"screen\" or \"object\", got \"" + rule + "\"");
}

// Inverse of ClockRule for its two names. Whatever is not OnScreen reads as "object", so a further
// rule would need its own case here as well as in ClockRule.
const char* ClockRuleName(ArrayClock::Rule rule) { return rule == ArrayClock::Rule::OnScreen ? "screen" : "object"; }

namespace {

// Turns the vector into a numpy array without copying the frames. The vector is moved to the heap
// because the array keeps pointing into its storage after this returns. Creates Python objects, so
// the GIL must be held.
py::array_t<std::int64_t> ToNumpy(std::vector<std::int64_t>&& frames) {
  auto* owned = new std::vector<std::int64_t>(std::move(frames));
  // Passed as the array's base object, the capsule lives as long as the array or a view of it
  // does, and its destructor then deletes the vector.
  py::capsule free(owned, [](void* p) { delete static_cast<std::vector<std::int64_t>*>(p); });
  return py::array_t<std::int64_t>({static_cast<py::ssize_t>(owned->size())}, owned->data(), free);
}

double Rate(double fps, const char* what) {
  // Written as !(fps > 0) rather than fps <= 0 so that NaN, for which every comparison is false,
  // is rejected along with zero and negatives; isfinite then stops infinity.
  if (!(fps > 0) || !std::isfinite(fps)) throw py::value_error(std::string(what) + " must be a positive frame rate");
  return fps;
}

}  // namespace

void RegisterArrayClock(py::module_& m) {
  using C = ArrayClock;
  // For example, under the "screen" rule with a 30 fps file read at 20 fps, array frame 1 ticks at
  // 50 ms and shows file frame 1, which is on screen from 33.3 to 66.7 ms.
  py::class_<C>(m, "ArrayClock",
                "Which file frame each array frame shows when video is read at `array_rate` frames per second "
                "from a file of `file_rate`, as the reader picks it. rule \"screen\": array frame k shows the "
                "file frame on screen at k / array_rate s; \"object\": the media object's own conversion "
                "(ReadVideo after SetVideoArrayFormat). Rates stored as whole 100-ns frame durations read as "
                "the rates they were made from (333,667 units as 30000/1001).")
      .def(py::init([](double fileRate, double arrayRate, const std::string& rule) {
             // C++ leaves the order of these three checks open, so when several arguments are bad,
             // which one the ValueError names is not fixed.
             return C(Rate(fileRate, "file_rate"), Rate(arrayRate, "array_rate"), ClockRule(rule));
           }),
           py::arg("file_rate"), py::arg("array_rate"), py::arg("rule") = "screen")
      .def("__repr__",
           [](const C& c) {
             // Prints the fractions the clock holds, not the doubles it was made from.
             return "<kolvatwmv.ArrayClock " + std::to_string(c.FileRate().num) + "/" +
                    std::to_string(c.FileRate().den) + " fps to " + std::to_string(c.ArrayRate().num) + "/" +
                    std::to_string(c.ArrayRate().den) + " fps, rule \"" + ClockRuleName(c.GetRule()) + "\">";
           })
      .def_property_readonly(
          "file_rate", [](const C& c) { return py::make_tuple(c.FileRate().num, c.FileRate().den); },
          "The file's rate as (numerator, denominator) frames per second.")
      .def_property_readonly(
          "array_rate", [](const C& c) { return py::make_tuple(c.ArrayRate().num, c.ArrayRate().den); },
          "The array rate as (numerator, denominator) frames per second.")
      .def_property_readonly(
          "rule", [](const C& c) { return ClockRuleName(c.GetRule()); }, "\"screen\" or \"object\".")
      .def_property_readonly("same_rate", &C::SameRate,
                             "Whether the two rates are one, as exact fractions (then every array frame is a file frame).")
      .def("on_screen", &C::OnScreen, py::arg("k"), "The file frame on screen at array frame k's tick.")
      .def("array_frame_at", &C::ArrayFrameAt, py::arg("frame"),
           "The array frame a read positioned at file frame `frame` goes on with.")
      .def("file_frame_time", &C::FileFrameTime, py::arg("frame"), "The start of file frame `frame`, in ms.")
      .def("array_frame_time", &C::ArrayFrameTime, py::arg("k"), "The tick of array frame k, in ms.")
      .def("file_frame_at", &C::FileFrameAtTime, py::arg("ms"), "The file frame on screen at `ms` milliseconds.")
      .def("array_frame_at_time", &C::ArrayFrameAtTime, py::arg("ms"),
           "The array frame whose tick is the last at or before `ms` milliseconds.")
      .def("plan_length", &C::PlanLength, py::arg("count"), py::arg("readable"),
           "How many array frames a read from the start hands out from a file of `count` frames of which "
           "the first `readable` can be read.")
      .def(
          "plan",
          [](const C& c, std::int64_t count, std::int64_t readable, std::int64_t first, std::int64_t n) {
            // Declared outside the inner block so the result outlives the unlocked section.
            std::vector<std::int64_t> frames;
            {
              // Only plain integers and the clock are touched while unlocked. The block's end
              // takes the GIL back, also when Plan throws, so ToNumpy and pybind11's exception
              // translation run with it held.
              py::gil_scoped_release unlocked;
              frames = c.Plan(count, readable, first, n);
            }
            return ToNumpy(std::move(frames));
          },
          py::arg("count"), py::arg("readable"), py::arg("first"), py::arg("n"),
          "The file frames array frames [first, first + n) of that read show (int64).")
      .def(
          "plan_from",
          [](const C& c, std::int64_t frame, std::int64_t first, std::int64_t count, std::int64_t readable,
             std::int64_t n) {
            std::vector<std::int64_t> frames;
            {
              py::gil_scoped_release unlocked;
              // PlanFrom takes the position (frame, first) ahead of the file's counts, whereas
              // Plan takes the counts first. All are int64, so a swapped pair would compile
              // without complaint.
              frames = c.PlanFrom(frame, first, count, readable, n);
            }
            return ToNumpy(std::move(frames));
          },
          py::arg("frame"), py::arg("first"), py::arg("count"), py::arg("readable"), py::arg("n"),
          "plan(), continuing at array frame `first` from file frame `frame` (a checkpoint).")
      .def(
          "checkpoints",
          [](const C& c, std::int64_t count, std::int64_t readable, std::int64_t every) {
            std::vector<std::int64_t> frames;
            {
              py::gil_scoped_release unlocked;
              frames = c.Checkpoints(count, readable, every);
            }
            return ToNumpy(std::move(frames));
          },
          py::arg("count"), py::arg("readable"), py::arg("every"),
          "The file frame that read is at before array frames 0, every, 2 every, ... (int64).");
}

}  // namespace kolvat::python
