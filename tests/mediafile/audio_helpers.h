#pragma once
// Shared by the audio reading and positioning tests: opening files, taking
// arrays apart, numbered PCM for scripted streams, a scripted converter.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "mediafile/wmv_file.h"
#include "platform/com/error_info.h"
#include "support/paths.h"
#include "support/scripted_runtime.h"

namespace kolvat::test {

inline ComPtr<WMVFile> NewWMVFile(Runtime& runtime) {
  WMVFile* raw = nullptr;
  EXPECT_EQ(WMVFile::Create(runtime, &raw), S_OK);
  return ComPtr<WMVFile>::Adopt(raw);
}

inline HRESULT OpenPath(WMVFile* file, const std::string& path) {
  if (!file) return E_POINTER;
  Bstr name(path);
  return file->OpenFile(name.Get());
}

// The elements of an audio array; the array is destroyed.
inline std::vector<std::int16_t> TakeSamples(SAFEARRAY* array) {
  EXPECT_TRUE(SafeArrayIsValid(array));
  std::vector<std::int16_t> out;
  if (!SafeArrayIsValid(array)) return out;
  EXPECT_EQ(array->vt, VT_I2);
  EXPECT_EQ(array->cDims, 1u);
  EXPECT_EQ(array->rgsabound[0].lLbound, 0);
  out.resize(array->rgsabound[0].cElements);
  if (!out.empty()) std::memcpy(out.data(), array->pvData, out.size() * 2);
  SafeArrayDestroy(array);
  return out;
}

inline std::vector<std::int16_t> Read(WMVFile* file, LONG n, HRESULT expect = S_OK) {
  if (!file) {
    ADD_FAILURE() << "no file";
    return {};
  }
  SAFEARRAY* array = nullptr;
  EXPECT_EQ(file->ReadAudio(n, &array), expect);
  return TakeSamples(array);
}

// The bytes of a video array (or of the empty result); destroyed.
inline std::vector<BYTE> TakeBytes(SAFEARRAY* array) {
  std::vector<BYTE> out;
  if (!SafeArrayIsValid(array)) return out;
  out.resize(SafeArrayDataBytes(array));
  if (!out.empty()) std::memcpy(out.data(), array->pvData, out.size());
  SafeArrayDestroy(array);
  return out;
}

inline std::vector<BYTE> ReadFrame(WMVFile* file) {
  if (!file) {
    ADD_FAILURE() << "no file";
    return {};
  }
  SAFEARRAY* array = nullptr;
  EXPECT_EQ(file->ReadVideo(&array), S_OK);
  return TakeBytes(array);
}

// Every frame from the current position to the end, in order.
inline std::vector<std::vector<BYTE>> ReadAllFrames(WMVFile* file) {
  std::vector<std::vector<BYTE>> frames;
  for (std::vector<BYTE> frame = ReadFrame(file); !frame.empty(); frame = ReadFrame(file))
    frames.push_back(std::move(frame));
  return frames;
}

inline LONG Prop(WMVFile* file, HRESULT (WMVFile::*getter)(LONG*)) {
  LONG v = -12345;
  if (!file) {
    ADD_FAILURE() << "no file";
    return v;
  }
  EXPECT_EQ((file->*getter)(&v), S_OK);
  return v;
}

struct Position {
  LONG videoFrame, videoTime, audioTime, audioSample;
};
inline Position PositionOf(WMVFile* f) {
  return {Prop(f, &WMVFile::get_videoCurrentFrame), Prop(f, &WMVFile::get_videoCurrentTime),
          Prop(f, &WMVFile::get_audioCurrentTime), Prop(f, &WMVFile::get_audioCurrentSample)};
}

inline std::u16string TakeDescription() {
  ErrorDetails d;
  return TakeErrorDetails(&d) ? d.description : u"(no error information)";
}

// A little-endian s16 file (the ffmpeg reference decode).
inline std::vector<std::int16_t> LoadS16(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> out(bytes.size() / 2);
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

inline std::vector<std::int16_t> Slice(const std::vector<std::int16_t>& v, size_t first, size_t count) {
  first = std::min(first, v.size());
  count = std::min(count, v.size() - first);
  return {v.begin() + first, v.begin() + first + count};
}

// Sample i of a numbered stream (in interleaved order): a value that tells
// positions apart.
inline std::int16_t Numbered(size_t i) { return static_cast<std::int16_t>((i * 7 + 1) % 30011); }
inline std::vector<std::int16_t> NumberedRange(size_t first, size_t count) {
  std::vector<std::int16_t> out(count);
  for (size_t k = 0; k < count; ++k) out[k] = Numbered(first + k);
  return out;
}

// Decoded PCM buffers of the given frame counts, numbered across the stream.
inline void AddPcmBuffers(ScriptedStream& stream, DWORD rate, WORD channels, const std::vector<DWORD>& frames) {
  size_t next = 0;  // sample index
  QWORD time = 0;
  for (DWORD n : frames) {
    ScriptedSample s;
    s.time = time * 10'000'000 / rate;
    s.duration = static_cast<QWORD>(n) * 10'000'000 / rate;
    std::vector<std::int16_t> v = NumberedRange(next, static_cast<size_t>(n) * channels);
    s.bytes.resize(v.size() * 2);
    if (!v.empty()) std::memcpy(s.bytes.data(), v.data(), s.bytes.size());
    stream.samples.push_back(std::move(s));
    next += static_cast<size_t>(n) * channels;
    time += n;
  }
}

// A scripted file of `seconds` with 25 fps video (8x4) and 44.1 kHz stereo
// PCM in buffers of `bufferFrames`. avgTimePerFrame 0 makes it not indexed.
inline std::shared_ptr<ScriptedFile> ToneFile(int seconds, DWORD bufferFrames, bool video = true, bool audio = true,
                                              LONGLONG avgTimePerFrame = 400'000) {
  auto file = std::make_shared<ScriptedFile>();
  file->Duration(static_cast<QWORD>(seconds) * 10'000'000).Bool(u"HasVideo", video).Bool(u"HasAudio", audio);
  if (video) {
    ScriptedStream& v = file->AddVideo(1, 8, 4, avgTimePerFrame);
    AddFrames(v, 8, 4, seconds * 25, 400'000);
  }
  if (audio) {
    ScriptedStream& a = file->AddAudio(2, 44100, 2);
    const DWORD total = 44100u * seconds;
    std::vector<DWORD> frames(total / bufferFrames, bufferFrames);
    if (total % bufferFrames) frames.push_back(total % bufferFrames);
    AddPcmBuffers(a, 44100, 2, frames);
  }
  return file;
}

// A converter that records what it is asked and either fails or halves the
// array (keeping every second sample).
class FakeConverter final : public ComImpl<IAudioFormatConverter> {
 public:
  HRESULT result = S_OK;
  int converts = 0;
  std::vector<LONG> input, output;
  HRESULT SetInputFormat(LONG f, LONG c, LONG b) override {
    input = {f, c, b};
    return S_OK;
  }
  HRESULT SetOutputFormat(LONG f, LONG c) override {
    output = {f, c};
    return S_OK;
  }
  HRESULT Prepare(LONG, LONG* r) override {
    if (r) *r = 0;
    return S_OK;
  }
  HRESULT Convert(SAFEARRAY** in, SAFEARRAY** out) override {
    ++converts;
    *out = nullptr;
    if (FAILED(result)) return result;
    const ULONG n = (*in)->rgsabound[0].cElements / 2;
    *out = SafeArrayCreateVector(VT_I2, 0, n);
    auto* src = static_cast<std::int16_t*>((*in)->pvData);
    auto* dst = static_cast<std::int16_t*>((*out)->pvData);
    for (ULONG i = 0; i < n; ++i) dst[i] = src[2 * i];
    return S_OK;
  }
};

}  // namespace kolvat::test
