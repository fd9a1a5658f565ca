// Encodes raw 24-bit BGR frames (top-down, as the ffmpeg command writes
// rawvideo) to a WMV8 file through the runtime's writer, the way WMVFile
// hands frames over: one bottom-up RGB24 sample per frame.
//
// usage: encode_bench FRAMES.raw OUT.wmv WIDTH HEIGHT FPS BITRATE KEYSECONDS
// Prints the frames encoded and the frames per second of the whole run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/com/bstr.h"
#include "platform/runtime.h"
#include "platform/wmf/writer.h"

using namespace kolvat;

namespace {

int Fail(const char* what, HRESULT hr) {
  std::fprintf(stderr, "encode_bench: %s failed (0x%08X)\n", what, static_cast<unsigned>(hr));
  return 1;
}

HRESULT MakeProfile(int w, int h, int fps, DWORD bitrate, int keySeconds, ComPtr<IWMProfile>* out) {
  ComPtr<IWMProfileManager> manager;
  HRESULT hr = DefaultRuntime().WMCreateProfileManager(manager.Put());
  if (FAILED(hr)) return hr;
  ComPtr<IWMProfile> profile;
  if (FAILED(hr = manager->CreateEmptyProfile(WMT_VER_9_0, profile.Put()))) return hr;
  ComPtr<IWMStreamConfig> stream;
  if (FAILED(hr = profile->CreateNewStream(WMMEDIATYPE_Video, stream.Put()))) return hr;

  VIDEOINFOHEADER vih;
  vih.rcSource = vih.rcTarget = {0, 0, w, h};
  vih.dwBitRate = bitrate;
  vih.AvgTimePerFrame = 10000000 / fps;
  vih.bmiHeader.biSize = 40;
  vih.bmiHeader.biWidth = w;
  vih.bmiHeader.biHeight = h;
  vih.bmiHeader.biPlanes = 1;
  vih.bmiHeader.biBitCount = 24;
  vih.bmiHeader.biCompression = MakeFourCC('W', 'M', 'V', '2');
  WM_MEDIA_TYPE mt;
  mt.majortype = WMMEDIATYPE_Video;
  mt.subtype = WMMEDIASUBTYPE_WMV2;
  mt.bTemporalCompression = TRUE;
  mt.formattype = WMFORMAT_VideoInfo;
  mt.cbFormat = sizeof vih;
  mt.pbFormat = reinterpret_cast<BYTE*>(&vih);
  ComPtr<IWMVideoMediaProps> props;
  if (FAILED(hr = stream->QueryInterface(IWMVideoMediaProps::iid, props.PutVoid()))) return hr;
  if (FAILED(hr = props->SetMediaType(&mt))) return hr;
  if (FAILED(hr = props->SetMaxKeyFrameSpacing(LONGLONG(keySeconds) * 10000000))) return hr;
  if (FAILED(hr = stream->SetStreamNumber(1))) return hr;
  if (FAILED(hr = stream->SetConnectionName(u"Video"))) return hr;
  if (FAILED(hr = stream->SetBitrate(bitrate))) return hr;
  if (FAILED(hr = stream->SetBufferWindow(0))) return hr;  // as the ffmpeg command: no buffer constraint
  if (FAILED(hr = profile->AddStream(stream.Get()))) return hr;
  *out = profile;
  return S_OK;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: encode_bench FRAMES.raw OUT.wmv WIDTH HEIGHT FPS BITRATE KEYSECONDS\n");
    return 2;
  }
  const int w = std::atoi(argv[3]), h = std::atoi(argv[4]), fps = std::atoi(argv[5]);
  const DWORD bitrate = static_cast<DWORD>(std::atol(argv[6]));
  const int keySeconds = std::atoi(argv[7]);
  if (w <= 0 || h <= 0 || fps <= 0 || w % 4) {
    std::fprintf(stderr, "encode_bench: bad size or rate (width must be a multiple of 4)\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();

  std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(argv[1], "rb"), std::fclose);
  if (in) std::setvbuf(in.get(), nullptr, _IONBF, 0);  // frames are read whole
  if (!in) return Fail("opening the frames", E_FAIL);
  ComPtr<IWMProfile> profile;
  HRESULT hr = MakeProfile(w, h, fps, bitrate, keySeconds, &profile);
  if (FAILED(hr)) return Fail("building the profile", hr);
  ComPtr<IWMWriter> writer;
  if (FAILED(hr = DefaultRuntime().WMCreateWriter(nullptr, writer.Put()))) return Fail("WMCreateWriter", hr);
  if (FAILED(hr = writer->SetProfile(profile.Get()))) return Fail("SetProfile", hr);
  if (FAILED(hr = writer->SetOutputFilename(Utf8ToUtf16(argv[2]).c_str()))) return Fail("SetOutputFilename", hr);
  if (FAILED(hr = writer->BeginWriting())) return Fail("BeginWriting", hr);

  const std::size_t row = std::size_t(w) * 3, size = row * h;
  // Page-aligned: the kernel copies into a misaligned buffer far slower.
  const std::size_t rounded = (size + 4095) & ~std::size_t{4095};
  std::unique_ptr<BYTE, void (*)(void*)> frameBytes(static_cast<BYTE*>(std::aligned_alloc(4096, rounded)), std::free);
  if (!frameBytes) return Fail("allocating a frame", E_OUTOFMEMORY);
  BYTE* frame = frameBytes.get();
  int frames = 0;
  for (;; ++frames) {
    ComPtr<INSSBuffer> sample;
    if (FAILED(hr = writer->AllocateSample(static_cast<DWORD>(size), sample.Put()))) return Fail("AllocateSample", hr);
    BYTE* data = nullptr;
    DWORD length = 0;
    if (FAILED(hr = sample->GetBufferAndLength(&data, &length))) return Fail("GetBufferAndLength", hr);
    // One read per frame, as the ffmpeg command does; then the rows go into
    // the sample bottom row first (the copy a client makes into its sample).
    if (std::fread(frame, 1, size, in.get()) != size) break;
    for (int y = 0; y < h; ++y) std::memcpy(data + row * (h - 1 - y), frame + row * y, row);
    if (FAILED(hr = writer->WriteSample(0, QWORD(frames) * 10000000 / fps, 0, sample.Get())))
      return Fail("WriteSample", hr);
  }
  if (FAILED(hr = writer->EndWriting())) return Fail("EndWriting", hr);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("frames %d\nfps %.2f\n", frames, frames / seconds);
  return 0;
}
