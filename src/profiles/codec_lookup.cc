// Codec catalogue lookup: codecs found by name once at creation, chosen by
// generation at each build, and the audio format nearest to the settings.
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "profiles/kolvat_profile_manager.h"
#include "profiles/profile_text.h"
#include "profiles/stream_configuration.h"

namespace kolvat {

namespace {

constexpr std::u16string_view kVideoCodecNames[kGenerationCount] = {
    u"Windows Media Video V7", u"Windows Media Video V8", u"Windows Media Video 9"};
constexpr std::u16string_view kAudioCodecNames[kGenerationCount] = {
    u"Windows Media Audio V7", u"Windows Media Audio V8", u"Windows Media Audio 9"};

HRESULT OpenCatalogue(Runtime& runtime, ComPtr<IWMProfileManager>* manager, ComPtr<IWMCodecInfo3>* codecs) {
  HRESULT hr = runtime.WMCreateProfileManager(manager->Put());
  if (FAILED(hr)) return hr;
  if (!*manager) return E_FAIL;
  return manager->As(codecs);
}

// Fills `byGeneration` from the codecs' names; false when the runtime refused
// a name, which ends the whole lookup.
bool MatchNames(IWMCodecInfo3* codecs, REFGUID majorType, LONG count,
                const std::u16string_view (&names)[kGenerationCount], std::array<LONG, kGenerationCount>* byGeneration) {
  for (LONG i = 0; i < count; ++i) {
    DWORD length = 0;
    if (FAILED(codecs->GetCodecName(majorType, static_cast<DWORD>(i), nullptr, &length))) return false;
    std::u16string name(static_cast<std::size_t>(length) + 1, u'\0');
    if (FAILED(codecs->GetCodecName(majorType, static_cast<DWORD>(i), name.data(), &length))) return false;
    name.resize(std::min<std::size_t>(length, name.size()));
    name.resize(WcsLen(name.c_str()));
    for (int g = 0; g < kGenerationCount; ++g)
      if (name == names[g]) (*byGeneration)[static_cast<std::size_t>(g)] = i;  // the later index wins
  }
  return true;
}

// The wanted generation if present, else the oldest one present; -1 for none.
LONG ChooseByGeneration(const std::array<LONG, kGenerationCount>& byGeneration, LONG wanted) {
  if (byGeneration[static_cast<std::size_t>(wanted)] >= 0) return byGeneration[static_cast<std::size_t>(wanted)];
  for (LONG index : byGeneration)
    if (index >= 0) return index;
  return -1;
}

// What the probe profile's text says of its one audio stream.
struct ProbedFormat {
  LONG bitrate = 0;
  LONG channels = 0;
  LONG samplesPerSec = 0;
};

// Builds a one-stream 9.0 profile with the format and reads its text back.
HRESULT ProbeFormat(IWMProfileManager* manager, IWMCodecInfo3* codecs, DWORD codec, DWORD format, ProbedFormat* out) {
  ComPtr<IWMProfile> profile;
  HRESULT hr = manager->CreateEmptyProfile(WMT_VER_9_0, profile.Put());
  if (FAILED(hr)) return hr;
  if (!profile) return E_FAIL;
  ComPtr<IWMStreamConfig> stream;
  hr = BuildAudioStream(profile.Get(), codecs, kStreamBufferWindowMs, codec, format, false, 0, kStreamLanguage,
                        stream.Put());
  if (FAILED(hr)) return hr;
  if (FAILED(hr = stream->SetStreamName(u"Audio Stream"))) return hr;
  if (FAILED(hr = stream->SetConnectionName(u"Audio"))) return hr;
  if (FAILED(hr = stream->SetStreamNumber(1))) return hr;
  if (FAILED(hr = profile->AddStream(stream.Get()))) return hr;
  std::u16string text;
  if (FAILED(hr = SaveProfileText(manager, profile.Get(), &text))) return hr;
  XmlDocument doc;
  if (!doc.LoadXml(TextUpToNul(text))) return E_FAIL;
  XmlElement config = doc.GetElementsByTagName(u"streamconfig").Item(0);
  XmlElement wave = config.SelectSingleNode(u"wmmediatype").SelectSingleNode(u"waveformatex");
  ReadProfileNumber(config, u"bitrate", &out->bitrate);
  ReadProfileNumber(wave, u"nChannels", &out->channels);
  ReadProfileNumber(wave, u"nSamplesPerSec", &out->samplesPerSec);
  return S_OK;
}

}  // namespace

void KolvatProfileManager::FindCodecsByName() {
  ComPtr<IWMProfileManager> manager;
  ComPtr<IWMCodecInfo3> codecs;
  if (FAILED(OpenCatalogue(runtime, &manager, &codecs))) return;
  try {
    if (!MatchNames(codecs.Get(), WMMEDIATYPE_Video, selection.videoCodecCount, kVideoCodecNames,
                    &selection.videoCodecByGeneration))
      return;
    MatchNames(codecs.Get(), WMMEDIATYPE_Audio, selection.audioCodecCount, kAudioCodecNames,
               &selection.audioCodecByGeneration);
  } catch (const std::bad_alloc&) {
    // A name too long to hold ends the lookup, as a refused name does.
  }
}

// A version outside 0..2 names no generation; it builds a 9.0 profile, so it
// prefers the 9 codecs.
LONG KolvatProfileManager::WantedGeneration() const {
  LONG v = settings.profileVersion;
  return v >= 0 && v < kGenerationCount ? v : kGeneration9;
}

bool KolvatProfileManager::ChooseVideoCodec() {
  LONG chosen = ChooseByGeneration(selection.videoCodecByGeneration, WantedGeneration());
  if (chosen < 0) return false;
  selection.videoCodecIndex = chosen;
  return true;
}

HRESULT KolvatProfileManager::ChooseAudioCodec() {
  selection.audioCodecIndex = 0;
  LONG chosen = ChooseByGeneration(selection.audioCodecByGeneration, WantedGeneration());
  if (chosen < 0) return S_FALSE;
  selection.audioCodecIndex = chosen;
  return ChooseAudioFormat();
}

HRESULT KolvatProfileManager::ChooseAudioFormat() {
  ComPtr<IWMProfileManager> manager;
  ComPtr<IWMCodecInfo3> codecs;
  if (FAILED(OpenCatalogue(runtime, &manager, &codecs))) return S_OK;  // keeps the previous format
  DWORD codec = static_cast<DWORD>(selection.audioCodecIndex);
  if (HRESULT hr = SetCodecVbrEnumeration(codecs.Get(), WMMEDIATYPE_Audio, codec, false, 0); FAILED(hr)) return hr;
  DWORD count = 0;
  if (HRESULT hr = codecs->GetCodecFormatCount(WMMEDIATYPE_Audio, codec, &count); FAILED(hr)) return hr;
  if (count == 0) return S_FALSE;

  // Wider than 32 bits so that no setting can overflow the sum.
  LONGLONG best = std::numeric_limits<LONGLONG>::max();
  LONG bestFormat = 0;
  for (DWORD p = 0; p < count; ++p) {
    ProbedFormat f;
    HRESULT hr = E_OUTOFMEMORY;
    try {
      hr = ProbeFormat(manager.Get(), codecs.Get(), codec, p, &f);
    } catch (const std::bad_alloc&) {
    }
    if (FAILED(hr)) return S_OK;  // keeps the previous format
    // One channel weighs as much as 1000 Hz or 1000 kbit/s.
    LONGLONG distance = 1000 * std::llabs(LONGLONG{f.channels} - settings.audioChannels) +
                        std::llabs(LONGLONG{f.samplesPerSec} - settings.audioFrequency) +
                        std::llabs(LONGLONG{f.bitrate / 1000} - settings.audioBitrate / 1000);
    if (distance < best) {  // the lower position wins a tie
      best = distance;
      bestFormat = static_cast<LONG>(p);
    }
  }
  selection.audioFormatIndex = bestFormat;
  return S_OK;
}

}  // namespace kolvat
