#pragma once
// Drives the library the way a careless client would: whatever the input,
// open it, read everything, and come back. Shared by the bad-input tests and
// the fuzz targets, so a crash input found by one replays in the other.
#include <cstdint>
#include <string>

#include "mediafile/video_array.h"
#include "mediafile/wmv_file.h"
#include "platform/com/bstr.h"
#include "platform/com/safearray.h"
#include "platform/wmf/profile.h"
#include "profiles/kolvat_profile_manager.h"

namespace kolvat::robust {

struct ReadOutcome {
  HRESULT open = S_OK;
  int frames = 0;       // video frames handed out
  int audioBlocks = 0;  // non-empty audio arrays handed out
  bool capped = false;  // stopped by the cap, not by the end of a stream
};

// Opens `path` and, when that succeeds, reads every frame with ReadVideoFast
// and every decoded audio buffer with ReadAudio(0), then closes. At most
// `cap` calls per stream.
inline ReadOutcome OpenAndReadAll(WMVFile* file, const std::string& path, int cap) {
  ReadOutcome r;
  r.open = file->OpenFile(Bstr(path).Get());
  if (FAILED(r.open)) return r;
  LONG width = 0, height = 0;
  file->get_videoWidth(&width);
  file->get_videoHeight(&height);
  SafeArrayPtr frame(CreateVideoArray(width, height));
  VARIANT_BOOL more = frame ? VARIANT_TRUE : VARIANT_FALSE;
  for (int i = 0; more && i < cap; ++i) {
    if (FAILED(file->ReadVideoFast(reinterpret_cast<BYTE*>(frame.get()), &more))) break;
    if (more) ++r.frames;
    if (more && i + 1 == cap) r.capped = true;
  }
  for (int i = 0; i < cap; ++i) {
    SAFEARRAY* audio = nullptr;
    HRESULT hr = file->ReadAudio(0, &audio);
    const bool empty = SafeArrayElementCount(audio) == 0;
    SafeArrayDestroy(audio);
    if (FAILED(hr) || empty) break;
    ++r.audioBlocks;
    if (i + 1 == cap) r.capped = true;
  }
  file->CloseFile();
  return r;
}

// Where and how a second pass reads: taken from a few bytes of the input.
struct ReadPlan {
  LONG width, height;  // array size
  double rate;         // array frame rate; 0 keeps the file's
  LONG resizing, interleaving;
  LONG seekTime, seekFrame, seekSample, skipFrames, skipSamples;
};

inline ReadPlan PlanFrom(const std::uint8_t* p, std::size_t n) {
  auto at = [&](std::size_t i) -> LONG { return n ? p[(i * 7919) % n] : 0; };
  static constexpr double kRates[] = {0, 1, 7.5, 15, 29.97, 60, 0.1, 1000};
  return {1 + at(1) % 96, 1 + at(2) % 96, kRates[at(3) % 8], at(4) % 3, at(5) % 4,
          at(6) * 20 - 500, at(7) - 20, at(8) * 300 - 1000, at(9) % 40, at(10) * 100};
}

// Opens `path`, changes the array formats and moves about: seeks by time,
// frame and sample, skips, and reads a little after each step.
inline void PositionAndRead(WMVFile* file, const std::string& path, const ReadPlan& plan) {
  if (FAILED(file->OpenFile(Bstr(path).Get()))) return;
  double fileRate = 0;
  file->get_videoFrameRate(&fileRate);
  file->SetVideoArrayFormat(plan.width, plan.height, plan.rate > 0 ? plan.rate : fileRate);
  file->put_ResizingMode(plan.resizing);
  file->put_InterleavingRate(plan.interleaving);
  LONG frequency = 0, channels = 0;
  file->get_audioFrequency(&frequency);
  file->get_audioChannels(&channels);
  file->SetAudioArrayFormat(frequency / (1 + plan.resizing), 1 + plan.interleaving % 2);
  SafeArrayPtr frame(CreateVideoArray(plan.width, plan.height));
  auto readSome = [&](int frames) {
    VARIANT_BOOL got = VARIANT_FALSE;
    for (int i = 0; i < frames && frame; ++i) file->ReadVideoFast(reinterpret_cast<BYTE*>(frame.get()), &got);
    SAFEARRAY* audio = nullptr;
    file->ReadAudio(1000, &audio);
    SafeArrayDestroy(audio);
  };
  readSome(3);
  file->Seek(plan.seekTime);
  readSome(2);
  file->SeekToFrame(plan.seekFrame);
  readSome(2);
  file->SkipVideo(plan.skipFrames);
  file->SkipAudio(plan.skipSamples);
  readSome(1);
  file->SeekToSample(plan.seekSample);
  readSome(2);
  LONG keyFrames = 0, keyFrame = 0;
  VARIANT_BOOL isKey = VARIANT_FALSE;
  file->GetKeyFrameCount(&keyFrames);
  file->GetKeyFrameNum(keyFrames - 1, &keyFrame);
  file->IsKeyFrame(plan.seekFrame, &isKey);
  file->CloseFile();
}

// Loads the collection file at `path` into both classes and asks every
// getter of every entry. False when a count left its table.
inline bool LoadCollectionEverywhere(KolvatProfileManager* manager, WMVFile* file, const std::string& path) {
  Bstr name(path);
  manager->LoadProfiles(name.Get());
  LONG count = 0;
  manager->get_profileCount(&count);
  if (count < 0 || count > KolvatProfileManager::kMaxProfiles) return false;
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
  if (FAILED(file->LoadWMVProfileFile(name.Get()))) return true;
  LONG profiles = 0;
  file->GetWMVProfileCount(&profiles);
  if (profiles < 0 || profiles > WMVFile::kCatalogueSize) return false;
  // Selecting a profile hands its text to the runtime's parser too.
  for (LONG i = 1; i <= profiles && i <= 4; ++i) {
    file->SetWMVProfileNum(i);
    BSTR s = nullptr;
    file->GetWMVProfileName(&s);
    SysFreeString(s);
  }
  return true;
}

// Bytes as a profile text: UTF-16 (little-endian) when they look like it,
// else UTF-8.
inline std::u16string ProfileTextOf(const std::uint8_t* data, std::size_t size) {
  const bool utf16 = size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] != 0 && data[1] == 0));
  if (!utf16) return Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  std::u16string text;
  for (std::size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  return text;
}

// Loads a profile text, saves what was made of it and loads that again.
// Gives the result of the first load.
inline HRESULT LoadSaveLoad(IWMProfileManager* manager, const std::u16string& text) {
  ComPtr<IWMProfile> profile;
  HRESULT hr = manager->LoadProfileByData(text.c_str(), profile.Put());
  if (FAILED(hr)) return hr;
  DWORD length = 0;
  if (FAILED(manager->SaveProfile(profile.Get(), nullptr, &length)) || length == 0) return hr;
  std::u16string saved(length, u'\0');
  if (FAILED(manager->SaveProfile(profile.Get(), saved.data(), &length))) return hr;
  ComPtr<IWMProfile> again;
  manager->LoadProfileByData(saved.c_str(), again.Put());
  return hr;
}

}  // namespace kolvat::robust
