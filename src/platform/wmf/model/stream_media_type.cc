// Media types as stream configurations hold them: checked on the way in,
// handed out in the one-block layout.
#include <cstring>

#include "platform/wmf/model/profile_objects.h"

namespace kolvat::ffmpeg {

namespace {
// Inclusive limit on the format block: 1,048,576 bytes pass in AcceptMediaType, one byte more is
// refused.
constexpr ULONG kMaxFormatBytes = 1u << 20;
}

bool IsKnownMajorType(const GUID& type) {
  return type == WMMEDIATYPE_Audio || type == WMMEDIATYPE_Video || type == WMMEDIATYPE_Script ||
         type == WMMEDIATYPE_Image || type == WMMEDIATYPE_FileTransfer || type == WMMEDIATYPE_Text;
}

// `size` works both ways: the caller's capacity goes in, the needed size comes out, even when the
// call then fails for a short buffer. A null `out` just asks for the size.
HRESULT CopyOutMediaType(const MediaTypeBuffer& type, const GUID& majorType, WM_MEDIA_TYPE* out, DWORD* size) {
  if (!size) return E_POINTER;
  // A stream without a media type yet answers with a bare one of its major type.
  MediaTypeBuffer bare;
  const MediaTypeBuffer* source = &type;
  if (type.Empty()) {
    WM_MEDIA_TYPE mt{};
    mt.majortype = majorType;
    mt.formattype = WMFORMAT_None;
    bare.Assign(mt);
    source = &bare;
  }
  // Saved before the next line overwrites it, since the check below compares the caller's
  // capacity.
  DWORD have = *size;
  *size = source->Size();
  if (!out) return S_OK;
  if (have < source->Size()) return ASF_E_BUFFERTOOSMALL;
  source->CopyTo(out);
  return S_OK;
}

HRESULT AcceptMediaType(const WM_MEDIA_TYPE* in, const GUID& majorType, MediaTypeBuffer* out) {
  if (!in) return E_POINTER;
  if (in->majortype != majorType) return E_INVALIDARG;
  // Must come before the format checks, which read through pbFormat. A null pointer passes only
  // with a zero cbFormat.
  if (in->cbFormat > kMaxFormatBytes || (in->cbFormat && !in->pbFormat)) return E_INVALIDARG;
  if (in->formattype == WMFORMAT_WaveFormatEx) {
    if (in->cbFormat < sizeof(WAVEFORMATEX)) return E_INVALIDARG;
    // Copied into a local, so pbFormat need not be aligned for the structure.
    WAVEFORMATEX wfx;
    std::memcpy(&wfx, in->pbFormat, sizeof wfx);
    // cbSize counts bytes that follow the structure: with cbSize 10 the block must be at least ten
    // bytes longer than WAVEFORMATEX.
    if (sizeof(WAVEFORMATEX) + wfx.cbSize > in->cbFormat) return E_INVALIDARG;
  } else if (in->formattype == WMFORMAT_VideoInfo) {
    if (in->cbFormat < sizeof(VIDEOINFOHEADER)) return E_INVALIDARG;
  }
  out->Assign(*in);
  return S_OK;
}

// Two empty types are equal; an empty and a filled one are not. Flags compare as truth values, so
// 1 and -1 match. The cbFormat test precedes memcmp, which therefore stays within both blocks.
bool SameMediaType(const MediaTypeBuffer& a, const MediaTypeBuffer& b) {
  if (a.Empty() || b.Empty()) return a.Empty() == b.Empty();
  const WM_MEDIA_TYPE& x = *a.Get();
  const WM_MEDIA_TYPE& y = *b.Get();
  return x.majortype == y.majortype && x.subtype == y.subtype && (x.bFixedSizeSamples != 0) == (y.bFixedSizeSamples != 0) &&
         (x.bTemporalCompression != 0) == (y.bTemporalCompression != 0) && x.lSampleSize == y.lSampleSize &&
         x.formattype == y.formattype && x.cbFormat == y.cbFormat &&
         (x.cbFormat == 0 || std::memcmp(x.pbFormat, y.pbFormat, x.cbFormat) == 0);
}

std::u16string FromWide(const WCHAR* text) { return text ? std::u16string(text) : std::u16string(); }

}  // namespace kolvat::ffmpeg
