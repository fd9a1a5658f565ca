/*
 * Builds the input for writer tests and measures the files that come out. PatternPixel is the
 * single definition of the test picture: PatternImage paints input frames with it and PatternPsnr
 * computes it again as the reference, so no source frames need to be kept. The Set...Input helpers
 * fetch an input's properties, change the media type and hand them back to the writer, and
 * WriteBytes then sends one sample at a time. Once the file is finished, DecodeWithFfmpeg and
 * Probe examine it through shell commands.
 */
#pragma once
// Shared by the writer tests: synthetic frames and audio, a writer driven
// through a whole file, and ffprobe's view of the result.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/runtime.h"
#include "platform/wmf/media_type_builders.h"
#include "platform/wmf/writer.h"
#include "support/fake_profile.h"
#include "support/paths.h"
#include "support/run_command.h"

namespace kolvat::test {

// A smooth moving picture (encodes well, so PSNR tells conversion faults
// apart from coding loss), as blue, green, red of picture pixel (x, y).
inline void PatternPixel(int x, int y, int w, int h, int n, BYTE* bgr) {
  // Blue climbs from left to right, gains 2 per frame and wraps: at x = 319 of 320 it is 254 in
  // frame 0 and 0 in frame 1. Green depends on the row alone, so a flipped picture scores badly.
  // Red is a wave between 28 and 228 whose phase is scaled to 320x240, which keeps the pattern's
  // shape at other sizes.
  bgr[0] = static_cast<BYTE>((x * 255 / w + 2 * n) & 0xFF);
  bgr[1] = static_cast<BYTE>(y * 255 / h);
  bgr[2] = static_cast<BYTE>(128 + 100 * std::sin((x * 320.0 / w + y * 240.0 / h + 3 * n) / 20.0));
}

// Frame n of the pattern: `bytesPerPixel` 3 or 4, rows of `stride`, bottom
// row first unless `topDown`.
inline std::vector<BYTE> PatternImage(int w, int h, int n, std::size_t stride, int bytesPerPixel = 3,
                                      bool topDown = false) {
  // Row padding and the fourth byte of 4-byte pixels keep this filler, so a conversion that takes
  // them for picture samples gives visibly wrong colours.
  std::vector<BYTE> bytes(stride * h, 0x5A);
  for (int y = 0; y < h; ++y) {
    // Bottom-up, picture row 0 lands in the last row of the buffer: at h = 240 it starts at 239 *
    // stride.
    BYTE* row = bytes.data() + stride * (topDown ? y : h - 1 - y);
    for (int x = 0; x < w; ++x) PatternPixel(x, y, w, h, n, row + bytesPerPixel * x);
  }
  return bytes;
}

// With a stride from PaddedStride this is the layout SetVideoInput announces by default: 24 bits,
// bottom row first.
inline std::vector<BYTE> PatternFrame(int w, int h, int n, std::size_t stride) {
  return PatternImage(w, h, n, stride);
}

// PSNR of top-down BGR24 frames against the pattern at w x h.
inline double PatternPsnr(const std::vector<BYTE>& frames, int w, int h, int count) {
  double se = 0;
  std::size_t samples = 0;
  BYTE ref[3];
  for (int n = 0; n < count; ++n)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Frames follow each other with no row padding, as DecodeWithFfmpeg returns them.
        std::size_t at = ((std::size_t(n) * h + y) * w + x) * 3;
        // Missing frames give 0 for the whole clip, so a short decode fails a lower bound instead
        // of being scored on the frames that did arrive.
        if (at + 3 > frames.size()) return 0;
        PatternPixel(x, y, w, h, n, ref);
        for (int c = 0; c < 3; ++c) {
          double d = double(frames[at + c]) - ref[c];
          se += d * d;
        }
        samples += 3;
      }
  // With nothing compared, the huge error gives about -42 dB, not a perfect score.
  double mse = samples ? se / samples : 1e9;
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The file's video decoded by the ffmpeg command, top-down BGR24.
inline std::vector<BYTE> DecodeWithFfmpeg(const std::string& path) {
  // The string carries raw bytes, and ffmpeg's messages are dropped so they cannot mix with the
  // samples. A failed decode shows as too few bytes, which PatternPsnr scores 0.
  std::string out = RunCommand("ffmpeg -nostdin -v error -i '" + path + "' -f rawvideo -pix_fmt bgr24 - 2>/dev/null");
  return std::vector<BYTE>(out.begin(), out.end());
}

// Rounds a 24-bit row up to a multiple of 4 bytes: width 33 needs 99 and gets 100, width 320 stays
// at 960.
inline std::size_t PaddedStride(int w) { return (std::size_t(w) * 3 + 3) & ~std::size_t{3}; }

// Interleaved 16-bit samples, the same in each channel; `frames` counts samples per channel. The
// peak of 8000 is far below the 16-bit limit.
inline std::vector<std::int16_t> Tone(int rate, int channels, int frames, double hz = 440.0) {
  std::vector<std::int16_t> pcm(std::size_t(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      pcm[std::size_t(i) * channels + c] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * hz * i / rate));
  return pcm;
}

inline ComPtr<IWMWriter> NewWriter() {
  ComPtr<IWMWriter> w;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_EQ(DefaultRuntime().WMCreateWriter(nullptr, w.Put()), S_OK);
  return w;
}

// `time` is in units of 100 ns: at 25 frames per second, frame 1 is at 400000. The first failing
// call ends the function and its result goes to the caller.
inline HRESULT WriteBytes(IWMWriter* w, DWORD input, QWORD time, const void* data, std::size_t size) {
  ComPtr<INSSBuffer> sample;
  HRESULT hr = w->AllocateSample(static_cast<DWORD>(size), sample.Put());
  if (FAILED(hr)) return hr;
  BYTE* buf = nullptr;
  DWORD len = 0;
  hr = sample->GetBufferAndLength(&buf, &len);
  if (FAILED(hr)) return hr;
  // The guard lets an empty sample come with a null `data`.
  if (size) std::memcpy(buf, data, size);
  return w->WriteSample(input, time, 0, sample.Get());
}

// Input numbers by major type (-1 when absent).
struct InputMap {
  int audio = -1, video = -1;
};
inline InputMap FindInputs(IWMWriter* w) {
  InputMap m;
  DWORD count = 0;
  EXPECT_EQ(w->GetInputCount(&count), S_OK);
  // Whatever is not audio is recorded as video, and a later input of the same kind replaces an
  // earlier one.
  for (DWORD i = 0; i < count; ++i) {
    ComPtr<IWMInputMediaProps> props;
    EXPECT_EQ(w->GetInputProps(i, props.Put()), S_OK);
    GUID major;
    EXPECT_EQ(props->GetType(&major), S_OK);
    (major == WMMEDIATYPE_Audio ? m.audio : m.video) = static_cast<int>(i);
  }
  return m;
}

// Announces RGB24 frames of w x h (rows padded to 4 bytes unless `packed`).
inline HRESULT SetVideoInput(IWMWriter* w, DWORD input, int width, int height, bool packed = false,
                             const GUID& subtype = WMMEDIASUBTYPE_RGB24, int bits = 24, bool topDown = false) {
  ComPtr<IWMInputMediaProps> props;
  HRESULT hr = w->GetInputProps(input, props.Put());
  if (FAILED(hr)) return hr;
  VIDEOINFOHEADER vih;
  vih.rcSource = vih.rcTarget = {0, 0, width, height};
  // 40 ms in units of 100 ns, so 25 frames per second is announced whatever times the samples
  // carry.
  vih.AvgTimePerFrame = 400000;
  vih.bmiHeader.biSize = 40;
  vih.bmiHeader.biWidth = width;
  // A negative height is how a bitmap header says that the top row comes first. The image size
  // below uses the positive height.
  vih.bmiHeader.biHeight = topDown ? -height : height;
  vih.bmiHeader.biPlanes = 1;
  vih.bmiHeader.biBitCount = static_cast<WORD>(bits);
  std::size_t row = std::size_t(width) * bits / 8;
  // For 33x17 at 24 bits this is 99 * 17 = 1683 bytes packed and 100 * 17 = 1700 padded.
  vih.bmiHeader.biSizeImage = static_cast<DWORD>((packed ? row : (row + 3) & ~std::size_t{3}) * height);
  WM_MEDIA_TYPE mt;
  mt.majortype = WMMEDIATYPE_Video;
  mt.subtype = subtype;
  mt.bFixedSizeSamples = TRUE;
  mt.lSampleSize = vih.bmiHeader.biSizeImage;
  mt.formattype = WMFORMAT_VideoInfo;
  mt.cbFormat = sizeof vih;
  // Points into this function's own `vih`, which has to stay alive through SetMediaType.
  mt.pbFormat = reinterpret_cast<BYTE*>(&vih);
  hr = props->SetMediaType(&mt);
  if (FAILED(hr)) return hr;
  // The changed properties must be handed back to the writer; setting the type on the props object
  // is only the first half.
  return w->SetInputProps(input, props.Get());
}

// The 16-bit PCM announced here matches what Tone produces for the same rate and channel count.
inline HRESULT SetAudioInput(IWMWriter* w, DWORD input, int rate, int channels) {
  ComPtr<IWMInputMediaProps> props;
  HRESULT hr = w->GetInputProps(input, props.Put());
  if (FAILED(hr)) return hr;
  MediaTypeBuffer type = PcmAudioType(Pcm16Format(static_cast<DWORD>(rate), static_cast<WORD>(channels)));
  hr = props->SetMediaType(type.Get());
  if (FAILED(hr)) return hr;
  return w->SetInputProps(input, props.Get());
}

// ffprobe's key=value view of one stream ("v:0", "a:0") or of the format ("").
inline std::map<std::string, std::string> Probe(const std::string& path, const std::string& stream) {
  std::string cmd = "ffprobe -v error -of default=nw=1 ";
  // -count_frames makes ffprobe decode the stream, so nb_read_frames counts pictures actually
  // read, not a number from the header.
  cmd += stream.empty() ? "-show_entries format=duration,start_time,nb_streams "
                        : "-count_frames -select_streams " + stream +
                              " -show_entries stream=codec_name,width,height,nb_read_frames,sample_rate,"
                              "channels,avg_frame_rate,r_frame_rate,start_time,duration,bit_rate ";
  // Error output joins the normal output, so the loop below can collect messages under "error".
  cmd += "'" + path + "' 2>&1";
  std::map<std::string, std::string> kv;
  std::string out = RunCommand(cmd);
  std::size_t pos = 0;
  while (pos < out.size()) {
    std::size_t end = out.find('\n', pos);
    // Lets a last line without a newline be read too.
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(pos, end - pos);
    std::size_t eq = line.find('=');
    // Splits at the first '=': "codec_name=wmv3" becomes kv["codec_name"] = "wmv3". A key printed
    // twice keeps its last value.
    if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
    else if (!line.empty()) kv["error"] += line;
    pos = end + 1;
  }
  return kv;
}

inline std::u16string U16(const std::string& s) { return Utf8ToUtf16(s); }

}  // namespace kolvat::test
