#pragma once
#include "platform/wmf/profile.h"
#include "platform/wmf/sample_buffer.h"

namespace kolvat {

// The writer: one input per stream of the profile it is given.
struct IWMWriter : IUnknown {
  static constexpr IID iid = MakeGuid("B422EEEB-5D40-4D1F-9C67-9444228AD1F0");
  virtual HRESULT SetProfile(IWMProfile* profile) = 0;
  virtual HRESULT SetOutputFilename(const WCHAR* fileName) = 0;
  virtual HRESULT GetInputCount(DWORD* count) = 0;
  virtual HRESULT GetInputProps(DWORD input, IWMInputMediaProps** props) = 0;
  virtual HRESULT SetInputProps(DWORD input, IWMInputMediaProps* props) = 0;
  virtual HRESULT GetInputFormatCount(DWORD input, DWORD* count) = 0;
  virtual HRESULT GetInputFormat(DWORD input, DWORD format, IWMInputMediaProps** props) = 0;
  virtual HRESULT BeginWriting() = 0;
  // Flushes the encoders and finishes the file. May be called again after a failure.
  virtual HRESULT EndWriting() = 0;
  virtual HRESULT AllocateSample(DWORD size, INSSBuffer** sample) = 0;
  virtual HRESULT WriteSample(DWORD input, QWORD sampleTime, DWORD flags, INSSBuffer* sample) = 0;
  virtual HRESULT Flush() = 0;

 protected:
  ~IWMWriter() = default;
};

}  // namespace kolvat
