#pragma once
// A minimal profile (IWMProfile over IWMStreamConfig + IWMVideoMediaProps)
// for driving the writer with exact stream settings.
#include <functional>
#include <string>
#include <vector>

#include "platform/wmf/profile.h"

namespace kolvat::test {

struct FakeStream {
  GUID streamType;
  WORD number = 1;
  std::u16string connectionName;
  DWORD bitrate = 0;
  DWORD bufferWindowMs = 0;
  MediaTypeBuffer mediaType;
  LONGLONG maxKeyFrameSpacing = 0;  // video only
  DWORD quality = 0;
};

// WMV-family video (subtype picks the codec) in a VIDEOINFOHEADER.
FakeStream FakeVideoStream(const GUID& subtype, int width, int height, double fps, DWORD bitrate);
// WMA 2 audio in a WAVEFORMATEX.
FakeStream FakeAudioStream(int sampleRate, int channels, DWORD bitrate);

ComPtr<IWMProfile> MakeFakeProfile(std::vector<FakeStream> streams, std::u16string name = u"test");

// A profile without streams whose GetName answers what `getName` does.
using FakeNameGetter = std::function<HRESULT(WCHAR* name, DWORD* length)>;
ComPtr<IWMProfile> MakeFakeProfileNamedBy(FakeNameGetter getName);

}  // namespace kolvat::test
