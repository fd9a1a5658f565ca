/*
 * Plays the profile runtime from a shared ProfileRuntimeScript, which says what the catalogue
 * holds and which calls fail, and which records what the code under test did.
 * WMCreateProfileManager hands out a manager, which makes or loads profiles and offers codec
 * formats as stream objects. The caller adjusts such a stream and gives it to AddStream, and
 * SaveProfile turns the profile into XML text. Managers, profiles and streams hold the same
 * script, so a switch changed during a test reaches objects that already exist.
 */
#include "support/scripted_profile_runtime.h"

#include <cstdlib>
#include <cstring>

#include "platform/com/bstr.h"
#include "platform/xml/xml_document.h"

namespace kolvat::test {

namespace {

using Script = std::shared_ptr<ProfileRuntimeScript>;

// Two-step copy of a name into a caller's buffer (lengths count the NUL).
template <class Len>
HRESULT CopyName(const std::u16string& text, WCHAR* buffer, Len* length) {
  // Len is WORD for stream names and DWORD for profile and codec names.
  if (!length) return E_POINTER;
  // One more than the text for the terminator: a name of 5 characters needs 6, and an empty one
  // needs 1.
  Len needed = static_cast<Len>(text.size() + 1);
  if (!buffer) {
    *length = needed;
    return S_OK;
  }
  // On this return neither the buffer nor *length has been touched.
  if (*length < needed) return ASF_E_BUFFERTOOSMALL;
  // needed includes the terminator that c_str() supplies, so no separate write follows.
  std::memcpy(buffer, text.c_str(), needed * sizeof(WCHAR));
  *length = needed;
  return S_OK;
}

MediaTypeBuffer AudioMediaType(const ScriptedAudioFormat& f) {
  WAVEFORMATEX wave;
  wave.wFormatTag = 0x161;
  wave.nChannels = f.channels;
  wave.nSamplesPerSec = f.samplesPerSec;
  // Bits to bytes, remainder dropped: 20000 gives 2500 and 64016 gives 8002.
  wave.nAvgBytesPerSec = f.bitrate / 8;
  wave.nBlockAlign = 2973;
  wave.wBitsPerSample = 16;
  WM_MEDIA_TYPE mt{};
  mt.majortype = WMMEDIATYPE_Audio;
  mt.subtype = WMMEDIASUBTYPE_WMAudioV2;
  mt.bFixedSizeSamples = TRUE;
  mt.lSampleSize = wave.nBlockAlign;
  mt.formattype = WMFORMAT_WaveFormatEx;
  mt.cbFormat = sizeof wave;
  // wave lives only until the return, so the MediaTypeBuffer built below must take its own copy of
  // the format.
  mt.pbFormat = reinterpret_cast<BYTE*>(&wave);
  return MediaTypeBuffer(mt);
}

// The format a video codec offers before a caller has chosen size and rate. Values such as a frame
// time of 1 are placeholders that a test can tell apart from what the caller fills in.
MediaTypeBuffer VideoTemplate(DWORD codec) {
  VIDEOINFOHEADER vih;
  vih.rcSource = {1, 2, 0, 0};  // left and top must survive the builder
  vih.rcTarget = {1, 2, 0, 0};
  vih.AvgTimePerFrame = 1;
  vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih.bmiHeader.biPlanes = 1;
  vih.bmiHeader.biBitCount = 24;
  // The catalogue index picks the last character: 0 gives WMV1, 1 gives WMV2, 2 gives WMV3, and 3
  // starts again at WMV1.
  vih.bmiHeader.biCompression = MakeFourCC('W', 'M', 'V', static_cast<char>('1' + codec % 3));
  vih.bmiHeader.biSizeImage = 12345;
  WM_MEDIA_TYPE mt{};
  mt.majortype = WMMEDIATYPE_Video;
  // Derived from the FourCC just set, so subtype and header cannot disagree.
  mt.subtype = SubtypeFromFourCC(vih.bmiHeader.biCompression);
  mt.bTemporalCompression = TRUE;
  mt.formattype = WMFORMAT_VideoInfo;
  mt.cbFormat = sizeof vih;
  mt.pbFormat = reinterpret_cast<BYTE*>(&vih);
  return MediaTypeBuffer(mt);
}

// A stream whose whole state is the AddedStream in s. The profile copies that struct in and out
// directly, which is why it is public, and the three interfaces are views of it.
class ScriptedStream : public ComImpl<IWMStreamConfig3, IWMVideoMediaProps, IWMPropertyVault> {
 public:
  ScriptedStream(Script script, const GUID& type) : scriptState(std::move(script)) { s.type = type; }
  AddedStream s;

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    // Cleared before the refusals below, so a caller that gets E_NOINTERFACE also finds a null
    // pointer.
    if (ppv) *ppv = nullptr;
    // An audio stream has no video properties, although the class implements the interface for
    // both kinds.
    if (riid == IWMVideoMediaProps::iid && !(s.type == WMMEDIATYPE_Video)) return E_NOINTERFACE;
    if (riid == IWMPropertyVault::iid && scriptState->noPropertyVault) return E_NOINTERFACE;
    return ComImpl::QueryInterface(riid, ppv);
  }

