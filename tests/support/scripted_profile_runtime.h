#pragma once
// A scripted profile runtime: a profile manager with a small codec catalogue
// chosen by the test, profiles that serialise to profile XML of the usual
// vocabulary, and switches that make single calls fail. For the paths of the
// profile manager that the real runtime does not reach on demand.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/wmf/profile.h"

namespace kolvat::test {

struct ScriptedAudioFormat {
  WORD channels = 2;
  DWORD samplesPerSec = 44100;
  DWORD bitrate = 64000;
};

struct ScriptedCodec {
  std::u16string name;
  std::vector<ScriptedAudioFormat> audioFormats;  // audio codecs only; a video codec has one template
  bool hasVbrSetting = true;  // false: "_VBRENABLED" is NS_E_UNSUPPORTED_PROPERTY
};

// What a stream looked like when it was added to a profile.
struct AddedStream {
  GUID type{};
  WORD number = 0;
  std::u16string name;
  std::u16string connection;
  DWORD bitrate = 0;
  DWORD bufferWindow = 0;
  std::u16string language;
  MediaTypeBuffer mediaType;
  LONGLONG maxKeyFrameSpacing = 0;
  DWORD quality = 0;
  std::map<std::u16string, DWORD> properties;  // vault properties (BOOL and DWORD)
};

struct EnumerationSetting {
  GUID majorType{};
  DWORD codec = 0;
  std::u16string name;
  DWORD value = 0;
};

struct ProfileRuntimeScript {
  std::vector<ScriptedCodec> videoCodecs;
  std::vector<ScriptedCodec> audioCodecs;

  // Switches. managersAllowed: how many profile managers may still be made
  // (-1 for any number).
  int managersAllowed = -1;
  bool noCodecInfo = false;
  bool failVideoCodecCount = false;
  bool failAudioCodecCount = false;
  int failVideoCodecNameAt = -1;
  int failAudioCodecNameAt = -1;
  int failAudioFormatAt = -1;  // GetCodecFormat of this audio format position fails
  bool failCreateEmptyProfile = false;
  bool failLoadProfile = false;
  bool failSaveProfile = false;
  int saveProfilesAllowed = -1;  // SaveProfile calls that may still succeed (-1 for any number)
  bool failAddStream = false;
  bool failSetName = false;
  bool failGetVersion = false;
  bool failGetName = false;
  bool noPropertyVault = false;
  bool vaultRefusesVbr = false;
  bool vaultRefusesAll = false;

  // Records.
  int managersCreated = 0;
  std::vector<EnumerationSetting> enumerationSettings;
  std::vector<AddedStream> addedStreams;
  std::vector<WMT_VERSION> emptyProfileVersions;
  std::vector<std::optional<std::u16string>> namesSet;
};

// Six codecs: "Windows Media Video V7", "V8", "9" and "Windows Media Audio
// V7", "V8", "9", each audio codec with the same formats:
// 0: 22050 Hz mono 20 kbit/s, 1: 44100 Hz mono 64 kbit/s, 2: 32000 Hz stereo
// 64 kbit/s, 3: 44100 Hz stereo 64016 bit/s, 4: 44100 Hz stereo 128 kbit/s.
ProfileRuntimeScript SixCodecCatalogue();

class ScriptedProfileRuntime : public Runtime {
 public:
  explicit ScriptedProfileRuntime(ProfileRuntimeScript script = SixCodecCatalogue())
      : scriptState(std::make_shared<ProfileRuntimeScript>(std::move(script))) {}
  ProfileRuntimeScript& script() { return *scriptState; }

  HRESULT WMCreateSyncReader(IUnknown*, DWORD, IWMSyncReader**) override { return E_NOTIMPL; }
  HRESULT WMCreateWriter(IUnknown*, IWMWriter**) override { return E_NOTIMPL; }
  HRESULT WMCreateProfileManager(IWMProfileManager** manager) override;
  HRESULT CreateAudioFormatConverter(IAudioFormatConverter**) override { return E_NOTIMPL; }

 private:
  // Shared with the objects handed out, which may outlive a test's runtime.
  std::shared_ptr<ProfileRuntimeScript> scriptState;
};

}  // namespace kolvat::test
