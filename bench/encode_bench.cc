// Encodes raw 24-bit BGR frames (top-down, as the ffmpeg command writes
// rawvideo) to a WMV8 file through the runtime's writer, the way WMVFile
// hands frames over: one bottom-up RGB24 sample per frame.
//
// usage: encode_bench FRAMES.raw OUT.wmv WIDTH HEIGHT FPS BITRATE KEYSECONDS
// Prints the frames encoded and the frames per second of the whole run.
// Without arguments it makes 500 frames of 640x480 itself and encodes them
// at 25 fps, 1.5 Mbit/s, a key frame every 5 s (the bench/compare-encode case).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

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

// A moving pattern, top-down as the ffmpeg command writes raw video.
bool WritePatternFile(const std::string& path, int w, int h, int frames) {
  std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!out) return false;
  std::vector<BYTE> frame(std::size_t(w) * h * 3);
  for (int n = 0; n < frames; ++n) {
    BYTE* p = frame.data();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x, p += 3) {
        p[0] = static_cast<BYTE>(x + 4 * n);
        p[1] = static_cast<BYTE>(y + 2 * n);
        p[2] = static_cast<BYTE>((x ^ y) + n);
      }
    if (std::fwrite(frame.data(), 1, frame.size(), out.get()) != frame.size()) return false;
  }
  return true;
}

int Encode(const char* rawPath, const char* outPath, int w, int h, int fps, DWORD bitrate, int keySeconds);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) {
    namespace fs = std::filesystem;
    const std::string base = (fs::temp_directory_path() / ("encode_bench-" + std::to_string(::getpid()))).string();
    const std::string raw = base + ".raw", out = base + ".wmv";
    int status = WritePatternFile(raw, 640, 480, 500) ? Encode(raw.c_str(), out.c_str(), 640, 480, 25, 1500000, 5)
                                                      : Fail("writing the frames", E_FAIL);
    std::error_code ec;
    fs::remove(raw, ec);
    fs::remove(out, ec);
    return status;
  }
  if (argc != 8) {
    std::fprintf(stderr, "usage: encode_bench [FRAMES.raw OUT.wmv WIDTH HEIGHT FPS BITRATE KEYSECONDS]\n");
    return 2;
  }
  return Encode(argv[1], argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                static_cast<DWORD>(std::atol(argv[6])), std::atoi(argv[7]));
}

namespace {

int Encode(const char* rawPath, const char* outPath, int w, int h, int fps, DWORD bitrate, int keySeconds) {
  if (w <= 0 || h <= 0 || fps <= 0 || w % 4) {
    std::fprintf(stderr, "encode_bench: bad size or rate (width must be a multiple of 4)\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();

  std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(rawPath, "rb"), std::fclose);
  if (in) std::setvbuf(in.get(), nullptr, _IONBF, 0);  // frames are read whole
  if (!in) return Fail("opening the frames", E_FAIL);
  ComPtr<IWMProfile> profile;
  HRESULT hr = MakeProfile(w, h, fps, bitrate, keySeconds, &profile);
  if (FAILED(hr)) return Fail("building the profile", hr);
  ComPtr<IWMWriter> writer;
  if (FAILED(hr = DefaultRuntime().WMCreateWriter(nullptr, writer.Put()))) return Fail("WMCreateWriter", hr);
  if (FAILED(hr = writer->SetProfile(profile.Get()))) return Fail("SetProfile", hr);
  if (FAILED(hr = writer->SetOutputFilename(Utf8ToUtf16(outPath).c_str()))) return Fail("SetOutputFilename", hr);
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

}  // namespace
