// The system profile catalogue: the profiles a file can be written with.
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <vector>

#include "errors/error_codes.h"
#include "mediafile/wmv_file.h"
#include "platform/diagnostic_log.h"
#include "platform/wmf/media_type_builders.h"
#include "platform/wmf/profile_summary.h"
#include "platform/wmf/system_profiles.h"
#include "platform/wmf/two_step_read.h"
#include "platform/xml/xml_document.h"

namespace kolvat {

namespace {

// What tells a profile file on disk from another under its name.
struct FileStamp {
  std::uintmax_t size = 0;
  std::filesystem::file_time_type modified{};
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

bool StampOf(const std::string& path, FileStamp* stamp) {
  std::error_code ec;
  stamp->size = std::filesystem::file_size(path, ec);
  if (ec) return false;
  stamp->modified = std::filesystem::last_write_time(path, ec);
  return !ec;
}

// Every object loads the system profile file as it is made: the entries of
// the file loaded last are kept for the process and taken again while that
// file is unchanged on disk, rather than parsed again.
struct LoadedCatalogue {
  std::mutex mutex;
  std::string path;
  FileStamp stamp;
  std::vector<ProfileSummary> entries;
};

LoadedCatalogue& Loaded() {
  static LoadedCatalogue loaded;
  return loaded;
}

}  // namespace

HRESULT WMVFile::LoadWMVProfileFile(BSTR profileFileName) {
  catalogueCount = 0;
  std::string path = SysStringLen(profileFileName) == 0 ? SystemProfileFilePath() : BstrToUtf8(profileFileName);
  // Stamped before it is read: a file changed meanwhile looks changed.
  FileStamp stamp;
  const bool stamped = StampOf(path, &stamp);
  if (stamped) {
    LoadedCatalogue& loaded = Loaded();
    std::lock_guard lock(loaded.mutex);
    if (loaded.path == path && loaded.stamp == stamp) {
      try {
        for (const ProfileSummary& entry : loaded.entries)
          profileCatalogue[static_cast<std::size_t>(catalogueCount++)] = entry;
        return S_OK;
      } catch (const std::bad_alloc&) {
        catalogueCount = 0;  // read it afresh
      }
    }
  }
  XmlDocument document;
  if (!document.Load(path)) return ReportError(ErrUnexpected);
  XmlElement root = document.SelectSingleNode(u"PRX");
  if (!root) return ReportError(ErrUnexpected);
  XmlNodeList profiles = root.GetElementsByTagName(u"profile");
  // The table never grows: profiles past its end are not loaded.
  for (XmlElement profile = profiles.NextNode(); profile && catalogueCount < kCatalogueSize;
       profile = profiles.NextNode()) {
    std::u16string outOfRange;
    profileCatalogue[static_cast<std::size_t>(catalogueCount)] =
        ReadProfileSummary(profile, /*readVideoMediaProps=*/false, &outOfRange);
    // A number that does not fit its field refuses the file, by its name.
    if (!outOfRange.empty()) {
      catalogueCount = 0;
      if (diag::Enabled()) diag::Write("LoadWMVProfileFile", "\"" + Utf16ToUtf8(outOfRange) + "\" out of range");
      return ReportError(ErrUnexpected);
    }
    ++catalogueCount;
  }
  if (stamped) {
    LoadedCatalogue& loaded = Loaded();
    std::lock_guard lock(loaded.mutex);
    try {
      loaded.entries.assign(profileCatalogue.begin(), profileCatalogue.begin() + catalogueCount);
      loaded.path = path;
      loaded.stamp = stamp;
    } catch (const std::bad_alloc&) {
      loaded.entries.clear();
      loaded.path.clear();
    }
  }
  return S_OK;
}

// Selection is refused while a file is open, because it replaces the profile of the one writer the
// object keeps for its whole life.
HRESULT WMVFile::SetWMVProfileNum(LONG nProfile) {
  if (catalogueCount == 0) return ReportError(ErrUnexpected);
  if (openState != Closed) return ReportError(ErrInvalidOperation);
  // Profile numbers start at 1 and are held to the catalogue. With 20 entries, 0 selects 1 and 25
  // selects 20, and the table index is one less. The empty-catalogue check above keeps the upper
  // end at 1 or more.
  currentProfileNumber = nProfile < 1 ? 1 : nProfile > catalogueCount ? catalogueCount : nProfile;
  const ProfileSummary& entry = profileCatalogue[static_cast<std::size_t>(currentProfileNumber - 1)];

  ComPtr<IWMProfile> profile;
  if (HRESULT hr = profileManager->LoadProfileByData(entry.text.c_str(), profile.Put()); FAILED(hr))
    return ReportError(ErrUnexpected, hr);
  currentProfile = profile;

  selectedProfile = entry;  // the values only: the text stays in the catalogue

  // The writer must have the profile before its inputs are counted below, since those inputs
  // follow from the profile set.
  if (HRESULT hr = writer->SetProfile(currentProfile.Get()); FAILED(hr)) return ReportError(ErrUnexpected, hr);

  // The flags say what the writer really takes, not what the text claimed.
  selectedProfile.hasAudio = false;
  selectedProfile.hasVideo = false;

  std::u16string name;
  if (HRESULT hr = ReadProfileName(currentProfile.Get(), &name); FAILED(hr)) return ReportError(ErrUnexpected, hr);
  currentProfileName = Bstr(std::u16string_view(name));

  DWORD inputs = 0;
  if (HRESULT hr = writer->GetInputCount(&inputs); FAILED(hr)) return ReportError(ErrUnexpected, hr);
  for (DWORD i = 0; i < inputs; ++i) {
    ComPtr<IWMInputMediaProps> props;
    GUID major{};
    MediaTypeBuffer copy;
    HRESULT hr = S_OK;
    // The order matters: the properties object must exist before its type is read and copied. The
    // chain stops at the first failure, and hr keeps that result as the reported cause.
    if (FAILED(hr = writer->GetInputProps(i, props.Put())) || FAILED(hr = props->GetType(&major)) ||
        FAILED(hr = CopyMediaType(props.Get(), &copy)))
      return ReportError(ErrUnexpected, hr);
    const WM_MEDIA_TYPE* type = copy.Get();
    if (major == WMMEDIATYPE_Audio) {
      // A format block shorter than a WAVEFORMATEX leaves zeros for the rest.
      file.audioFormat = WAVEFORMATEX{};
      // The smaller size wins, so neither block is overrun. A 16-byte PCM format fills the first
      // 16 of the 18 bytes and cbSize stays 0; a longer format loses its extra bytes.
      if (type->pbFormat)
        std::memcpy(&file.audioFormat, type->pbFormat, std::min<std::size_t>(type->cbFormat, sizeof file.audioFormat));
      selectedProfile.hasAudio = true;
    } else if (major == WMMEDIATYPE_Video) {
      selectedProfile.hasVideo = true;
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

// Before any profile has been selected the result is a null string with S_OK. Otherwise the caller
// gets a copy of its own to free.
HRESULT WMVFile::GetWMVProfileName(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal =
      currentProfileName.IsNull() ? nullptr : SysAllocStringLen(currentProfileName.Get(), currentProfileName.Length());
  return S_OK;
}

}  // namespace kolvat
