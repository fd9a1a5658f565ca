#pragma once
// A writer that records what the media file object hands it and fails on
// request, for the paths real encoders do not reach.
#include <vector>

#include "platform/wmf/writer.h"

namespace kolvat::test {

struct WrittenSample {
  DWORD input;
  QWORD time;  // 100-ns units
  DWORD flags;
  std::vector<BYTE> bytes;
};

class ScriptedWriter final : public ComImpl<IWMWriter> {
 public:
  // The inputs the writer offers once it has a profile, by major type.
  std::vector<GUID> inputTypes{WMMEDIATYPE_Audio, WMMEDIATYPE_Video};
  // The audio input's format before the component sets its own.
  WAVEFORMATEX audioInputFormat{1, 2, 44100, 176400, 4, 16, 0};
  // What the object did.
  int setProfileCalls = 0, beginCalls = 0, endCalls = 0;
  std::u16string outputName;
  std::vector<MediaTypeBuffer> inputMediaTypes;  // one per input, as set
  std::vector<WrittenSample> samples;
  // Failures to inject: a count of calls to fail, and the result they give.
  int failEndWriting = 0, failWriteSample = 0, failAllocate = 0, failBeginWriting = 0, failSetOutputFilename = 0,
      failSetProfile = 0;
  HRESULT failure = E_FAIL;

  std::vector<const WrittenSample*> SamplesOf(DWORD input) const;

  HRESULT SetProfile(IWMProfile* profile) override;
  HRESULT SetOutputFilename(const WCHAR* fileName) override;
  HRESULT GetInputCount(DWORD* count) override;
  HRESULT GetInputProps(DWORD input, IWMInputMediaProps** props) override;
  HRESULT SetInputProps(DWORD input, IWMInputMediaProps* props) override;
  HRESULT GetInputFormatCount(DWORD input, DWORD* count) override;
  HRESULT GetInputFormat(DWORD input, DWORD format, IWMInputMediaProps** props) override;
  HRESULT BeginWriting() override;
  HRESULT EndWriting() override;
  HRESULT AllocateSample(DWORD size, INSSBuffer** sample) override;
  HRESULT WriteSample(DWORD input, QWORD sampleTime, DWORD flags, INSSBuffer* sample) override;
  HRESULT Flush() override { return S_OK; }

 private:
  static bool Take(int* counter) { return *counter > 0 && (--*counter, true); }
};

}  // namespace kolvat::test