  // IWMStreamConfig
  HRESULT GetStreamType(GUID* type) override { return type ? (*type = s.type, S_OK) : E_POINTER; }
  HRESULT GetStreamNumber(WORD* number) override { return number ? (*number = s.number, S_OK) : E_POINTER; }
  HRESULT SetStreamNumber(WORD number) override {
    // The range of stream numbers that an ASF file can hold.
    if (number < 1 || number > 63) return E_INVALIDARG;
    s.number = number;
    return S_OK;
  }
  HRESULT GetStreamName(WCHAR* name, WORD* length) override { return CopyName(s.name, name, length); }
  HRESULT SetStreamName(const WCHAR* name) override { return Set(&s.name, name); }
  HRESULT GetConnectionName(WCHAR* name, WORD* length) override { return CopyName(s.connection, name, length); }
  HRESULT SetConnectionName(const WCHAR* name) override { return Set(&s.connection, name); }
  HRESULT GetBitrate(DWORD* bitrate) override { return bitrate ? (*bitrate = s.bitrate, S_OK) : E_POINTER; }
  HRESULT SetBitrate(DWORD bitrate) override { return s.bitrate = bitrate, S_OK; }
  HRESULT GetBufferWindow(DWORD* ms) override { return ms ? (*ms = s.bufferWindow, S_OK) : E_POINTER; }
  HRESULT SetBufferWindow(DWORD ms) override { return s.bufferWindow = ms, S_OK; }
  HRESULT GetLanguage(WCHAR* language, WORD* length) override { return CopyName(s.language, language, length); }
  HRESULT SetLanguage(const WCHAR* language) override { return Set(&s.language, language); }

  // IWMMediaProps, IWMVideoMediaProps
  HRESULT GetType(GUID* type) override { return GetStreamType(type); }
  HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) override {
    if (!size) return E_POINTER;
    // A stream from CreateNewStream has no media type until SetMediaType; those from
    // GetCodecFormat start with one.
    if (s.mediaType.Empty()) return NS_E_NOT_CONFIGURED;
    if (!type) {
      *size = s.mediaType.Size();
      return S_OK;
    }
    if (*size < s.mediaType.Size()) return ASF_E_BUFFERTOOSMALL;
    s.mediaType.CopyTo(type);
    *size = s.mediaType.Size();
    return S_OK;
  }
  HRESULT SetMediaType(const WM_MEDIA_TYPE* type) override {
    if (!type) return E_POINTER;
    // The major type is fixed when the stream is made, so audio settings cannot be put on a video
    // stream or the reverse.
    if (!(type->majortype == s.type)) return NS_E_INVALID_INPUT_FORMAT;
    s.mediaType.Assign(*type);
    return S_OK;
  }
  HRESULT GetMaxKeyFrameSpacing(LONGLONG* spacing) override {
    return spacing ? (*spacing = s.maxKeyFrameSpacing, S_OK) : E_POINTER;
  }
  HRESULT SetMaxKeyFrameSpacing(LONGLONG spacing) override { return s.maxKeyFrameSpacing = spacing, S_OK; }
  HRESULT GetQuality(DWORD* quality) override { return quality ? (*quality = s.quality, S_OK) : E_POINTER; }
  // Quality runs from 0 to 100, and a refused value leaves the old one in place.
  HRESULT SetQuality(DWORD quality) override { return quality > 100 ? E_INVALIDARG : (s.quality = quality, S_OK); }

