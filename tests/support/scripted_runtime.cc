/*
 * Supplies the component under test with its platform objects. Each factory first answers an
 * injected failure, then tries the object the test supplied, then the default runtime, and last a
 * local inert object. Readers form a queue used up one per call, so AddFile has to run before the
 * component asks for them; the writer, profile manager and converter stay in their fields and are
 * handed out again on later calls.
 */
#include "support/scripted_runtime.h"

namespace kolvat::test {

namespace {

class InertWriter final : public ComImpl<IWMWriter> {
 public:
  HRESULT SetProfile(IWMProfile*) override { return E_NOTIMPL; }
  HRESULT SetOutputFilename(const WCHAR*) override { return E_NOTIMPL; }
  HRESULT GetInputCount(DWORD*) override { return E_NOTIMPL; }
  HRESULT GetInputProps(DWORD, IWMInputMediaProps**) override { return E_NOTIMPL; }
  HRESULT SetInputProps(DWORD, IWMInputMediaProps*) override { return E_NOTIMPL; }
  HRESULT GetInputFormatCount(DWORD, DWORD*) override { return E_NOTIMPL; }
  HRESULT GetInputFormat(DWORD, DWORD, IWMInputMediaProps**) override { return E_NOTIMPL; }
  HRESULT BeginWriting() override { return E_NOTIMPL; }
  HRESULT EndWriting() override { return E_NOTIMPL; }
  HRESULT AllocateSample(DWORD, INSSBuffer**) override { return E_NOTIMPL; }
  HRESULT WriteSample(DWORD, QWORD, DWORD, INSSBuffer*) override { return E_NOTIMPL; }
  HRESULT Flush() override { return E_NOTIMPL; }
};

class InertProfileManager final : public ComImpl<IWMProfileManager> {
 public:
  HRESULT CreateEmptyProfile(WMT_VERSION, IWMProfile**) override { return E_NOTIMPL; }
  HRESULT LoadProfileByData(const WCHAR*, IWMProfile**) override { return E_NOTIMPL; }
  HRESULT SaveProfile(IWMProfile*, WCHAR*, DWORD*) override { return E_NOTIMPL; }
};

class InertConverter final : public ComImpl<IAudioFormatConverter> {
 public:
  HRESULT SetInputFormat(LONG, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT SetOutputFormat(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT Prepare(LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT Convert(SAFEARRAY**, SAFEARRAY**) override { return E_NOTIMPL; }
};

// The function pointer accepts only lambdas without captures, so the default runtime can be given
// nothing from the calling factory's arguments.
template <class T, class Stand>
HRESULT HandOut(const ComPtr<T>& given, HRESULT failure, HRESULT (*make)(T**), T** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (FAILED(failure)) return failure;
  if (given) return given.CopyTo(out);
  // Success with a null object counts as no object. Stand then covers that case and a failed make
  // alike, so the caller sees S_OK here and meets E_NOTIMPL at its first method call.
  if (SUCCEEDED(make(out)) && *out) return S_OK;
  *out = MakeCom<Stand>().Detach();
  return S_OK;
}

}  // namespace

ScriptedRuntime::ReaderPair ScriptedRuntime::AddFile(std::shared_ptr<ScriptedFile> file) {
  ReaderPair pair{MakeCom<ScriptedReader>(file), MakeCom<ScriptedReader>(file)};
  // Requests are served from the front, so audio goes in before video. Two files queued in turn
  // come out as audio 1, video 1, audio 2, video 2.
  readers.push_back(ComPtr<IWMSyncReader>(pair.audio.Get()));
  readers.push_back(ComPtr<IWMSyncReader>(pair.video.Get()));
  return pair;
}

HRESULT ScriptedRuntime::WMCreateSyncReader(IUnknown* certificate, DWORD rights, IWMSyncReader** reader) {
  if (!reader) return E_POINTER;
  *reader = nullptr;
  // The count rises on failed calls too, so readerFailureAt = 1 fails the second call only, and
  // the default -1 never matches. A failed call leaves the queue alone: the next call gets the
  // reader this one would have taken.
  if (readersCreated++ == readerFailureAt) return readerFailure;
  if (!readers.empty()) {
    *reader = readers.front().Detach();
    // Detach has already passed the reference to the caller, so this removes an empty pointer.
    readers.pop_front();
    return S_OK;
  }
  if (SUCCEEDED(DefaultRuntime().WMCreateSyncReader(certificate, rights, reader)) && *reader) return S_OK;
  // No reader in this build yet: one that opens nothing.
  auto none = std::make_shared<ScriptedFile>();
  // Creation still succeeds; the component meets the error when it calls Open.
  none->failures["Open"] = NS_E_FILE_OPEN_FAILED;
  *reader = MakeCom<ScriptedReader>(none).Detach();
  return S_OK;
}

HRESULT ScriptedRuntime::WMCreateWriter(IUnknown* certificate, IWMWriter** out) {
  return HandOut<IWMWriter, InertWriter>(
      writer, writerFailure, [](IWMWriter** w) { return DefaultRuntime().WMCreateWriter(nullptr, w); }, out);
}

HRESULT ScriptedRuntime::WMCreateProfileManager(IWMProfileManager** out) {
  return HandOut<IWMProfileManager, InertProfileManager>(
      profileManager, profileManagerFailure,
      [](IWMProfileManager** m) { return DefaultRuntime().WMCreateProfileManager(m); }, out);
}

HRESULT ScriptedRuntime::CreateAudioFormatConverter(IAudioFormatConverter** out) {
  return HandOut<IAudioFormatConverter, InertConverter>(
      converter, converterFailure,
      [](IAudioFormatConverter** c) { return DefaultRuntime().CreateAudioFormatConverter(c); }, out);
}

}  // namespace kolvat::test
