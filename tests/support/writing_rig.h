#pragma once
// Shared set-up of the writing and catalogue tests: a WMVFile on a scripted
// writer (everything else from the default runtime), and small collections.
#include <string>

#include "errors/error_codes.h"
#include "mediafile/video_array.h"
#include "mediafile/wmv_file.h"
#include "support/scripted_runtime.h"
#include "support/scripted_writer.h"

namespace kolvat::test {

struct WriterRig {
  ScriptedRuntime runtime;
  ComPtr<ScriptedWriter> writer = MakeCom<ScriptedWriter>();
  ComPtr<WMVFile> file;

  WriterRig();
  // Selects profile 1 of the system catalogue, fixes the array format, creates.
  void Create(LONG width, LONG height, double rate);
};

// A collection file with `count` one-stream profiles named "P1", "P2", ...
// (audio-only when audio is true, else video-only 320 x 240), in TempDir.
std::string WriteCollection(const std::string& tag, int count, bool audio = false);

// The description the thread's error information carries.
std::string LastErrorDescription();

SAFEARRAY* SolidVideoArray(LONG width, LONG height, BYTE blue, BYTE green, BYTE red);

}  // namespace kolvat::test
