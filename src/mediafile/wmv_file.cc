// Placeholder bodies; replaced by the real members.
#include "mediafile/wmv_file.h"

namespace kolvat {

WMVFile::WMVFile(Runtime& rt) : runtime(rt) {}
WMVFile::~WMVFile() = default;

HRESULT WMVFile::Create(Runtime& runtime, WMVFile** out) { return E_NOTIMPL; }
HRESULT WMVFile::Construct() { return E_NOTIMPL; }
HRESULT WMVFile::ReportError(LONG code) { return E_NOTIMPL; }
void WMVFile::ResetState() {  }
HRESULT WMVFile::get_hasAudio(VARIANT_BOOL* pVal) { return E_NOTIMPL; }
HRESULT WMVFile::put_hasAudio(VARIANT_BOOL newVal) { return E_NOTIMPL; }
HRESULT WMVFile::get_audioFormatTag(LONG* pVal) { return E_NOTIMPL; }
HRESULT WMVFile::get_audioChannels(LONG* pVal) { return E_NOTIMPL; }
HRESULT WMVFile::get_audioFrequency(LONG* pVal) { return E_NOTIMPL; }
HRESULT WMVFile::get_audioBitrate(LONG* pVal) { return E_NOTIMPL; }
HRESULT WMVFile::get_audioCurrentTime(LONG* pVal) { return E_NOTIMPL; }
HRESULT WMVFile::get_audioCurrentSample(LONG* pVal) { return E_NOTIMPL; }
HRESULT WMVFile::get_audioDuration(LONG* pVal) { return E_NOTIMPL; }
HRESULT WMVFile::get_audioSamplesCount(LONG* pVal) { return E_NOTIMPL; }
HRESULT WMVFile::get_audioCodecName(BSTR* pVal) { return E_NOTIMPL; }
HRESULT WMVFile::get_hasVideo(VARIANT_BOOL* pVal) { return E_NOTIMPL; }
HRESULT WMVFile::put_hasVideo(VARIANT_BOOL newVal) { return E_NOTIMPL; }
HRESULT WMVFile::get_videoDuration(LONG* pVal) { return E_NOTIMPL; }
HRESULT WMVFile::get_videoFramesCount(LONG* pVal) { return E_NOTIMPL; }
HRESULT WMVFile::get_videoFrameRate(double* pVal) { return E_NOTIMPL; }
HRESULT WMVFile::get_videoWidth(LONG* pVal) { return E_NOTIMPL; }
HRESULT WMVFile::get_videoHeight(LONG* pVal) { return E_NOTIMPL; }
HRESULT WMVFile::get_videoCurrentTime(LONG* pVal) { return E_NOTIMPL; }
HRESULT WMVFile::get_videoCurrentFrame(LONG* pVal) { return E_NOTIMPL; }
HRESULT WMVFile::get_videoBitrate(LONG* pVal) { return E_NOTIMPL; }
HRESULT WMVFile::get_videoCodecName(BSTR* pVal) { return E_NOTIMPL; }
HRESULT WMVFile::get_InterleavingRate(LONG* pVal) { return E_NOTIMPL; }
HRESULT WMVFile::put_InterleavingRate(LONG newVal) { return E_NOTIMPL; }
HRESULT WMVFile::get_ResizingMode(LONG* pVal) { return E_NOTIMPL; }
HRESULT WMVFile::put_ResizingMode(LONG newVal) { return E_NOTIMPL; }
HRESULT WMVFile::GetKeyFrameCount(LONG* pVal) { return E_NOTIMPL; }
HRESULT WMVFile::GetKeyFrameNum(LONG keyFrameIndex, LONG* pVal) { return E_NOTIMPL; }
HRESULT WMVFile::IsKeyFrame(LONG nFrame, VARIANT_BOOL* pVal) { return E_NOTIMPL; }
HRESULT WMVFile::InterfaceSupportsErrorInfo(REFIID riid) { return E_NOTIMPL; }
HRESULT WMVFile::FindConnectionPoint(REFIID riid, IConnectionPoint** point) { return E_NOTIMPL; }

}  // namespace kolvat
