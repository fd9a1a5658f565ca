// The system profile catalogue: the profiles a file can be written with.
#include <cstring>

#include "errors/error_codes.h"
#include "mediafile/wmv_file.h"
#include "platform/wmf/media_type_builders.h"
#include "platform/wmf/system_profiles.h"
#include "platform/wmf/two_step_read.h"
#include "platform/xml/xml_document.h"
#include "platform/wmf/profile_summary.h"

namespace kolvat {

namespace {
VARIANT_BOOL AsVariantBool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }
}  // namespace

HRESULT WMVFile::LoadWMVProfileFile(BSTR profileFileName) {
  catalogueCount = 0;
  XmlDocument document;
  std::string path = SysStringLen(profileFileName) == 0 ? SystemProfileFilePath() : BstrToUtf8(profileFileName);
  if (!document.Load(path)) return ReportError(ErrUnexpected);
  XmlElement root = document.SelectSingleNode(u"PRX");
  if (!root) return ReportError(ErrUnexpected);
  XmlNodeList profiles = root.GetElementsByTagName(u"profile");
  // The table never grows: profiles past its end are not loaded.
  for (XmlElement profile = profiles.NextNode(); profile && catalogueCount < kCatalogueSize;
       profile = profiles.NextNode()) {
    const std::size_t t = static_cast<std::size_t>(catalogueCount);
    ProfileSummary summary = ReadProfileSummary(profile, /*readVideoMediaProps=*/false);
    profileCatalogue.hasAudio[t] = AsVariantBool(summary.hasAudio);
    profileCatalogue.hasVideo[t] = AsVariantBool(summary.hasVideo);
    profileCatalogue.videoFrameRate[t] = summary.videoFrameRate;
    profileCatalogue.videoWidth[t] = summary.videoWidth;
    profileCatalogue.videoHeight[t] = summary.videoHeight;
    profileCatalogue.videoBitrate[t] = summary.videoBitrate;
    profileCatalogue.audioFrequency[t] = summary.audioFrequency;
    profileCatalogue.audioChannels[t] = summary.audioChannels;
    profileCatalogue.audioBitrate[t] = summary.audioBitrate;
    profileCatalogue.text[t] = std::move(summary.text);
    ++catalogueCount;
  }
  return S_OK;
}

HRESULT WMVFile::SetWMVProfileNum(LONG nProfile) {
  if (catalogueCount == 0) return ReportError(ErrUnexpected);
  if (openState != Closed) return ReportError(ErrInvalidOperation);
  currentProfileNumber = nProfile < 1 ? 1 : nProfile > catalogueCount ? catalogueCount : nProfile;
  const std::size_t entry = static_cast<std::size_t>(currentProfileNumber - 1);

  ComPtr<IWMProfile> profile;
  lastResult = profileManager->LoadProfileByData(profileCatalogue.text[entry].c_str(), profile.Put());
  if (FAILED(lastResult)) return ReportError(ErrUnexpected, lastResult);
  currentProfile = profile;

  selectedProfile.hasAudio = profileCatalogue.hasAudio[entry];
  selectedProfile.hasVideo = profileCatalogue.hasVideo[entry];
  selectedProfile.videoFrameRate = profileCatalogue.videoFrameRate[entry];
  selectedProfile.videoWidth = profileCatalogue.videoWidth[entry];
  selectedProfile.videoHeight = profileCatalogue.videoHeight[entry];
  selectedProfile.videoBitrate = profileCatalogue.videoBitrate[entry];
  selectedProfile.audioFrequency = profileCatalogue.audioFrequency[entry];
  selectedProfile.audioChannels = profileCatalogue.audioChannels[entry];
  selectedProfile.audioBitrate = profileCatalogue.audioBitrate[entry];

  lastResult = writer->SetProfile(currentProfile.Get());
  if (FAILED(lastResult)) return ReportError(ErrUnexpected, lastResult);

  // The flags say what the writer really takes, not what the text claimed.
  selectedProfile.hasAudio = VARIANT_FALSE;
  selectedProfile.hasVideo = VARIANT_FALSE;

  std::u16string name;
  lastResult = ReadProfileName(currentProfile.Get(), &name);
  if (FAILED(lastResult)) return ReportError(ErrUnexpected, lastResult);
  currentProfileName = Bstr(std::u16string_view(name));

  DWORD inputs = 0;
  lastResult = writer->GetInputCount(&inputs);
  if (FAILED(lastResult)) return ReportError(ErrUnexpected, lastResult);
  for (DWORD i = 0; i < inputs; ++i) {
    ComPtr<IWMInputMediaProps> props;
    GUID major{};
    MediaTypeBuffer copy;
    if (FAILED(lastResult = writer->GetInputProps(i, props.Put())) || FAILED(lastResult = props->GetType(&major)) ||
        FAILED(lastResult = CopyMediaType(props.Get(), &copy)))
      return ReportError(ErrUnexpected, lastResult);
    const WM_MEDIA_TYPE* type = copy.Get();
    if (major == WMMEDIATYPE_Audio) {
      // A format block shorter than a WAVEFORMATEX leaves zeros for the rest.
      audioFormat = WAVEFORMATEX{};
      if (type->pbFormat)
        std::memcpy(&audioFormat, type->pbFormat, std::min<std::size_t>(type->cbFormat, sizeof audioFormat));
      selectedProfile.hasAudio = VARIANT_TRUE;
    } else if (major == WMMEDIATYPE_Video) {
      selectedProfile.hasVideo = VARIANT_TRUE;
    }
  }
  return S_OK;
}

HRESULT WMVFile::GetWMVProfileNum(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = currentProfileNumber;
  return S_OK;
}

HRESULT WMVFile::GetWMVProfileCount(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = catalogueCount;
  return S_OK;
}

HRESULT WMVFile::GetWMVProfileName(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = currentProfileName.IsNull() ? nullptr : SysAllocStringLen(currentProfileName.Get(), currentProfileName.Length());
  return S_OK;
}

}  // namespace kolvat