  // IWMPropertyVault
  HRESULT GetPropertyCount(DWORD* count) override {
    return count ? (*count = static_cast<DWORD>(s.properties.size()), S_OK) : E_POINTER;
  }
  HRESULT GetPropertyByName(const WCHAR* name, WMT_ATTR_DATATYPE* type, BYTE* value, DWORD* size) override {
    auto it = s.properties.find(name ? name : u"");
    if (it == s.properties.end()) return ASF_E_NOTFOUND;
    if (!size) return E_POINTER;
    // Values are stored as four bytes without their type, so one set as WMT_TYPE_BOOL reads back
    // as a DWORD.
    if (type) *type = WMT_TYPE_DWORD;
    // Without a value buffer the call reports just type and size.
    if (value) {
      if (*size < 4) return ASF_E_BUFFERTOOSMALL;
      std::memcpy(value, &it->second, 4);
    }
    *size = 4;
    return S_OK;
  }
  HRESULT SetProperty(const WCHAR* name, WMT_ATTR_DATATYPE type, const BYTE* value, DWORD size) override {
    // The vault takes four-byte numbers and nothing else, which is what lets the getter copy a
    // fixed 4 bytes.
    if (!name || !value || size != 4 || (type != WMT_TYPE_DWORD && type != WMT_TYPE_BOOL)) return E_INVALIDARG;
    std::u16string key(name);
    // The script can refuse the vault as a whole or just "_VBRENABLED", so a test can see how the
    // caller copes with a codec that lacks variable bitrate.
    if (scriptState->vaultRefusesAll || (scriptState->vaultRefusesVbr && key == u"_VBRENABLED"))
      return NS_E_UNSUPPORTED_PROPERTY;
    DWORD v;
    // memcpy, because a BYTE pointer need not be aligned for a DWORD.
    std::memcpy(&v, value, 4);
    s.properties[key] = v;
    return S_OK;
  }
  HRESULT GetPropertyByIndex(DWORD, WCHAR*, DWORD*, WMT_ATTR_DATATYPE*, BYTE*, DWORD*) override { return E_NOTIMPL; }
  HRESULT CopyPropertiesFrom(IWMPropertyVault*) override { return E_NOTIMPL; }
  HRESULT Clear() override { return s.properties.clear(), S_OK; }

 private:
  // Shared by the text setters. Null is refused and leaves the field as it was; an empty string is
  // accepted and clears it.
  static HRESULT Set(std::u16string* field, const WCHAR* text) {
    if (!text) return E_POINTER;
    *field = text;
    return S_OK;
  }
  Script scriptState;
};

// Null for a null pointer and for a stream of another implementation.
ScriptedStream* AsScripted(IWMStreamConfig* stream) { return dynamic_cast<ScriptedStream*>(stream); }

