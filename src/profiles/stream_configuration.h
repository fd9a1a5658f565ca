#pragma once
// Turns a codec of the runtime's catalogue, and one of its formats (audio) or
// a wanted frame size, rate and bit rate (video), into a configured stream of
// a profile under construction. New streams are created in the profile but
// not added to it; the caller names, numbers and adds them. Nothing here sets
// error information: runtime failures come back unchanged.
#include "platform/wmf/profile.h"

namespace kolvat {

// "_VBRENABLED" (and with VBR on "_PASSESUSED") as enumeration settings of one
// codec; a codec without a VBR setting is fine while VBR is off.
[[nodiscard]] HRESULT SetCodecVbrEnumeration(IWMCodecInfo3* codecs, REFGUID majorType, DWORD codec, bool vbr, DWORD passes);

// A private copy of one format's media type; `formatConfig`, when given,
// receives the format's own stream configuration.
[[nodiscard]] HRESULT GetCodecFormatMediaType(IWMCodecInfo3* codecs, REFGUID majorType, DWORD codec, DWORD format, bool vbr,
                                DWORD passes, MediaTypeBuffer* mediaType,
                                ComPtr<IWMStreamConfig>* formatConfig = nullptr);

// An audio stream with the format's media type and bit rate.
[[nodiscard]] HRESULT BuildAudioStream(IWMProfile* profile, IWMCodecInfo3* codecs, DWORD bufferWindowMs, DWORD codec,
                         DWORD format, bool vbr, DWORD passes, LCID language, IWMStreamConfig** stream);

// The codec's first format reshaped to the wanted frame size, rate and bit rate.
[[nodiscard]] HRESULT BuildVideoMediaType(IWMCodecInfo3* codecs, DWORD codec, double frameRate, LONG width, LONG height,
                            DWORD bitrate, bool vbr, DWORD passes, MediaTypeBuffer* mediaType);

// What a new video stream is made of.
struct VideoStreamSettings {
  DWORD codec = 0;  // index in the codec catalogue
  DWORD bitrate = 0;  // bits per second
  DWORD bufferWindowMs = 0;
  LONG width = 0, height = 0;
  double frameRate = 0.0;
  DWORD quality = 0;
  DWORD secondsPerKey = 0;  // largest distance between key frames
  bool vbr = false;
  // 0..3: passes 0, 1, 2, 2; mode 1 sets "_VBRQUALITY" to vbrQuality, mode 2
  // "_RMAX" to peakBitrate (and "_BMAX" to peakBufferWindow when it is not 0).
  DWORD vbrMode = 0;
  DWORD vbrQuality = 0;
  DWORD peakBitrate = 0;
  DWORD peakBufferWindow = 0;
  LCID language = 0;
};

[[nodiscard]] HRESULT BuildVideoStream(IWMProfile* profile, IWMCodecInfo3* codecs, const VideoStreamSettings& video,
                                       IWMStreamConfig** stream);

// The stream's language as the RFC 1766 tag of a language identifier.
[[nodiscard]] HRESULT SetStreamLanguage(IWMStreamConfig* stream, LCID language);

// The arguments the profile builders pass.
inline constexpr DWORD kStreamBufferWindowMs = 3000;
inline constexpr LCID kStreamLanguage = 1033;  // English (United States)
inline constexpr DWORD kVideoQuality = 100;
inline constexpr DWORD kVideoVbrMode = 1;
inline constexpr DWORD kVideoPeakBitrate = 1200000;

}  // namespace kolvat
