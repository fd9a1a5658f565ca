// kolvatwmv.KolvatProfileManager: the profile manager's members under their
// own names. Loads, saves and builds give True for S_OK and False for
// S_FALSE; a getter that answers S_FALSE (nothing to show) gives None.
#include <string>

#include "binding.h"
#include "members.h"
#include "profiles/kolvat_profile_manager.h"

namespace kolvat::python {
namespace {

// The Python object's C++ side: Wrapped supplies the component pointer, the busy flag and Run, and
// kName is the name that the shared templates pass to Run. The atomic flag makes the type
// impossible to copy.
struct PyProfileManager : Wrapped<KolvatProfileManager> {
  static constexpr const char* kName = "KolvatProfileManager";

  // Run needs an object to call, so creation clears the error information by hand. The raw pointer
  // goes into object before Check may throw; a reference handed out along with a failure is then
  // still released when construction is abandoned.
  PyProfileManager() {
    KolvatProfileManager* raw = nullptr;
    ClearErrorInfo();
    const HRESULT hr = KolvatProfileManager::Create(&raw);
    object = ComPtr<KolvatProfileManager>::Adopt(raw);
    Check(hr);
  }

  // Shared by LoadProfiles and SaveProfiles, which differ just in the member pointer. The name is
  // converted while the GIL is still held, and file stays alive until Done returns. A failure goes
  // through plain Check, so it is raised as Error and not as FileNotFound; S_FALSE is not a
  // failure and comes back as False.
  bool WithFile(HRESULT (KolvatProfileManager::*member)(BSTR), const py::object& name) {
    Bstr file = FileName(name);
    return Done(*this, [&](KolvatProfileManager* m) { return (m->*member)(file.Get()); });
  }
};

// The member is a template argument, so each use is an ordinary function that pybind11 can bind
// directly. Done releases the GIL during the build and turns S_OK and S_FALSE into True and False.
template <HRESULT (KolvatProfileManager::*Member)()>
bool Build(PyProfileManager& self) {
  return Done(self, [](KolvatProfileManager* m) { return (m->*Member)(); });
}
// Build for members that take an index. The index goes to the component unchecked, and capturing
// it by reference is fine because the lambda has finished before this function returns.
template <HRESULT (KolvatProfileManager::*Member)(LONG)>
bool BuildAt(PyProfileManager& self, LONG index) {
  return Done(self, [&](KolvatProfileManager* m) { return (m->*Member)(index); });
}

}  // namespace

// Runs at import, after RegisterErrors has installed the translator that turns a ComError from
// these members into a Python exception.
void RegisterProfileManager(py::module_& m) {
  using W = PyProfileManager;
  using K = KolvatProfileManager;
  py::class_<W> c(m, "KolvatProfileManager",
                  "A collection of custom encoding profiles: loaded from and saved to a collection file, "
                  "built from plain settings.\n\nGetters show the stored profile profileNum (from 0); setters write "
                  "the settings of the next AddProfile or UpdateProfile, so a value set reads back as the stored "
                  "profile's until a profile is built. Frame sizes are pixels, rates frames per second, bit "
                  "rates bit/s, frequencies Hz. Apartment-threaded: use one object from one thread at a time.");
  // DeleteProfile below drops the result of Check, so unlike the load, save and build members it
  // returns None for S_FALSE as well as for S_OK.
  c.def(py::init<>())
      .def("__repr__",
           [](W& self) {
             // Both start at 0 because the HRESULT of Run is ignored here: a failing getter that
             // writes nothing shows up as 0 and does not make repr raise.
             LONG count = 0, shown = 0;
             // Both getters share one Run, so no other caller can change the collection between
             // them. One profile gives "1 profile, showing profileNum 0", two give "2 profiles,
             // ...".
             self.Run(W::kName, false, [&](K* k) {
               k->get_profileCount(&count);
               return k->get_profileNum(&shown);
             });
             return "<kolvatwmv.KolvatProfileManager " + std::to_string(count) + " profile" +
                    (count == 1 ? "" : "s") + ", showing profileNum " + std::to_string(shown) + ">";
           })
      .def("LoadProfiles", [](W& self, const py::object& name) { return self.WithFile(&K::LoadProfiles, name); },
           py::arg("fileName"),
           "Replaces the collection by the profiles of a collection file. True when loaded; False (S_FALSE) "
           "when the file is missing, unreadable or not a <PRX> collection: the collection is then empty.")
      .def("SaveProfiles", [](W& self, const py::object& name) { return self.WithFile(&K::SaveProfiles, name); },
           py::arg("fileName"),
           "Writes the collection to a file. True when written; False (S_FALSE) when the file cannot be "
           "created (a missing folder) or the runtime refuses a profile: nothing or only part was written.")
      .def("AddProfile", &Build<&K::AddProfile>,
           "Builds a profile from the settings and appends it. True when built; False (S_FALSE) when the "
           "runtime refused a step: profileCount is then unchanged. Raises Error (\"Unknown Error\") when no "
           "codec fits.")
      .def("UpdateProfile", &BuildAt<&K::UpdateProfile>, py::arg("ProfileIndex"),
           "Builds a profile from the settings into entry ProfileIndex (from 0). True when built; False "
           "(S_FALSE) when the runtime refused a step.")
      .def(
          "DeleteProfile",
          [](W& self, LONG index) { Check(self.Run(W::kName, false, [&](K* k) { return k->DeleteProfile(index); })); },
          py::arg("ProfileIndex"),
          "Removes entry ProfileIndex (from 0); an index outside the collection changes nothing.");

  // Get returns None for S_FALSE and raises for a failure, freeing a BSTR in both cases. Its third
  // argument, true, releases the GIL for the getters that go to the runtime; the setters keep it.
  // hasVideo and hasAudio use PutBool because VARIANT_TRUE is -1, while Put would hand over a
  // Python True as 1.
  c.def_property("profileNum", &Get<W, &K::get_profileNum>, &Put<W, &K::put_profileNum>,
                 "The stored profile the getters show, from 0 (not checked when set).")
      // Both re-create the shown profile in the runtime.
      .def_property("profileVersion", &Get<W, &K::get_profileVersion, true>, &Put<W, &K::put_profileVersion>,
                    "Codec generation: 0 = 7, 1 = 8, 2 = 9. Get: the shown profile's, None (S_FALSE) when the "
                    "runtime cannot read it; set: the next build's.")
      .def_property(
          "profileName", &Get<W, &K::get_profileName, true>,
          [](W& self, const py::object& name) {
            // None clears the name (the profile is built without one).
            if (!name.is_none() && !py::isinstance<py::str>(name))
              throw py::type_error("profileName takes a str or None");
            // The type check above comes first because the cast to std::string would accept bytes
            // too. The str arrives here as UTF-8; None becomes a Bstr built without text.
            Bstr text = name.is_none() ? Bstr() : Bstr(name.cast<std::string>());
            // text owns the string and outlives the call; the component is lent the pointer.
            Check(self.Run(W::kName, false, [&](K* k) { return k->put_profileName(text.Get()); }));
          },
          "Get: the shown profile's name, None (S_FALSE) when the runtime is unavailable; set: the next "
          "build's (None: no name).")
      .def_property_readonly("profileCount", &Get<W, &K::get_profileCount>, "The number of stored profiles.")
      .def_property("videoWidth", &Get<W, &K::get_videoWidth>, &Put<W, &K::put_videoWidth>,
                    "Frame width in pixels; set values are rounded toward 0 to a multiple of 16.")
      .def_property("videoHeight", &Get<W, &K::get_videoHeight>, &Put<W, &K::put_videoHeight>,
                    "Frame height in pixels; set values are rounded toward 0 to a multiple of 16.")
      .def_property("videoFrameRate", &Get<W, &K::get_videoFrameRate>, &Put<W, &K::put_videoFrameRate>,
                    "Frames per second (float).")
      .def_property("videoBitrate", &Get<W, &K::get_videoBitrate>, &Put<W, &K::put_videoBitrate>,
                    "Video bit rate in bit/s.")
      .def_property("videoSecPerKey", &Get<W, &K::get_videoSecPerKey>, &Put<W, &K::put_videoSecPerKey>,
                    "Seconds between key frames.")
      .def_property("hasVideo", &Get<W, &K::get_hasVideo>, &PutBool<W, &K::put_hasVideo>,
                    "Whether the profile has a video stream.")
      .def_property("audioFrequency", &Get<W, &K::get_audioFrequency>, &Put<W, &K::put_audioFrequency>,
                    "Sample rate in Hz (a build takes the nearest format the codec has).")
      .def_property("audioChannels", &Get<W, &K::get_audioChannels>, &Put<W, &K::put_audioChannels>,
                    "1 or 2; other values set store 1.")
      .def_property("audioBitrate", &Get<W, &K::get_audioBitrate>, &Put<W, &K::put_audioBitrate>,
                    "Audio bit rate in bit/s (a build takes the nearest format the codec has).")
      .def_property("hasAudio", &Get<W, &K::get_hasAudio>, &PutBool<W, &K::put_hasAudio>,
                    "Whether the profile has an audio stream.");
}

}  // namespace kolvat::python
