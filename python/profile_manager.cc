// kolvatwmv.KolvatProfileManager: the profile manager's members under their
// own names. Loads, saves and builds give True for S_OK and False for
// S_FALSE; a getter that answers S_FALSE (nothing to show) gives None.
#include "binding.h"
#include "members.h"
#include "profiles/kolvat_profile_manager.h"

namespace kolvat::python {
namespace {

struct PyProfileManager : Wrapped<KolvatProfileManager> {
  static constexpr const char* kName = "KolvatProfileManager";

  PyProfileManager() {
    KolvatProfileManager* raw = nullptr;
    ClearErrorInfo();
    const HRESULT hr = KolvatProfileManager::Create(&raw);
    object = ComPtr<KolvatProfileManager>::Adopt(raw);
    Check(hr);
  }

  bool WithFile(HRESULT (KolvatProfileManager::*member)(BSTR), const py::object& name) {
    Bstr file = FileName(name);
    return Done(*this, [&](KolvatProfileManager* m) { return (m->*member)(file.Get()); });
  }
};

template <HRESULT (KolvatProfileManager::*Member)()>
bool Build(PyProfileManager& self) {
  return Done(self, [](KolvatProfileManager* m) { return (m->*Member)(); });
}
template <HRESULT (KolvatProfileManager::*Member)(LONG)>
bool BuildAt(PyProfileManager& self, LONG index) {
  return Done(self, [&](KolvatProfileManager* m) { return (m->*Member)(index); });
}

}  // namespace

void RegisterProfileManager(py::module_& m) {
  using W = PyProfileManager;
  using K = KolvatProfileManager;
  py::class_<W> c(m, "KolvatProfileManager",
                  "A collection of custom encoding profiles: loaded from and saved to a collection file, "
                  "built from plain settings.\n\nGetters show the stored profile profileNum; setters write the "
                  "settings of the next AddProfile or UpdateProfile. Apartment-threaded: use one object from "
                  "one thread at a time.");
  c.def(py::init<>())
      .def("LoadProfiles", [](W& self, const py::object& name) { return self.WithFile(&K::LoadProfiles, name); },
           py::arg("fileName"))
      .def("SaveProfiles", [](W& self, const py::object& name) { return self.WithFile(&K::SaveProfiles, name); },
           py::arg("fileName"))
      .def("AddProfile", &Build<&K::AddProfile>)
      .def("UpdateProfile", &BuildAt<&K::UpdateProfile>, py::arg("ProfileIndex"))
      .def(
          "DeleteProfile",
          [](W& self, LONG index) { Check(self.Run(W::kName, false, [&](K* k) { return k->DeleteProfile(index); })); },
          py::arg("ProfileIndex"));

  c.def_property("profileNum", &Get<W, &K::get_profileNum>, &Put<W, &K::put_profileNum>)
      // Both re-create the shown profile in the runtime.
      .def_property("profileVersion", &Get<W, &K::get_profileVersion, true>, &Put<W, &K::put_profileVersion>)
      .def_property(
          "profileName", &Get<W, &K::get_profileName, true>,
          [](W& self, const py::object& name) {
            // None clears the name (the profile is built without one).
            if (!name.is_none() && !py::isinstance<py::str>(name))
              throw py::type_error("profileName takes a str or None");
            Bstr text = name.is_none() ? Bstr() : Bstr(name.cast<std::string>());
            Check(self.Run(W::kName, false, [&](K* k) { return k->put_profileName(text.Get()); }));
          })
      .def_property_readonly("profileCount", &Get<W, &K::get_profileCount>)
      .def_property("videoWidth", &Get<W, &K::get_videoWidth>, &Put<W, &K::put_videoWidth>)
      .def_property("videoHeight", &Get<W, &K::get_videoHeight>, &Put<W, &K::put_videoHeight>)
      .def_property("videoFrameRate", &Get<W, &K::get_videoFrameRate>, &Put<W, &K::put_videoFrameRate>)
      .def_property("videoBitrate", &Get<W, &K::get_videoBitrate>, &Put<W, &K::put_videoBitrate>)
      .def_property("videoSecPerKey", &Get<W, &K::get_videoSecPerKey>, &Put<W, &K::put_videoSecPerKey>)
      .def_property("hasVideo", &Get<W, &K::get_hasVideo>, &PutBool<W, &K::put_hasVideo>)
      .def_property("audioFrequency", &Get<W, &K::get_audioFrequency>, &Put<W, &K::put_audioFrequency>)
      .def_property("audioChannels", &Get<W, &K::get_audioChannels>, &Put<W, &K::put_audioChannels>)
      .def_property("audioBitrate", &Get<W, &K::get_audioBitrate>, &Put<W, &K::put_audioBitrate>)
      .def_property("hasAudio", &Get<W, &K::get_hasAudio>, &PutBool<W, &K::put_hasAudio>);
}

}  // namespace kolvat::python
