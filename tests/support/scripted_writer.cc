/*
 * Plays the part of an encoder in memory: calls, output name, input types and samples land in
 * public fields that the test reads back, and no file is produced. GetInputProps describes an
 * input from the test's settings, SetInputProps stores the type the component chose for it, and
 * SetProfile blanks those stored types. A failure counter set to 2 fails the next two calls of its
 * method and then lets calls through. Call order is not enforced, so samples are recorded even
 * without BeginWriting.
 */
#include "support/scripted_writer.h"

#include <cstring>

#include "platform/wmf/model/sample_buffer.h"

namespace kolvat::test {

namespace {

class InputProps final : public ComImpl<IWMInputMediaProps> {
 public:
  InputProps(const GUID& major, WAVEFORMATEX wf) : majorType(major) {
    if (major == WMMEDIATYPE_Audio) {
      WM_MEDIA_TYPE mt{};
      mt.majortype = major;
      mt.subtype = WMMEDIASUBTYPE_PCM;
      mt.formattype = WMFORMAT_WaveFormatEx;
      mt.cbFormat = sizeof wf;
      // Points at the by-value parameter, which is gone once the constructor returns, so the
      // pointer serves only the Assign call below.
      mt.pbFormat = reinterpret_cast<BYTE*>(&wf);
      mediaType.Assign(mt);
    } else {
      // Inputs other than audio start with a major type alone; subtype and format stay zero until
      // SetMediaType.
      WM_MEDIA_TYPE mt{};
      mt.majortype = major;
      mediaType.Assign(mt);
    }
  }
  HRESULT GetType(GUID* t) override {
    *t = majorType;
    return S_OK;
  }
  HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) override {
    if (!size) return E_POINTER;
    // Callers ask twice: a null type yields the needed size, then a buffer of at least that size
    // receives the type. A short buffer fails and leaves *size unchanged.
    if (!type) {
      *size = mediaType.Size();
      return S_OK;
    }
    if (*size < mediaType.Size()) return ASF_E_BUFFERTOOSMALL;
    mediaType.CopyTo(type);
    return S_OK;
  }
  HRESULT SetMediaType(const WM_MEDIA_TYPE* type) override {
    if (!type) return E_POINTER;
    mediaType.Assign(*type);
    return S_OK;
  }
  HRESULT GetConnectionName(WCHAR*, WORD* length) override {
    *length = 0;
    return S_OK;
  }
  HRESULT GetGroupName(WCHAR*, WORD* length) override {
    *length = 0;
    return S_OK;
  }
  const MediaTypeBuffer& Type() const { return mediaType; }

 private:
  GUID majorType;
  MediaTypeBuffer mediaType;
};

}  // namespace

std::vector<const WrittenSample*> ScriptedWriter::SamplesOf(DWORD input) const {
  // The pointers refer into samples, so a later WriteSample can invalidate them when the vector
  // grows.
  std::vector<const WrittenSample*> out;
  for (const WrittenSample& s : samples)
    if (s.input == input) out.push_back(&s);
  return out;
}

HRESULT ScriptedWriter::SetProfile(IWMProfile*) {
  if (Take(&failSetProfile)) return failure;
  ++setProfileCalls;
  inputMediaTypes.assign(inputTypes.size(), MediaTypeBuffer());
  return S_OK;
}

HRESULT ScriptedWriter::SetOutputFilename(const WCHAR* fileName) {
  if (Take(&failSetOutputFilename)) return failure;
  outputName = fileName ? fileName : u"";
  return S_OK;
}

HRESULT ScriptedWriter::GetInputCount(DWORD* count) {
  *count = static_cast<DWORD>(inputTypes.size());
  return S_OK;
}

HRESULT ScriptedWriter::GetInputProps(DWORD input, IWMInputMediaProps** props) {
  if (input >= inputTypes.size()) return E_INVALIDARG;
  // Built anew from the initial settings on each call, so types stored by SetInputProps do not
  // show up here.
  ComPtr<IWMInputMediaProps> p = MakeCom<InputProps>(inputTypes[input], audioInputFormat);
  *props = p.Detach();
  return S_OK;
}

HRESULT ScriptedWriter::SetInputProps(DWORD input, IWMInputMediaProps* props) {
  if (input >= inputTypes.size() || !props) return E_INVALIDARG;
  // Covers a call made before SetProfile or after the test has added inputs; entries already
  // stored are kept.
  if (inputMediaTypes.size() < inputTypes.size()) inputMediaTypes.resize(inputTypes.size());
  // The cast is unchecked: props must be an object that GetInputProps made.
  inputMediaTypes[input] = static_cast<InputProps*>(props)->Type();
  return S_OK;
}

HRESULT ScriptedWriter::GetInputFormatCount(DWORD, DWORD* count) {
  *count = 0;
  return S_OK;
}

HRESULT ScriptedWriter::GetInputFormat(DWORD, DWORD, IWMInputMediaProps**) { return E_NOTIMPL; }

HRESULT ScriptedWriter::BeginWriting() {
  if (Take(&failBeginWriting)) return failure;
  ++beginCalls;
  return S_OK;
}

HRESULT ScriptedWriter::EndWriting() {
  // Counted before the failure test, so failed attempts show in endCalls, whereas beginCalls
  // counts successes only.
  ++endCalls;
  if (Take(&failEndWriting)) return failure;
  return S_OK;
}

HRESULT ScriptedWriter::AllocateSample(DWORD size, INSSBuffer** sample) {
  if (Take(&failAllocate)) return failure;
  return ffmpeg::CreateSampleBuffer(size, sample);
}

HRESULT ScriptedWriter::WriteSample(DWORD input, QWORD sampleTime, DWORD flags, INSSBuffer* sample) {
  if (Take(&failWriteSample)) return failure;
  BYTE* data = nullptr;
  DWORD length = 0;
  sample->GetBufferAndLength(&data, &length);
  // Copies the bytes so that the record outlives the caller's buffer.
  samples.push_back({input, sampleTime, flags, std::vector<BYTE>(data, data + length)});
  return S_OK;
}

}  // namespace kolvat::test
