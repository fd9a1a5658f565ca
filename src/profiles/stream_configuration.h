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

// vbrMode 0..3: passes 0, 1, 2, 2; mode 1 sets "_VBRQUALITY", mode 2 "_RMAX"
// (and "_BMAX" when peakBufferWindow is not 0).
[[nodiscard]] HRESULT BuildVideoStream(IWMProfile* profile, IWMCodecInfo3* codecs, DWORD codec, DWORD bitrate,
                         DWORD bufferWindowMs, LONG width, LONG height, double frameRate, DWORD quality,
                         DWORD secondsPerKey, bool vbr, DWORD vbrMode, DWORD vbrQuality, DWORD peakBitrate,
                         DWORD peakBufferWindow, LCID language, IWMStreamConfig** stream);

// The stream's language as the RFC 1766 tag of a language identifier.
[[nodiscard]] HRESULT SetStreamLanguage(IWMStreamConfig* stream, LCID language);

// The arguments the profile builders pass.
inline constexpr DWORD kStreamBufferWindowMs = 3000;
inline constexpr LCID kStreamLanguage = 1033;  // English (United States)
inline constexpr DWORD kVideoQuality = 100;
inline constexpr DWORD kVideoVbrMode = 1;
inline constexpr DWORD kVideoPeakBitrate = 1200000;

}  // namespace kolvat
