#pragma once
// A Runtime for tests: hands out the objects the test gives it, in order, and
// falls back to the default (FFmpeg) runtime for the rest. Where the default
// cannot make an object (a part not yet available), an inert stand-in whose
// every member fails (a reader that opens nothing) is handed out instead, so that objects can
// still be constructed.
#include <deque>
#include <memory>

#include "platform/runtime.h"
#include "support/scripted_reader.h"

namespace kolvat::test {

class ScriptedRuntime : public Runtime {
 public:
  // Handed out first, front to back (WMVFile creates its audio reader first).
  std::deque<ComPtr<IWMSyncReader>> readers;
  ComPtr<IWMWriter> writer;
  ComPtr<IWMProfileManager> profileManager;
  ComPtr<IAudioFormatConverter> converter;

  // Factory failures to inject: the readerFailureAt-th reader created (0 =
  // the first), or every writer / profile manager / converter.
  int readerFailureAt = -1;
  HRESULT readerFailure = E_FAIL;
  HRESULT writerFailure = S_OK;
  HRESULT profileManagerFailure = S_OK;
  HRESULT converterFailure = S_OK;

  // Queues two scripted readers (audio, then video) over one file; returns them.
  struct ReaderPair {
    ComPtr<ScriptedReader> audio, video;
  };
  ReaderPair AddFile(std::shared_ptr<ScriptedFile> file);

  int ReadersCreated() const { return readersCreated; }

  HRESULT WMCreateSyncReader(IUnknown* certificate, DWORD rights, IWMSyncReader** reader) override;
  HRESULT WMCreateWriter(IUnknown* certificate, IWMWriter** writer) override;
  HRESULT WMCreateProfileManager(IWMProfileManager** manager) override;
  HRESULT CreateAudioFormatConverter(IAudioFormatConverter** converter) override;

 private:
  int readersCreated = 0;
};

}  // namespace kolvat::test
