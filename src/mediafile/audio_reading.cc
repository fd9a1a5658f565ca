// Placeholder bodies; replaced by the real members.
#include "mediafile/wmv_file.h"

namespace kolvat {

HRESULT WMVFile::SetAudioArrayFormat(LONG Frequency, LONG Channels) { return E_NOTIMPL; }
HRESULT WMVFile::ReadAudio(LONG nSamples, SAFEARRAY** pAudio) { return E_NOTIMPL; }
HRESULT WMVFile::FetchAudioBuffer(SAFEARRAY** buffer) { return E_NOTIMPL; }

}  // namespace kolvat