// Makes text fit for a quoted XML attribute. It looks at the input one character at a time, so the
// '&' of an entity it has written is not escaped again: a<b becomes a&lt;b. Bytes of longer UTF-8
// characters match no case and pass through.
std::string Escape(const std::u16string& text) {
  std::string out;
  for (char c : Utf16ToUtf8(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Profile XML of the usual vocabulary, one element a line.
std::u16string Serialise(WMT_VERSION version, const std::optional<std::u16string>& name,
                         const std::u16string& description, const std::vector<AddedStream>& streams) {
  // An absent name is written as an empty attribute, so the text alone does not tell the two
  // apart.
  std::string x = "<profile version=\"" + std::to_string(static_cast<long>(version)) + "\" storageformat=\"1\" name=\"" +
                  Escape(name.value_or(u"")) + "\" description=\"" + Escape(description) + "\">\n";
  for (const AddedStream& s : streams) {
    bool video = s.type == WMMEDIATYPE_Video;
    x += "  <streamconfig majortype=\"" + GuidToString(s.type) + "\" streamnumber=\"" + std::to_string(s.number) +
         "\" streamname=\"" + Escape(s.name) + "\" inputname=\"" + Escape(s.connection) + "\" bitrate=\"" +
         std::to_string(s.bitrate) + "\" bufferwindow=\"" + std::to_string(s.bufferWindow) +
         "\" rfc1766langid=\"" + Escape(s.language) + "\">\n";
    // The spacing and quality fields exist in an audio stream too but mean nothing there, so they
    // are left out.
    if (video)
      x += "    <videomediaprops maxkeyframespacing=\"" + std::to_string(s.maxKeyFrameSpacing) + "\" quality=\"" +
           std::to_string(s.quality) + "\"/>\n";
    const WM_MEDIA_TYPE* mt = s.mediaType.Get();
    // A stream that was never given a media type is still written, without this element.
    if (mt) {
      x += "    <wmmediatype subtype=\"" + GuidToString(mt->subtype) + "\">\n";
      if (const WAVEFORMATEX* w = s.mediaType.FormatAs<WAVEFORMATEX>())
        x += "      <waveformatex wFormatTag=\"" + std::to_string(w->wFormatTag) + "\" nChannels=\"" +
             std::to_string(w->nChannels) + "\" nSamplesPerSec=\"" + std::to_string(w->nSamplesPerSec) +
             "\" nAvgBytesPerSec=\"" + std::to_string(w->nAvgBytesPerSec) + "\"/>\n";
      // The kind is tested first, so an audio format block is not asked for as a video header.
      if (const VIDEOINFOHEADER* v = video ? s.mediaType.FormatAs<VIDEOINFOHEADER>() : nullptr)
        x += "      <videoinfoheader dwbitrate=\"" + std::to_string(v->dwBitRate) + "\" avgtimeperframe=\"" +
             std::to_string(v->AvgTimePerFrame) + "\">\n        <rcsource left=\"" + std::to_string(v->rcSource.left) +
             "\" top=\"" + std::to_string(v->rcSource.top) + "\" right=\"" + std::to_string(v->rcSource.right) +
             "\" bottom=\"" + std::to_string(v->rcSource.bottom) + "\"/>\n        <rctarget left=\"" +
             std::to_string(v->rcTarget.left) + "\" top=\"" + std::to_string(v->rcTarget.top) + "\" right=\"" +
             std::to_string(v->rcTarget.right) + "\" bottom=\"" + std::to_string(v->rcTarget.bottom) +
             "\"/>\n        <bitmapinfoheader biwidth=\"" + std::to_string(v->bmiHeader.biWidth) +
             "\" biheight=\"" + std::to_string(v->bmiHeader.biHeight) + "\"/>\n      </videoinfoheader>\n";
      x += "    </wmmediatype>\n";
    }
    x += "  </streamconfig>\n";
  }
  x += "</profile>";
  return Utf8ToUtf16(x);
}

// The text of a profile has two sources. One loaded from data keeps that text in rawText and gives
// it back unchanged; a successful SetName, SetDescription or AddStream drops it, and from then on
// the text is built from the fields. A new method that changes the profile must reset rawText too,
// or its change will not show in the saved text.
class ScriptedProfile : public ComImpl<IWMProfile> {
 public:
  ScriptedProfile(Script script, WMT_VERSION version) : scriptState(std::move(script)), profileVersion(version) {}

  std::u16string Text() const {
    if (rawText) return *rawText;
    std::vector<AddedStream> streams;
    // Takes the streams as they are now, so edits made through a pointer from GetStream are
    // included.
    for (const auto& s : streamList) streams.push_back(s->s);
    return Serialise(profileVersion, nameText, descriptionText, streams);
  }
  // Takes over the text and the root's attributes but no streams. A loaded profile therefore
  // counts 0 streams until AddStream, and once rawText is dropped the built text lists just the
  // streams added since.
  void LoadedFrom(std::u16string raw, std::optional<std::u16string> name, std::u16string description) {
    rawText = std::move(raw);
    nameText = std::move(name);
    descriptionText = std::move(description);
  }

  HRESULT GetVersion(WMT_VERSION* version) override {
    if (!version) return E_POINTER;
    if (scriptState->failGetVersion) return E_FAIL;
    *version = profileVersion;
    return S_OK;
  }
  HRESULT GetName(WCHAR* name, DWORD* length) override {
    if (scriptState->failGetName) return E_FAIL;
    return CopyName(nameText.value_or(u""), name, length);
  }
  HRESULT SetName(const WCHAR* name) override {
    // Noted before the failure switch, so a test also sees attempts that failed. A null name is
    // kept as nullopt, distinct from an empty one.
    scriptState->namesSet.push_back(name ? std::optional<std::u16string>(name) : std::nullopt);
    if (scriptState->failSetName) return E_FAIL;
    nameText = name ? std::optional<std::u16string>(name) : std::nullopt;
    rawText.reset();
    return S_OK;
  }
  HRESULT GetDescription(WCHAR* description, DWORD* length) override {
    return CopyName(descriptionText, description, length);
  }
  HRESULT SetDescription(const WCHAR* description) override {
    if (!description) return E_POINTER;
    descriptionText = description;
    rawText.reset();
    return S_OK;
  }
  HRESULT GetStreamCount(DWORD* count) override {
    return count ? (*count = static_cast<DWORD>(streamList.size()), S_OK) : E_POINTER;
  }
  HRESULT GetStream(DWORD index, IWMStreamConfig** stream) override {
    if (!stream) return E_POINTER;
    if (index >= streamList.size()) return E_INVALIDARG;
    *stream = streamList[index].Get();
    (*stream)->AddRef();
    return S_OK;
  }
  HRESULT GetStreamByNumber(WORD number, IWMStreamConfig** stream) override {
    // Searches by the number stored in the stream and leaves the null check and the added
    // reference to GetStream.
    for (DWORD i = 0; i < streamList.size(); ++i)
      if (streamList[i]->s.number == number) return GetStream(i, stream);
    return NS_E_INVALID_STREAM;
  }
  HRESULT RemoveStream(IWMStreamConfig*) override { return E_NOTIMPL; }
  HRESULT RemoveStreamByNumber(WORD) override { return E_NOTIMPL; }
  HRESULT AddStream(IWMStreamConfig* stream) override {
    ScriptedStream* s = AsScripted(stream);
    // A stream from elsewhere has no AddedStream to copy.
    if (!s) return E_INVALIDARG;
    if (scriptState->failAddStream) return E_FAIL;
    // The profile keeps its own copy, so the caller may go on changing or reusing its stream
    // without altering what was added.
    auto copy = MakeCom<ScriptedStream>(scriptState, s->s.type);
    copy->s = s->s;
    streamList.push_back(copy);
    // A second snapshot for the test to inspect. Unlike the names in SetName, a refused stream is
    // not noted, since the failure returns earlier.
    scriptState->addedStreams.push_back(s->s);
    rawText.reset();
    return S_OK;
  }
  HRESULT ReconfigStream(IWMStreamConfig*) override { return E_NOTIMPL; }
  HRESULT CreateNewStream(REFGUID type, IWMStreamConfig** stream) override {
    if (!stream) return E_POINTER;
    *stream = MakeCom<ScriptedStream>(scriptState, type).Detach();
    return S_OK;
  }

 private:
  Script scriptState;
  WMT_VERSION profileVersion;
  std::optional<std::u16string> nameText;
  std::u16string descriptionText;
  std::vector<ComPtr<ScriptedStream>> streamList;
  std::optional<std::u16string> rawText;  // the text it was loaded from, given back unchanged
};

// Manager and codec catalogue in one object, as callers reach the second by QueryInterface on the
// first. It has no state beyond the script, so two managers behave alike.
class ScriptedProfileManager : public ComImpl<IWMProfileManager, IWMCodecInfo3> {
 public:
  explicit ScriptedProfileManager(Script script) : scriptState(std::move(script)) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv) *ppv = nullptr;
    // Lets a test act out a runtime without the codec interface.
    if (riid == IWMCodecInfo3::iid && scriptState->noCodecInfo) return E_NOINTERFACE;
    return ComImpl::QueryInterface(riid, ppv);
  }

  // IWMProfileManager
  HRESULT CreateEmptyProfile(WMT_VERSION version, IWMProfile** profile) override {
    if (!profile) return E_POINTER;
    // The version asked for is recorded even when the creation then fails.
    scriptState->emptyProfileVersions.push_back(version);
    if (scriptState->failCreateEmptyProfile) return E_FAIL;
    *profile = MakeCom<ScriptedProfile>(scriptState, version).Detach();
    return S_OK;
  }
  HRESULT LoadProfileByData(const WCHAR* text, IWMProfile** profile) override {
    if (!text || !profile) return E_POINTER;
    if (scriptState->failLoadProfile) return E_FAIL;
    XmlDocument doc;
    // Text that does not parse and text without a profile root give the same error.
    if (!doc.LoadXml(text)) return NS_E_INVALID_DATA;
    XmlElement root = doc.SelectSingleNode(u"profile");
    if (!root) return NS_E_INVALID_DATA;
    // A missing version counts as 0, and atol also gives 0 for text that is no number.
    long version = std::atol(Utf16ToUtf8(root.GetAttribute(u"version").value_or(u"0")).c_str());
    auto p = MakeCom<ScriptedProfile>(scriptState, static_cast<WMT_VERSION>(version));
    // A missing name stays absent, while a missing description becomes empty.
    p->LoadedFrom(text, root.GetAttribute(u"name"), root.GetAttribute(u"description").value_or(u""));
    *profile = p.Detach();
    return S_OK;
  }
  HRESULT SaveProfile(IWMProfile* profile, WCHAR* text, DWORD* length) override {
    auto* p = dynamic_cast<ScriptedProfile*>(profile);
    if (!p || !length) return E_INVALIDARG;
    // saveProfilesAllowed at 0 refuses, a positive count is used up, and a negative one sets no
    // limit.
    if (scriptState->failSaveProfile || scriptState->saveProfilesAllowed == 0) return E_FAIL;
    // Asking for the length is free; a call with a buffer costs one. With 1 allowed, the length
    // call and the copy both succeed and the next save fails at its length call.
    if (text && scriptState->saveProfilesAllowed > 0) --scriptState->saveProfilesAllowed;
    return CopyName(p->Text(), text, length);
  }

  // IWMCodecInfo3
  HRESULT GetCodecInfoCount(REFGUID major, DWORD* count) override {
    if (!count) return E_POINTER;
    // The conditional is evaluated as a whole: video reads the video switch, and any other major
    // type the audio one.
    if (major == WMMEDIATYPE_Video ? scriptState->failVideoCodecCount : scriptState->failAudioCodecCount) return E_FAIL;
    const auto* codecs = Codecs(major);
    if (!codecs) return E_INVALIDARG;
    *count = static_cast<DWORD>(codecs->size());
    return S_OK;
  }
  // A video codec has a single format, the template; an audio codec has as many as the script
  // lists for it.
  HRESULT GetCodecFormatCount(REFGUID major, DWORD codec, DWORD* count) override {
    if (!count) return E_POINTER;
    const ScriptedCodec* c = Codec(major, codec);
    if (!c) return E_INVALIDARG;
    *count = major == WMMEDIATYPE_Video ? 1 : static_cast<DWORD>(c->audioFormats.size());
    return S_OK;
  }
  HRESULT GetCodecFormat(REFGUID major, DWORD codec, DWORD format, IWMStreamConfig** config) override {
    if (!config) return E_POINTER;
    const ScriptedCodec* c = Codec(major, codec);
    if (!c) return E_INVALIDARG;
    // Held by a ComPtr, so the early returns below release the stream; Detach passes it on at the
    // end.
    auto s = MakeCom<ScriptedStream>(scriptState, major);
    if (major == WMMEDIATYPE_Video) {
      if (format != 0) return E_INVALIDARG;
      s->s.mediaType = VideoTemplate(codec);
    } else {
      if (format >= c->audioFormats.size()) return E_INVALIDARG;
      // The index counts within a codec, so the same position fails in each audio codec. A
      // negative setting matches no format in the catalogue.
      if (static_cast<int>(format) == scriptState->failAudioFormatAt) return E_FAIL;
      s->s.mediaType = AudioMediaType(c->audioFormats[format]);
      // Set for audio alone. A video stream keeps its default bitrate for the caller to choose.
      s->s.bitrate = c->audioFormats[format].bitrate;
    }
    *config = s.Detach();
    return S_OK;
  }
  HRESULT GetCodecName(REFGUID major, DWORD codec, WCHAR* name, DWORD* length) override {
    const ScriptedCodec* c = Codec(major, codec);
    if (!c) return E_INVALIDARG;
    // Video and audio have separate switches, because codec indices start at 0 for both.
    int failAt = major == WMMEDIATYPE_Video ? scriptState->failVideoCodecNameAt : scriptState->failAudioCodecNameAt;
    if (static_cast<int>(codec) == failAt) return E_FAIL;
    return CopyName(c->name, name, length);
  }
  HRESULT GetCodecFormatDesc(REFGUID, DWORD, DWORD, IWMStreamConfig**, WCHAR*, DWORD*) override { return E_NOTIMPL; }
  HRESULT SetCodecEnumerationSetting(REFGUID major, DWORD codec, const WCHAR* name, WMT_ATTR_DATATYPE,
                                     const BYTE* value, DWORD size) override {
    const ScriptedCodec* c = Codec(major, codec);
    if (!c || !name || !value || size != 4) return E_INVALIDARG;
    std::u16string key(name);
    // A codec without the variable bitrate setting refuses these two names and accepts others.
    if (!c->hasVbrSetting && (key == u"_VBRENABLED" || key == u"_PASSESUSED")) return NS_E_UNSUPPORTED_PROPERTY;
    // The setting is recorded for the test in order of arrival. GetCodecFormat does not read it,
    // so the formats on offer stay the same.
    EnumerationSetting e{major, codec, key, 0};
    std::memcpy(&e.value, value, 4);
    scriptState->enumerationSettings.push_back(e);
    return S_OK;
  }
  HRESULT GetCodecEnumerationSetting(REFGUID, DWORD, const WCHAR*, WMT_ATTR_DATATYPE*, BYTE*, DWORD*) override {
    return E_NOTIMPL;
  }

 private:
  // Null for a major type that is neither video nor audio; callers turn that into E_INVALIDARG.
  const std::vector<ScriptedCodec>* Codecs(REFGUID major) const {
    if (major == WMMEDIATYPE_Video) return &scriptState->videoCodecs;
    if (major == WMMEDIATYPE_Audio) return &scriptState->audioCodecs;
    return nullptr;
  }
  // The shared range check for codec indices. The pointer leads into the script's own vector, so
  // it holds only while the test leaves that list alone.
  const ScriptedCodec* Codec(REFGUID major, DWORD codec) const {
    const auto* codecs = Codecs(major);
    return codecs && codec < codecs->size() ? &(*codecs)[codec] : nullptr;
  }
  Script scriptState;
};

}  // namespace

