#pragma once
// Helpers of the reader tests: opening readers, pulling every sample of a
// stream, and reference decodes made with the ffmpeg command.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/runtime.h"
#include "platform/wmf/media_type_builders.h"
#include "support/paths.h"

namespace kolvat::test {

struct TakenSample {
  QWORD time = 0, duration = 0;
  DWORD flags = 0, output = 0;
  WORD stream = 0;
  std::vector<BYTE> bytes;
};

inline HRESULT OpenReader(const std::string& path, ComPtr<IWMSyncReader>* reader) {
  HRESULT hr = DefaultRuntime().WMCreateSyncReader(nullptr, 0, reader->Put());
  if (FAILED(hr)) return hr;
  return (*reader)->Open(Utf8ToUtf16(path).c_str());
}

// The next sample of `stream` (0: any); false at the end or on failure.
inline bool Take(IWMSyncReader* r, WORD stream, TakenSample* out, HRESULT* result = nullptr) {
  ComPtr<INSSBuffer> b;
  HRESULT hr = r->GetNextSample(stream, b.Put(), &out->time, &out->duration, &out->flags, &out->output, &out->stream);
  if (result) *result = hr;
  if (FAILED(hr)) return false;
  BYTE* p = nullptr;
  DWORD n = 0;
  b->GetBufferAndLength(&p, &n);
  out->bytes.assign(p, p + n);
  return true;
}

inline std::vector<TakenSample> TakeAll(IWMSyncReader* r, WORD stream, std::size_t limit = 100000) {
  std::vector<TakenSample> all;
  TakenSample s;
  while (all.size() < limit && Take(r, stream, &s)) all.push_back(s);
  return all;
}

// Selects only `stream`, as the media file object does on each of its readers.
inline void SelectOnly(IWMSyncReader* r, WORD stream) {
  ComPtr<IWMProfile> profile = ComPtr<IWMSyncReader>(r).As<IWMProfile>();
  DWORD count = 0;
  profile->GetStreamCount(&count);
  for (DWORD i = 0; i < count; ++i) {
    ComPtr<IWMStreamConfig> c;
    profile->GetStream(i, c.Put());
    WORD n = 0;
    c->GetStreamNumber(&n);
    WMT_STREAM_SELECTION sel = n == stream ? WMT_ON : WMT_OFF;
    r->SetStreamsSelected(1, &n, &sel);
  }
}

inline std::vector<BYTE> ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Runs the ffmpeg command (arguments between input and output) into a file
// of `dir` and returns its bytes.
inline std::vector<BYTE> FfmpegDecode(const std::string& input, const std::string& args, const std::string& dir,
                                      const std::string& name) {
  const std::string out = dir + "/" + name;
  const std::string cmd = "ffmpeg -nostdin -loglevel error -y -threads 1 -i '" + input + "' " + args + " '" + out + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  return ReadFileBytes(out);
}

inline std::vector<BYTE> FfmpegVideo(const std::string& input, const std::string& dir) {
  return FfmpegDecode(input, "-map 0:v:0 -fps_mode passthrough -vf vflip -pix_fmt bgr24 -f rawvideo", dir, "video.bgr");
}
inline std::vector<BYTE> FfmpegAudio(const std::string& input, const std::string& dir) {
  return FfmpegDecode(input, "-map 0:a:0 -f s16le", dir, "audio.pcm");
}

// The picture the ffmpeg command's accurate seek to `seconds` gives first.
inline std::vector<BYTE> FfmpegSeekFrame(const std::string& input, const std::string& seconds) {
  const std::string out = TempDir("reader-ss") + "/frame.bgr";
  const std::string cmd = "ffmpeg -nostdin -loglevel error -y -threads 1 -ss " + seconds + " -i '" + input +
                          "' -map 0:v:0 -frames:v 1 -vf vflip -pix_fmt bgr24 -f rawvideo '" + out + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  return ReadFileBytes(out);
}

// A bottom-up picture with rows padded to 4 bytes, rows unpadded.
inline std::vector<BYTE> Unpad(const std::vector<BYTE>& picture, int width, int height) {
  const std::size_t row = static_cast<std::size_t>(width) * 3, stride = (row + 3) & ~std::size_t{3};
  std::vector<BYTE> out;
  out.reserve(row * height);
  for (int y = 0; y < height && (y + 1) * stride <= picture.size(); ++y)
    out.insert(out.end(), picture.begin() + y * stride, picture.begin() + y * stride + row);
  return out;
}

// The media type of an output; empty when it cannot be read.
inline MediaTypeBuffer OutputType(IWMSyncReader* r, DWORD output) {
  ComPtr<IWMOutputMediaProps> props;
  MediaTypeBuffer type;
  if (FAILED(r->GetOutputProps(output, props.Put())) || FAILED(CopyMediaType(props.Get(), &type)))
    return MediaTypeBuffer();
  return type;
}

}  // namespace kolvat::test
