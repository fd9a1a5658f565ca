/*
 * Fills in new streams from the formats that the runtime's codecs offer. Audio takes a chosen
 * format as it is; video takes the codec's first format as a template and overwrites size, rate
 * and bit rate. Both paths go through GetCodecFormatMediaType, which sets the codec's VBR
 * enumeration before fetching the format. A finished stream passes to the caller with its
 * reference; on failure the caller's pointer is null and the unfinished stream is released.
 */
#include "profiles/stream_configuration.h"

#include <cstring>
#include <vector>
#include <new>

#include "platform/lang/language.h"
#include "platform/wmf/media_type_builders.h"

namespace kolvat {

namespace {

// Windows Media times count in units of 100 nanoseconds.
constexpr LONGLONG kHundredNsPerSecond = 10'000'000;

HRESULT SetVaultDword(IWMPropertyVault* vault, const WCHAR* name, DWORD value) {
  return vault->SetProperty(name, WMT_TYPE_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// The property is a four-byte BOOL; passing the address and size of a C++ bool would hand over a
// value of the wrong width.
HRESULT SetVaultBool(IWMPropertyVault* vault, const WCHAR* name, bool value) {
  BOOL b = value ? TRUE : FALSE;
  return vault->SetProperty(name, WMT_TYPE_BOOL, reinterpret_cast<const BYTE*>(&b), sizeof b);
}

DWORD PassesForMode(DWORD vbrMode) { return vbrMode == 0 ? 0 : vbrMode == 1 ? 1 : 2; }

}  // namespace

// The setting stays on the codec object and governs which formats it enumerates, so it is written
// even when VBR is off: an earlier call may have turned it on.
HRESULT SetCodecVbrEnumeration(IWMCodecInfo3* codecs, REFGUID majorType, DWORD codec, bool vbr, DWORD passes) {
  if (!codecs) return E_INVALIDARG;
  BOOL enabled = vbr ? TRUE : FALSE;
  HRESULT hr = codecs->SetCodecEnumerationSetting(majorType, codec, u"_VBRENABLED", WMT_TYPE_BOOL,
                                                  reinterpret_cast<const BYTE*>(&enabled), sizeof enabled);
  // A codec that does not know the property cannot be in VBR mode, so the refusal counts as
  // success when VBR is to be off. With VBR wanted, the same code is a real failure.
  if (FAILED(hr)) return !vbr && hr == NS_E_UNSUPPORTED_PROPERTY ? S_OK : hr;
  if (!vbr) return S_OK;
  return codecs->SetCodecEnumerationSetting(majorType, codec, u"_PASSESUSED", WMT_TYPE_DWORD,
                                            reinterpret_cast<const BYTE*>(&passes), sizeof passes);
}

// The outputs are emptied first and filled only at the end, so a failed call leaves no format from
// an earlier one behind.
HRESULT GetCodecFormatMediaType(IWMCodecInfo3* codecs, REFGUID majorType, DWORD codec, DWORD format, bool vbr,
                                DWORD passes, MediaTypeBuffer* mediaType, ComPtr<IWMStreamConfig>* formatConfig) {
  if (!mediaType) return E_INVALIDARG;
  *mediaType = MediaTypeBuffer();
  if (formatConfig) formatConfig->Reset();
  // Must come before GetCodecFormat, because `format` is an index into the list that these
  // settings select; the same index can mean another format with VBR on.
  HRESULT hr = SetCodecVbrEnumeration(codecs, majorType, codec, vbr, passes);
  if (FAILED(hr)) return hr;
  ComPtr<IWMStreamConfig> config;
  hr = codecs->GetCodecFormat(majorType, codec, format, config.Put());
  if (FAILED(hr)) return hr;
  if (!config) return E_FAIL;
  ComPtr<IWMMediaProps> props;
  hr = config.As(&props);
  if (FAILED(hr)) return hr;
  // Copied into a local first: running out of memory during the copy then leaves the caller's
  // buffer empty.
  MediaTypeBuffer copy;
  try {
    hr = CopyMediaType(props.Get(), &copy);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (FAILED(hr)) return hr;
  *mediaType = std::move(copy);
  if (formatConfig) *formatConfig = std::move(config);
  return S_OK;
}

// The stream is created from the profile, then given the format's bit rate, the buffer window, the
// media type and the language. A null `codecs` is caught further down, by SetCodecVbrEnumeration.
HRESULT BuildAudioStream(IWMProfile* profile, IWMCodecInfo3* codecs, DWORD bufferWindowMs, DWORD codec,
                         DWORD format, bool vbr, DWORD passes, LCID language, IWMStreamConfig** stream) {
  if (!stream) return E_POINTER;
  *stream = nullptr;
  if (!profile) return E_INVALIDARG;
  ComPtr<IWMStreamConfig> created;
  HRESULT hr = profile->CreateNewStream(WMMEDIATYPE_Audio, created.Put());
  if (FAILED(hr)) return hr;
  if (!created) return E_FAIL;
  MediaTypeBuffer mediaType;
  ComPtr<IWMStreamConfig> formatConfig;
  hr = GetCodecFormatMediaType(codecs, WMMEDIATYPE_Audio, codec, format, vbr, passes, &mediaType, &formatConfig);
  if (FAILED(hr)) return hr;
  DWORD bitrate = 0;
  // The rate comes from the format's own configuration, so it agrees with the media type set
  // below.
  if (FAILED(hr = formatConfig->GetBitrate(&bitrate))) return hr;
  if (FAILED(hr = created->SetBitrate(bitrate))) return hr;
  if (FAILED(hr = created->SetBufferWindow(bufferWindowMs))) return hr;
  ComPtr<IWMMediaProps> props;
  if (FAILED(hr = created.As(&props))) return hr;
  if (FAILED(hr = props->SetMediaType(mediaType.Get()))) return hr;
  // Streams of codecs without a VBR mode may refuse the property; that is fine.
  if (ComPtr<IWMPropertyVault> vault = created.As<IWMPropertyVault>()) SetVaultBool(vault.Get(), u"_VBRENABLED", vbr);
  // The last step that can fail; only after it does the reference leave `created` for the caller.
  if (FAILED(hr = SetStreamLanguage(created.Get(), language))) return hr;
  *stream = created.Detach();
  return S_OK;
}

HRESULT BuildVideoMediaType(IWMCodecInfo3* codecs, DWORD codec, double frameRate, LONG width, LONG height,
                            DWORD bitrate, bool vbr, DWORD passes, MediaTypeBuffer* mediaType) {
  if (!mediaType) return E_POINTER;
  MediaTypeBuffer templ;
  // Format 0 serves as the template; its codec data and subtype are kept while the fields below
  // are replaced.
  HRESULT hr = GetCodecFormatMediaType(codecs, WMMEDIATYPE_Video, codec, 0, vbr, passes, &templ);
  if (FAILED(hr)) return hr;
  VIDEOINFOHEADER* vih = templ.FormatAs<VIDEOINFOHEADER>();
  if (!vih) return E_FAIL;  // the codec's template is not a video format
  // Both rectangles and the bitmap header must carry the same size, or the type would describe a
  // cropped or scaled picture.
  vih->rcSource.right = vih->rcTarget.right = width;
  vih->rcSource.bottom = vih->rcTarget.bottom = height;
  vih->dwBitRate = bitrate;
  // Truncated, not rounded: 29.97 frames per second last 333,667 units each.
  double perFrame = static_cast<double>(kHundredNsPerSecond) / frameRate;
  // Converting a double outside the 64-bit range is undefined in C++, so such values become 0.
  // That covers a rate of 0, whose quotient is infinite, and NaN, which fails both comparisons. 25
  // frames per second give 400,000 units.
  vih->AvgTimePerFrame = perFrame >= -9.2e18 && perFrame <= 9.2e18 ? static_cast<LONGLONG>(perFrame) : 0;
  vih->bmiHeader.biWidth = width;
  vih->bmiHeader.biHeight = height;
  *mediaType = std::move(templ);
  return S_OK;
}

HRESULT BuildVideoStream(IWMProfile* profile, IWMCodecInfo3* codecs, const VideoStreamSettings& video,
                         IWMStreamConfig** stream) {
  if (!stream) return E_POINTER;
  *stream = nullptr;
  if (!profile) return E_INVALIDARG;
  // Checked before a stream is created, so an unknown mode costs no runtime call.
  if (video.vbrMode > 3) return E_FAIL;
  // The pass count matters only when video.vbr is true; SetCodecVbrEnumeration returns before
  // using it otherwise.
  DWORD passes = PassesForMode(video.vbrMode);
  ComPtr<IWMStreamConfig> created;
  HRESULT hr = profile->CreateNewStream(WMMEDIATYPE_Video, created.Put());
  if (FAILED(hr)) return hr;
  if (!created) return E_FAIL;
  if (FAILED(hr = created->SetBitrate(video.bitrate))) return hr;
  if (FAILED(hr = created->SetBufferWindow(video.bufferWindowMs))) return hr;
  MediaTypeBuffer mediaType;
  hr = BuildVideoMediaType(codecs, video.codec, video.frameRate, video.width, video.height, video.bitrate, video.vbr,
                           passes, &mediaType);
  if (FAILED(hr)) return hr;
  // The video interface extends the general media properties with quality and key frame spacing,
  // so one pointer serves the next three settings.
  ComPtr<IWMVideoMediaProps> props;
  if (FAILED(hr = created.As(&props))) return hr;
  if (FAILED(hr = props->SetMediaType(mediaType.Get()))) return hr;
  if (FAILED(hr = props->SetQuality(video.quality))) return hr;
  // 64-bit product: 430 s is 4,300,000,000 units.
  LONGLONG spacing =
      static_cast<LONGLONG>(static_cast<QWORD>(video.secondsPerKey) * static_cast<QWORD>(kHundredNsPerSecond));
  if (FAILED(hr = props->SetMaxKeyFrameSpacing(spacing))) return hr;
  if (ComPtr<IWMPropertyVault> vault = created.As<IWMPropertyVault>()) {
    // A stream without a property vault is accepted, but once there is one, a refused property
    // fails the build, unlike in BuildAudioStream.
    if (FAILED(hr = SetVaultBool(vault.Get(), u"_VBRENABLED", video.vbr))) return hr;
    // Modes 0 and 3 need no further property and leave hr as the success from above.
    if (video.vbrMode == 1) {
      hr = SetVaultDword(vault.Get(), u"_VBRQUALITY", video.vbrQuality);
    } else if (video.vbrMode == 2) {
      hr = SetVaultDword(vault.Get(), u"_RMAX", video.peakBitrate);
      if (SUCCEEDED(hr) && video.peakBufferWindow != 0)
        hr = SetVaultDword(vault.Get(), u"_BMAX", video.peakBufferWindow);
    }
    if (FAILED(hr)) return hr;
  }
  if (FAILED(hr = SetStreamLanguage(created.Get(), video.language))) return hr;
  *stream = created.Detach();
  return S_OK;
}

HRESULT SetStreamLanguage(IWMStreamConfig* stream, LCID language) {
  if (!stream) return E_INVALIDARG;
  Bstr tag;
  HRESULT hr = GetRfc1766FromLcid(language, tag.Put());
  if (FAILED(hr)) return hr;
  ComPtr<IWMStreamConfig3> config3;
  if (FAILED(hr = ComPtr<IWMStreamConfig>(stream).As(&config3))) return hr;
  // SetLanguage takes a NUL-terminated string, which c_str() of this copy provides; the copy lives
  // until the call returns.
  std::u16string text(tag.View());
  return config3->SetLanguage(text.c_str());
}

}  // namespace kolvat
