// The codec catalogue. Audio: WMA (FFmpeg's wmav2) under the three names the
// component looks for, with constant-bit-rate formats whose numbers are the
// encoder's own: nBlockAlign is the packet size wmav2 makes for that bit rate
// (bit rate x frame length / (8 x sample rate), truncated), nAvgBytesPerSec
// that size's byte rate rounded up, and the bit rate eight times it. Handing
// the encoder that bit rate gives back the same packet size.
// Video: WMV7 and WMV8 (FFmpeg's encoders) and WMV9 (the project's own), one
// template format each (the stream builders set size, rate and bit rate).
#include "platform/wmf/ffmpeg/codec_catalogue.h"

#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "platform/com/bstr.h"

namespace kolvat::ffmpeg {

namespace {

struct AudioRow {
  std::uint32_t sampleRate;
  std::uint16_t channels;
  std::uint32_t bitrate;
  std::uint32_t avgBytesPerSec;
  std::uint16_t blockAlign;
};

// Measured against FFmpeg's wmav2 encoder (which wants at least 24 kbit/s).
constexpr AudioRow kAudioRows[] = {
    {48000, 2, 192000, 24000, 1024}, {48000, 2, 160128, 20016, 854}, {48000, 2, 128064, 16008, 683},
    {48000, 2, 96000, 12000, 512},   {48000, 2, 64128, 8016, 342},   {48000, 2, 48000, 6000, 256},
    {48000, 1, 96000, 12000, 512},   {48000, 1, 64128, 8016, 342},   {48000, 1, 48000, 6000, 256},
    {44100, 2, 192080, 24010, 1115}, {44100, 2, 160040, 20005, 929}, {44100, 2, 128168, 16021, 744},
    {44100, 2, 96128, 12016, 558},   {44100, 2, 80104, 10013, 465},  {44100, 2, 64088, 8011, 372},
    {44100, 2, 48064, 6008, 279},    {44100, 2, 32048, 4006, 186},   {44100, 1, 96128, 12016, 558},
    {44100, 1, 80104, 10013, 465},   {44100, 1, 64088, 8011, 372},   {44100, 1, 48064, 6008, 279},
    {44100, 1, 32048, 4006, 186},    {32000, 2, 96000, 12000, 768},  {32000, 2, 80000, 10000, 640},
    {32000, 2, 64000, 8000, 512},    {32000, 2, 48000, 6000, 384},   {32000, 2, 40000, 5000, 320},
    {32000, 2, 32000, 4000, 256},    {32000, 1, 96000, 12000, 768},  {32000, 1, 80000, 10000, 640},
    {32000, 1, 64000, 8000, 512},    {32000, 1, 48000, 6000, 384},   {32000, 1, 40000, 5000, 320},
    {32000, 1, 32000, 4000, 256},    {22050, 2, 64088, 8011, 372},   {22050, 2, 48064, 6008, 279},
    {22050, 2, 40144, 5018, 233},    {22050, 2, 32048, 4006, 186},   {22050, 2, 24120, 3015, 140},
    {22050, 1, 64088, 8011, 372},    {22050, 1, 48064, 6008, 279},   {22050, 1, 40144, 5018, 233},
    {22050, 1, 32048, 4006, 186},    {22050, 1, 24120, 3015, 140},   {16000, 2, 48000, 6000, 192},
    {16000, 2, 40000, 5000, 160},    {16000, 2, 32000, 4000, 128},   {16000, 2, 24000, 3000, 96},
    {16000, 1, 48000, 6000, 192},    {16000, 1, 40000, 5000, 160},   {16000, 1, 32000, 4000, 128},
    {16000, 1, 24000, 3000, 96},     {11025, 2, 32048, 4006, 186},   {11025, 2, 24120, 3015, 140},
    {11025, 1, 32048, 4006, 186},    {11025, 1, 24120, 3015, 140},   {8000, 2, 32000, 4000, 256},
    {8000, 2, 24000, 3000, 192},     {8000, 1, 32000, 4000, 256},    {8000, 1, 24000, 3000, 192},
};

// The codec data wmav2 writes (flags: 32-bit 0, 16-bit 1, then zeros).
constexpr BYTE kWmav2CodecData[10] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
constexpr std::uint16_t kWmaV2Tag = 0x0161;

std::u16string Describe(const AudioRow& r) {
  std::string text = std::to_string(r.bitrate / 1000) + " kbps, " + std::to_string(r.sampleRate / 1000) + " kHz";
  if (r.sampleRate % 1000) text += " (" + std::to_string(r.sampleRate) + " Hz)";
  text += r.channels == 2 ? ", stereo CBR" : ", mono CBR";
  return Utf8ToUtf16(text);
}

CodecFormat AudioFormat(const AudioRow& r) {
  BYTE block[sizeof(WAVEFORMATEX) + sizeof kWmav2CodecData];
  WAVEFORMATEX wfx;
  wfx.wFormatTag = kWmaV2Tag;
  wfx.nChannels = r.channels;
  wfx.nSamplesPerSec = r.sampleRate;
  wfx.nAvgBytesPerSec = r.avgBytesPerSec;
  wfx.nBlockAlign = r.blockAlign;
  wfx.wBitsPerSample = 16;
  wfx.cbSize = sizeof kWmav2CodecData;
  std::memcpy(block, &wfx, sizeof wfx);
  std::memcpy(block + sizeof wfx, kWmav2CodecData, sizeof kWmav2CodecData);

  WM_MEDIA_TYPE mt{};
  mt.majortype = WMMEDIATYPE_Audio;
  mt.subtype = WMMEDIASUBTYPE_WMAudioV2;
  mt.bFixedSizeSamples = 1;
  mt.bTemporalCompression = 0;
  mt.lSampleSize = r.blockAlign;
  mt.formattype = WMFORMAT_WaveFormatEx;
  mt.cbFormat = sizeof block;
  mt.pbFormat = block;
  return {MediaTypeBuffer(mt), r.bitrate, Describe(r)};
}

CodecFormat VideoTemplate(const GUID& subtype) {
  VIDEOINFOHEADER vih;
  vih.rcSource = {0, 0, 320, 240};
  vih.rcTarget = {0, 0, 320, 240};
  vih.dwBitRate = 300000;
  vih.AvgTimePerFrame = 333333;
  vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih.bmiHeader.biWidth = 320;
  vih.bmiHeader.biHeight = 240;
  vih.bmiHeader.biPlanes = 1;
  vih.bmiHeader.biBitCount = 24;
  vih.bmiHeader.biCompression = subtype.Data1;  // the FourCC

  WM_MEDIA_TYPE mt{};
  mt.majortype = WMMEDIATYPE_Video;
  mt.subtype = subtype;
  mt.bFixedSizeSamples = 0;
  mt.bTemporalCompression = 1;
  mt.formattype = WMFORMAT_VideoInfo;
  mt.cbFormat = sizeof vih;
  mt.pbFormat = reinterpret_cast<BYTE*>(&vih);
  return {MediaTypeBuffer(mt), vih.dwBitRate, u"Video, 320x240, 30 fps, 300 kbps"};
}

bool CanEncode(AVCodecID id) { return avcodec_find_encoder(id) != nullptr; }

std::vector<Codec> BuildVideo() {
  std::vector<Codec> codecs;
  if (CanEncode(AV_CODEC_ID_WMV1)) codecs.push_back({u"Windows Media Video V7", false, {VideoTemplate(WMMEDIASUBTYPE_WMV1)}});
  if (CanEncode(AV_CODEC_ID_WMV2)) codecs.push_back({u"Windows Media Video V8", false, {VideoTemplate(WMMEDIASUBTYPE_WMV2)}});
  codecs.push_back({u"Windows Media Video 9", false, {VideoTemplate(WMMEDIASUBTYPE_WMV3)}});
  return codecs;
}

std::vector<Codec> BuildAudio() {
  std::vector<Codec> codecs;
  if (!CanEncode(AV_CODEC_ID_WMAV2)) return codecs;
  std::vector<CodecFormat> formats;
  for (const AudioRow& r : kAudioRows) formats.push_back(AudioFormat(r));
  for (const char16_t* name : {u"Windows Media Audio V7", u"Windows Media Audio V8", u"Windows Media Audio 9"})
    codecs.push_back({name, false, formats});
  return codecs;
}

}  // namespace

const std::vector<Codec>& CatalogueCodecs(const GUID& majorType) {
  static const std::vector<Codec> video = BuildVideo();
  static const std::vector<Codec> audio = BuildAudio();
  static const std::vector<Codec> none;
  if (majorType == WMMEDIATYPE_Video) return video;
  if (majorType == WMMEDIATYPE_Audio) return audio;
  return none;
}

std::u16string CatalogueVideoCodecName(const GUID& subtype) {
  for (const Codec& c : CatalogueCodecs(WMMEDIATYPE_Video))
    for (const CodecFormat& f : c.formats)
      if (f.mediaType.Get() && f.mediaType.Get()->subtype == subtype) return c.name;
  return {};
}

}  // namespace kolvat::ffmpeg