// A ready-made catalogue that tests can alter before use: three video codecs and three audio
// codecs, the latter with the same five formats.
ProfileRuntimeScript SixCodecCatalogue() {
  ProfileRuntimeScript s;
  // The formats differ in channels, sample rate and bitrate, with 64000 and 64016 close together,
  // so choosing by bitrate has near neighbours to tell apart.
  std::vector<ScriptedAudioFormat> formats = {
      {1, 22050, 20000}, {1, 44100, 64000}, {2, 32000, 64000}, {2, 44100, 64016}, {2, 44100, 128000}};
  // The order matters: VideoTemplate derives the FourCC from the index, so these three become
  // WMV1, WMV2 and WMV3.
  for (const char16_t* name : {u"Windows Media Video V7", u"Windows Media Video V8", u"Windows Media Video 9"})
    s.videoCodecs.push_back({name, {}, true});
  for (const char16_t* name : {u"Windows Media Audio V7", u"Windows Media Audio V8", u"Windows Media Audio 9"})
    s.audioCodecs.push_back({name, formats, true});
  return s;
}

HRESULT ScriptedProfileRuntime::WMCreateProfileManager(IWMProfileManager** manager) {
  if (!manager) return E_POINTER;
  *manager = nullptr;
  // The same counting as for saves: 0 refuses, a negative value sets no limit, and 2 lets two
  // calls succeed before the third fails.
  if (scriptState->managersAllowed == 0) return E_FAIL;
  if (scriptState->managersAllowed > 0) --scriptState->managersAllowed;
  // Counts successes only, since the refusal above has already returned.
  ++scriptState->managersCreated;
  *manager = MakeCom<ScriptedProfileManager>(scriptState).Detach();
  return S_OK;
}

}  // namespace kolvat::test
