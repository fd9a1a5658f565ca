// Placeholder bodies; replaced by the real members.
#include "mediafile/wmv_file.h"

namespace kolvat {

HRESULT WMVFile::Seek(LONG timePos) { return E_NOTIMPL; }
HRESULT WMVFile::SeekToFrame(LONG framePos) { return E_NOTIMPL; }
HRESULT WMVFile::SeekToSample(LONG samplePos) { return E_NOTIMPL; }
HRESULT WMVFile::SkipVideo(LONG nFrames) { return E_NOTIMPL; }
HRESULT WMVFile::SkipAudio(LONG nSamples) { return E_NOTIMPL; }

}  // namespace kolvat
