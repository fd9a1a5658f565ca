#pragma once
// Drives the library the way a careless client would: whatever the input,
// open it, read everything, and come back. Shared by the bad-input tests and
// the fuzz targets, so a crash input found by one replays in the other.
#include <string>

#include "mediafile/video_array.h"
#include "mediafile/wmv_file.h"
#include "platform/com/bstr.h"
#include "platform/com/safearray.h"

namespace kolvat::robust {

struct ReadOutcome {
  HRESULT open = S_OK;
  int frames = 0;       // video frames handed out
  int audioBlocks = 0;  // non-empty audio arrays handed out
  bool capped = false;  // stopped by the cap, not by the end of a stream
};

// Opens `path` and, when that succeeds, reads every frame with ReadVideoFast
// and every decoded audio buffer with ReadAudio(0), then closes. At most
// `cap` calls per stream.
inline ReadOutcome OpenAndReadAll(WMVFile* file, const std::string& path, int cap) {
  ReadOutcome r;
  r.open = file->OpenFile(Bstr(path).Get());
  if (FAILED(r.open)) return r;
  LONG width = 0, height = 0;
  file->get_videoWidth(&width);
  file->get_videoHeight(&height);
  SafeArrayPtr frame(CreateVideoArray(width, height));
  VARIANT_BOOL more = frame ? VARIANT_TRUE : VARIANT_FALSE;
  for (int i = 0; more && i < cap; ++i) {
    if (FAILED(file->ReadVideoFast(reinterpret_cast<BYTE*>(frame.get()), &more))) break;
    if (more) ++r.frames;
    if (more && i + 1 == cap) r.capped = true;
  }
  for (int i = 0; i < cap; ++i) {
    SAFEARRAY* audio = nullptr;
    HRESULT hr = file->ReadAudio(0, &audio);
    const bool empty = SafeArrayElementCount(audio) == 0;
    SafeArrayDestroy(audio);
    if (FAILED(hr) || empty) break;
    ++r.audioBlocks;
    if (i + 1 == cap) r.capped = true;
  }
  file->CloseFile();
  return r;
}

}  // namespace kolvat::robust
