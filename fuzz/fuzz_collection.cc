// A profile collection file given as bytes, loaded by both classes.
#include <cstdint>
#include <cstdlib>

#include "memory_file.h"
#include "mediafile/wmv_file.h"
#include "platform/com/bstr.h"
#include "profiles/kolvat_profile_manager.h"

namespace {

template <typename T>
T* Object() {
  static T* object = [] {
    T* o = nullptr;
    if (kolvat::FAILED(T::Create(&o))) std::abort();
    return o;
  }();
  return object;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kolvat;
  static fuzz::MemoryFile input;
  if (!input.Fill(data, size)) return 0;
  Bstr name(input.Path());

  KolvatProfileManager* manager = Object<KolvatProfileManager>();
  manager->LoadProfiles(name.Get());
  LONG count = 0;
  manager->get_profileCount(&count);
  if (count < 0 || count > KolvatProfileManager::kMaxProfiles) std::abort();
  // Every getter on every loaded entry.
  for (LONG i = 0; i < count; ++i) {
    manager->put_profileNum(i);
    LONG v;
    double d;
    VARIANT_BOOL b;
    BSTR s = nullptr;
    manager->get_profileName(&s);
    SysFreeString(s);
    manager->get_videoWidth(&v);
    manager->get_videoHeight(&v);
    manager->get_videoFrameRate(&d);
    manager->get_videoBitrate(&v);
    manager->get_videoSecPerKey(&v);
    manager->get_audioFrequency(&v);
    manager->get_audioChannels(&v);
    manager->get_audioBitrate(&v);
    manager->get_hasAudio(&b);
    manager->get_hasVideo(&b);
    manager->get_profileVersion(&v);
  }

  WMVFile* file = Object<WMVFile>();
  if (SUCCEEDED(file->LoadWMVProfileFile(name.Get()))) {
    LONG profiles = 0;
    file->GetWMVProfileCount(&profiles);
    if (profiles < 0 || profiles > WMVFile::kCatalogueSize) std::abort();
    // Selecting a profile hands its text to the runtime's parser too.
    for (LONG i = 1; i <= profiles && i <= 4; ++i) {
      file->SetWMVProfileNum(i);
      BSTR s = nullptr;
      file->GetWMVProfileName(&s);
      SysFreeString(s);
    }
  }
  return 0;
}
