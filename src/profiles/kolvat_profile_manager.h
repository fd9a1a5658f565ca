#pragma once
// KolvatProfileManager: keeps a collection of custom encoding profiles, loads
// and saves it as a collection file, and builds new profiles from a handful
// of plain settings through the runtime.
//
// Every property getter shows the stored profile selected by profileNum;
// every setter writes ProfileSettings, which only AddProfile and
// UpdateProfile read.
//
// The members are spread over files by concern: kolvat_profile_manager.cc
// (creation, errors), profile_properties.cc (getters and setters),
// collection_file.cc, profile_building.cc, codec_lookup.cc,
// kolvat_profile_manager_dispatch.cc; stream_configuration.cc holds the
// stream builders.
#include <array>
#include <optional>
#include <string>

#include "errors/source_place.h"
#include "platform/com/error_info.h"
#include "platform/com/module_lock.h"
#include "platform/runtime.h"
#include "platform/wmf/profile_summary.h"
#include "profiles/ikolvat_profile_manager.h"

namespace kolvat {

struct ProfileSettings {
  std::optional<std::u16string> profileName;  // none: the profile is built without a name
  LONG hasAudio = 1;
  LONG hasVideo = 1;
  double videoFrameRate = 25.0;
  LONG videoWidth = 320;
  LONG videoHeight = 240;
  LONG videoBitrate = 300000;
  LONG audioFrequency = 44100;
  LONG audioChannels = 2;
  LONG audioBitrate = 64040;
  LONG videoSecPerKey = 6;
  LONG profileVersion = 2;  // 0 = 7.0, 1 = 8.0, 2 = 9.0
};

// Codec generations: the index into the by-name tables.
enum CodecGeneration { kGenerationV7 = 0, kGenerationV8 = 1, kGeneration9 = 2, kGenerationCount = 3 };

struct CodecSelection {
  LONG videoCodecIndex = 0;
  LONG videoCodecCount = 0;
  LONG audioCodecIndex = 0;
  LONG audioFormatIndex = 0;
  LONG audioCodecCount = 0;
  std::array<LONG, kGenerationCount> audioCodecByGeneration{-1, -1, -1};
  std::array<LONG, kGenerationCount> videoCodecByGeneration{-1, -1, -1};
};

class KolvatProfileManager : public ComImpl<IKolvatProfileManager, ISupportErrorInfo> {
 public:
  static constexpr LONG kMaxProfiles = 1000;

  // Reads the codec counts and looks the codecs up by name; fails with the
  // generic error when the runtime's profile manager or its codec catalogue
  // cannot be reached.
  static HRESULT Create(Runtime& runtime, KolvatProfileManager** out);
  static HRESULT Create(KolvatProfileManager** out) { return Create(DefaultRuntime(), out); }
  // The same for a class factory: alone or aggregated by `outer` (then only
  // IUnknown may be asked for), answering `riid`.
  static HRESULT CreateInstance(Runtime& runtime, IUnknown* outer, REFIID riid, void** ppv);

  // IDispatch
  HRESULT GetTypeInfoCount(unsigned* count) override;
  HRESULT GetTypeInfo(unsigned index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID riid, const WCHAR* const* names, unsigned count, LCID lcid, DISPID* dispids) override;
  [[nodiscard]] HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excepInfo, unsigned* argErr) override;

  // IKolvatProfileManager
  HRESULT LoadProfiles(BSTR fileName) override;
  HRESULT SaveProfiles(BSTR fileName) override;
  HRESULT AddProfile() override;
  HRESULT DeleteProfile(LONG ProfileIndex) override;
  HRESULT UpdateProfile(LONG ProfileIndex) override;
  HRESULT get_profileNum(LONG* pVal) override;
  HRESULT put_profileNum(LONG newVal) override;
  HRESULT get_profileVersion(LONG* pVal) override;
  HRESULT put_profileVersion(LONG newVal) override;
  HRESULT get_profileName(BSTR* pVal) override;
  HRESULT put_profileName(BSTR newVal) override;
  HRESULT get_profileCount(LONG* pVal) override;
  HRESULT get_videoWidth(LONG* pVal) override;
  HRESULT put_videoWidth(LONG newVal) override;
  HRESULT get_videoHeight(LONG* pVal) override;
  HRESULT put_videoHeight(LONG newVal) override;
  HRESULT get_videoFrameRate(double* pVal) override;
  HRESULT put_videoFrameRate(double newVal) override;
  HRESULT get_videoBitrate(LONG* pVal) override;
  HRESULT put_videoBitrate(LONG newVal) override;
  HRESULT get_videoSecPerKey(LONG* pVal) override;
  HRESULT put_videoSecPerKey(LONG newVal) override;
  HRESULT get_hasVideo(VARIANT_BOOL* pVal) override;
  HRESULT put_hasVideo(VARIANT_BOOL newVal) override;
  HRESULT get_audioFrequency(LONG* pVal) override;
  HRESULT put_audioFrequency(LONG newVal) override;
  HRESULT get_audioChannels(LONG* pVal) override;
  HRESULT put_audioChannels(LONG newVal) override;
  HRESULT get_audioBitrate(LONG* pVal) override;
  HRESULT put_audioBitrate(LONG newVal) override;
  HRESULT get_hasAudio(VARIANT_BOOL* pVal) override;
  HRESULT put_hasAudio(VARIANT_BOOL newVal) override;

  // ISupportErrorInfo
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // The member table behind IDispatch (also what the type information lists).
  static const DispatchTable& DispatchMembers();

  // For tests: what the last build chose, and a stored entry (null outside
  // the collection).
  const CodecSelection& Selection() const { return selection; }
  const ProfileSummary* StoredProfile(LONG index) const {
    return index >= 0 && index < profileCount ? &storedProfiles[static_cast<std::size_t>(index)] : nullptr;
  }

 protected:
  explicit KolvatProfileManager(Runtime& runtime = DefaultRuntime());
  ~KolvatProfileManager() override = default;

 private:
  // The generic error: 0x8004FFF6 "Unknown Error" from this class. With a
  // cause (the runtime's result, or what was missing), a failure mapped onto
  // it: the cause is recorded in the diagnostic log.
  static HRESULT GenericError();
  static HRESULT GenericError(HRESULT cause, SourcePlace where = SourcePlace::current());
  static HRESULT GenericError(const char* cause, SourcePlace where = SourcePlace::current());

  // Creation steps.
  [[nodiscard]] HRESULT ReadCodecCounts();
  void FindCodecsByName();

  // The stored profile shown by the getters; null outside the collection.
  const ProfileSummary* Shown() const;
  [[nodiscard]] HRESULT BuildProfileEntry(LONG target);

  bool ChooseVideoCodec();
  // S_OK, S_FALSE when the runtime offers no audio codec or format to
  // choose, or the runtime's failure.
  [[nodiscard]] HRESULT ChooseAudioCodec();
  [[nodiscard]] HRESULT ChooseAudioFormat();
  LONG WantedGeneration() const;

  Runtime& runtime;
  ModuleObjectCount moduleCount;  // keeps the module loaded while the object lives
  LONG profileCount = 0;
  std::array<ProfileSummary, kMaxProfiles> storedProfiles;
  LONG profileNum = 0;
  ProfileSettings settings;
  CodecSelection selection;
};

}  // namespace kolvat
