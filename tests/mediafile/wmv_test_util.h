#pragma once
// Helpers shared by the WMVFile tests: making objects over a scripted or the
// real runtime, scripted files, and reading back error information.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mediafile/wmv_file.h"
#include "platform/com/error_info.h"
#include "support/scripted_runtime.h"

namespace kolvat::test {

inline ComPtr<WMVFile> MakeWMVFile(Runtime& runtime) {
  WMVFile* raw = nullptr;
  HRESULT hr = WMVFile::Create(runtime, &raw);
  EXPECT_EQ(hr, S_OK);
  return ComPtr<WMVFile>::Adopt(raw);
}

// The description of the thread's error information ("" when there is none).
inline std::string TakeErrorText() {
  ErrorDetails d;
  if (!TakeErrorDetails(&d)) return "";
  return Utf16ToUtf8(d.description);
}

// A scripted file with a video stream (number 2) of `frames` frames of
// `frameTime` each, announcing that frame time in its format (0 for none).
inline std::shared_ptr<ScriptedFile> ScriptedVideoFile(LONG width, LONG height, int frames, QWORD frameTime,
                                                       LONGLONG avgTimePerFrame, bool audio = false) {
  auto file = std::make_shared<ScriptedFile>();
  file->Duration(frameTime * frames).Bool(u"HasVideo", true).Bool(u"HasAudio", audio);
  if (audio) file->AddAudio(1, 44100, 2, 128000);
  ScriptedStream& video = file->AddVideo(2, width, height, avgTimePerFrame, 500000);
  AddFrames(video, width, height, frames, frameTime);
  return file;
}

// An object over a runtime that serves `file` on both readers.
struct ScriptedSetup {
  ScriptedRuntime runtime;
  ScriptedRuntime::ReaderPair readers;
  ComPtr<WMVFile> object;

  explicit ScriptedSetup(std::shared_ptr<ScriptedFile> file) {
    readers = runtime.AddFile(std::move(file));
    object = MakeWMVFile(runtime);
  }
  HRESULT Open(const char* name = "scripted.wmv") { return object->OpenFile(Bstr(name).Get()); }
};

inline LONG GetLong(WMVFile* f, HRESULT (WMVFile::*getter)(LONG*)) {
  LONG v = -12345;
  EXPECT_EQ((f->*getter)(&v), S_OK);
  return v;
}

// Bytes of a video array's data block.
inline std::vector<BYTE> ArrayBytes(SAFEARRAY* a) {
  const auto* p = static_cast<const BYTE*>(a->pvData);
  return std::vector<BYTE>(p, p + SafeArrayDataBytes(a));
}

// The 32-bit array frame the reader should produce from a bottom-up 24-bit
// frame with 4-byte rows (fourth bytes not compared).
inline std::vector<BYTE> Expected32(const std::vector<BYTE>& frame24, LONG width, LONG height) {
  const size_t row = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  std::vector<BYTE> out(4u * width * height, 0);
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x)
      for (int k = 0; k < 3; ++k) out[4u * (y * width + x) + k] = frame24[y * row + 3 * x + k];
  return out;
}

// Whether the first three bytes of every pixel agree.
inline bool SameColours(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (i % 4 != 3 && a[i] != b[i]) return false;
  return true;
}

}  // namespace kolvat::test
