// WMVFile: construction and teardown, the state reset, error reporting, the
// simple getters and puts, the key-frame members and the COM face.
#include "mediafile/wmv_file.h"

#include <new>

#include "errors/report_error.h"

namespace kolvat {

namespace {

// The string handed out belongs to the caller, who frees it with SysFreeString. When the
// allocation fails, out holds null.
HRESULT PutBstr(BSTR* out, const WCHAR* text) {
  if (!out) return E_POINTER;
  *out = SysAllocString(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// VARIANT_TRUE is -1, so a C++ true stored directly would give 1 and fail a comparison with it.
VARIANT_BOOL AsVariantBool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

// T is deduced from both arguments, which must agree exactly. Callers passing a literal or a field
// of another integer type therefore write Put<LONG>.
template <class T>
HRESULT Put(T* out, T value) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

}  // namespace

WMVFile::WMVFile(Runtime& rt) : runtime(rt) {}

WMVFile::~WMVFile() {
  // A file still being written is finished rather than left broken; nobody
  // is left to hear whether that worked.
  if (openState == Writing && writer) (void)writer->EndWriting();
  if (openState == Reading) CloseReaders();
}

HRESULT WMVFile::Create(Runtime& runtime, WMVFile** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IWMVFile* itf = nullptr;
  // Asking for IWMVFile rather than IUnknown is what makes the static_cast below valid. The
  // reference taken by QueryInterface passes to the caller.
  HRESULT hr = CreateInstance(runtime, nullptr, IidOf<IWMVFile>(), reinterpret_cast<void**>(&itf));
  if (FAILED(hr)) return hr;
  *out = static_cast<WMVFile*>(itf);
  return S_OK;
}

HRESULT WMVFile::CreateInstance(Runtime& runtime, IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // An aggregated object hands its outer only its own IUnknown.
  if (outer && !(riid == IidOf<IUnknown>())) return CLASS_E_NOAGGREGATION;
  auto* object = new (std::nothrow) WMVFile(runtime);
  if (!object) return E_OUTOFMEMORY;
  object->SetOuterUnknown(outer);
  IUnknown* own = object->NonDelegatingUnknown();
  own->AddRef();  // the object's own reference through construction
  HRESULT hr = object->Construct();
  // The query goes to the object's own IUnknown, because an aggregated object's ordinary one would
  // answer for the outer.
  if (SUCCEEDED(hr)) hr = own->QueryInterface(riid, ppv);
  // After a successful query the caller's reference keeps the object alive. If Construct or the
  // query failed, nobody else holds the object and this release lets it go.
  own->Release();
  return hr;
}

// The chain stops at the first failure, and a call that succeeds but leaves a null pointer counts
// as one too. Audio and video get a reader each, so that each can be positioned and read by
// itself.
HRESULT WMVFile::Construct() {
  if (FAILED(runtime.CreateAudioFormatConverter(audioConverter.Put())) || !audioConverter ||
      FAILED(runtime.WMCreateSyncReader(nullptr, 0, audioReader.Put())) || !audioReader ||
      FAILED(runtime.WMCreateSyncReader(nullptr, 0, videoReader.Put())) || !videoReader ||
      FAILED(runtime.WMCreateWriter(nullptr, writer.Put())) || !writer ||
      FAILED(runtime.WMCreateProfileManager(profileManager.Put())) || !profileManager)
    return ReportError(ErrUnexpected);
  // A null name has length 0 and so selects the system profile file. A file without any profile
  // still loads; SetWMVProfileNum then refuses because the count is 0.
  if (FAILED(LoadWMVProfileFile(nullptr))) return ReportError(ErrUnexpected);
  ResetState();
  InterleavingRate = 0;
  ResizingMode = 0;
  return S_OK;
}

// The leading :: is needed: an unqualified call would find this member again and recurse without
// end.
HRESULT WMVFile::ReportError(LONG code) { return ::kolvat::ReportError(code); }
HRESULT WMVFile::ReportError(LONG code, HRESULT cause, SourcePlace where) {
  return ::kolvat::ReportError(code, cause, where);
}

// Clears the object's records only; no reader or writer is called here. Resetting reading also
// returns arrayClockRule to its default, while the array size and arrayFrameRate are kept for the
// next file.
void WMVFile::DropFile() {
  openState = Closed;
  file = {};
  reading = {};
  writing = {};
}

// Number 1 is only recorded: no profile is loaded until SetWMVProfileNum runs. The catalogue stays
// as it was.
void WMVFile::ResetState() {
  DropFile();
  currentProfileNumber = 1;
}

// ---- Getters: the open file's values while reading, else the selected profile's ----

HRESULT WMVFile::get_hasAudio(VARIANT_BOOL* pVal) {
  return Put(pVal, IsReading() ? file.hasAudio : AsVariantBool(selectedProfile.hasAudio));
}
// The value is ignored but S_OK returned; the flag comes from the file or the selected profile.
HRESULT WMVFile::put_hasAudio(VARIANT_BOOL) { return S_OK; }
HRESULT WMVFile::get_hasVideo(VARIANT_BOOL* pVal) {
  return Put(pVal, IsReading() ? file.hasVideo : AsVariantBool(selectedProfile.hasVideo));
}
HRESULT WMVFile::put_hasVideo(VARIANT_BOOL) { return S_OK; }
HRESULT WMVFile::get_audioFormatTag(LONG* pVal) { return Put<LONG>(pVal, 0); }
HRESULT WMVFile::get_audioChannels(LONG* pVal) {
  return Put<LONG>(pVal, IsReading() ? file.audioFormat.nChannels : selectedProfile.audioChannels);
}
HRESULT WMVFile::get_audioFrequency(LONG* pVal) {
  return Put<LONG>(pVal,
                   IsReading() ? static_cast<LONG>(file.audioFormat.nSamplesPerSec) : selectedProfile.audioFrequency);
}
HRESULT WMVFile::get_audioBitrate(LONG* pVal) {
  return Put(pVal, IsReading() ? file.audioBitrate : selectedProfile.audioBitrate);
}
HRESULT WMVFile::get_videoFrameRate(double* pVal) {
  return Put(pVal, IsReading() ? file.videoFrameRate : selectedProfile.videoFrameRate);
}
HRESULT WMVFile::get_videoWidth(LONG* pVal) {
  return Put<LONG>(pVal, IsReading() ? file.videoFormat.biWidth : selectedProfile.videoWidth);
}
HRESULT WMVFile::get_videoHeight(LONG* pVal) {
  return Put<LONG>(pVal, IsReading() ? file.videoFormat.biHeight : selectedProfile.videoHeight);
}
HRESULT WMVFile::get_videoBitrate(LONG* pVal) {
  return Put(pVal, IsReading() ? file.videoBitrate : selectedProfile.videoBitrate);
}

// This and the position and length getters below read file whatever the open state, with no
// fallback to the selected profile.
HRESULT WMVFile::get_audioCurrentTime(LONG* pVal) { return Put(pVal, file.audioCurrentTime); }
HRESULT WMVFile::get_audioCurrentSample(LONG* pVal) { return Put(pVal, file.audioCurrentSample); }
HRESULT WMVFile::get_audioDuration(LONG* pVal) { return Put(pVal, file.audioDuration); }
HRESULT WMVFile::get_audioSamplesCount(LONG* pVal) {
  SettleAudioSamplesCount();
  return Put(pVal, file.audioSamplesCount);
}
HRESULT WMVFile::get_videoDuration(LONG* pVal) { return Put(pVal, file.videoDuration); }
HRESULT WMVFile::get_videoFramesCount(LONG* pVal) { return Put(pVal, file.videoFramesCount); }
// After an array is filled this is the start of the next array frame, at the array's rate; after a
// seek it is the start of the file frame landed on.
HRESULT WMVFile::get_videoCurrentTime(LONG* pVal) { return Put(pVal, file.videoCurrentTime); }
HRESULT WMVFile::get_videoCurrentFrame(LONG* pVal) { return Put(pVal, file.videoCurrentFrame); }

// Fixed texts, whatever the file holds.
HRESULT WMVFile::get_audioCodecName(BSTR* pVal) { return PutBstr(pVal, u"Windows Media Audio"); }
HRESULT WMVFile::get_videoCodecName(BSTR* pVal) { return PutBstr(pVal, u"Windows Media Video"); }

HRESULT WMVFile::get_InterleavingRate(LONG* pVal) { return Put(pVal, InterleavingRate); }
HRESULT WMVFile::put_InterleavingRate(LONG newVal) {
  // A negative pace means none.
  InterleavingRate = newVal < 0 ? 0 : newVal;
  return S_OK;
}
HRESULT WMVFile::get_ResizingMode(LONG* pVal) { return Put(pVal, ResizingMode); }
// ReadNextFrame compares with exactly 1, so 5 is stored as 1 and -3 as 0. It uses StretchBilinear
// for 1 and StretchNearest for 0, and neither when the array has the picture's own size.
HRESULT WMVFile::put_ResizingMode(LONG newVal) {
  // Only two stretches exist: anything from 1 up picks the second.
  ResizingMode = newVal >= 1 ? 1 : 0;
  return S_OK;
}

// ---- Key frames: no index is built; every frame counts as one ----

HRESULT WMVFile::GetKeyFrameCount(LONG* pVal) { return Put(pVal, file.videoFramesCount); }
// Gives -1 for every index, although the count above equals the number of frames. KeyFrames lists
// the times the runtime reports.
HRESULT WMVFile::GetKeyFrameNum(LONG, LONG* pVal) { return Put<LONG>(pVal, -1); }
HRESULT WMVFile::IsKeyFrame(LONG, VARIANT_BOOL* pVal) { return Put(pVal, VARIANT_TRUE); }

// ---- COM face ----

HRESULT WMVFile::InterfaceSupportsErrorInfo(REFIID riid) {
  // S_FALSE is a success code, so a caller has to compare with S_OK; FAILED does not tell the two
  // answers apart.
  return riid == IWMVFile::iid ? S_OK : S_FALSE;
}

HRESULT WMVFile::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
  return eventsPoints.FindConnectionPoint(riid, point);
}

}  // namespace kolvat
