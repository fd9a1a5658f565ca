// Turns a profile's streams into encoder settings. Video is written in the
// version the stream asks for: WMV7 and WMV8 by FFmpeg's encoders, WMV9 by
// the project's own; any other video type as WMV8. Every audio stream is WMA 2
// within what that encoder takes (up to 2 channels, 48 kHz, at least 24 kbit/s).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/wmf/ffmpeg/codec_catalogue.h"
#include "platform/wmf/ffmpeg/writer_plan.h"
#include "platform/wmf/model/input_props.h"
#include "platform/wmf/two_step_read.h"

namespace kolvat::ffmpeg {
namespace {

constexpr LONGLONG kDefaultFrameDuration = 333333;  // 30 frames per second
constexpr int kMaxFrameSide = 8192;
constexpr int kDefaultWidth = 320, kDefaultHeight = 240;
constexpr int kMaxChannels = 2;
constexpr int kMaxSampleRate = 48000;
constexpr DWORD kMinAudioBitrate = 24000;

// The key-frame spacing, a time, in frames of that duration.
int GroupFrames(LONGLONG spacing, LONGLONG frameDuration) {
  // The division rounds down: a spacing of 3 s (30000000) at 333333 per frame gives 90. A spacing
  // shorter than one frame gives 1 rather than 0, because a plan with a group size of 0 leaves the
  // choice to FFmpeg. The duration must be above zero, which both callers ensure.
  return static_cast<int>(std::clamp<LONGLONG>(spacing / frameDuration, 1, 600));
}

HRESULT GetMediaType(IWMStreamConfig* stream, MediaTypeBuffer* out) {
  ComPtr<IWMMediaProps> props;
  HRESULT hr = stream->QueryInterface(IWMMediaProps::iid, props.PutVoid());
  if (FAILED(hr)) return hr;
  return CopyMediaType(props.Get(), out);
}

// A stream that cannot even tell the length of its connection name (a
// foreign profile's may not) serves an unnamed input.
HRESULT GetConnectionName(IWMStreamConfig* stream, std::u16string* name) {
  return ReadTwoStepString<WORD>(
      [&](WCHAR* buffer, WORD* length) {
        const HRESULT hr = stream->GetConnectionName(buffer, length);
        // A null buffer marks the call that asks for the length. Only a failure there becomes an
        // empty name; one while the characters are read still goes back to the caller.
        if (buffer || SUCCEEDED(hr)) return hr;
        *length = 0;
        return S_OK;
      },
      name);
}

// A 4-byte property of the stream's vault, when it has one.
bool VaultDword(IWMPropertyVault* vault, const WCHAR* name, DWORD* value) {
  WMT_ATTR_DATATYPE type = WMT_TYPE_DWORD;
  BYTE bytes[4] = {};
  DWORD size = sizeof bytes;
  // The size goes in as the room in bytes and comes back as the property's length. On any false
  // return the caller's value is left as it was.
  if (FAILED(vault->GetPropertyByName(name, &type, bytes, &size)) || size != 4) return false;
  if (type != WMT_TYPE_DWORD && type != WMT_TYPE_BOOL) return false;
  std::memcpy(value, bytes, 4);
  return true;
}

// Everything here is optional: without a vault or a non-zero enabling flag the plan stays at
// constant rate, and the other properties are not looked at.
void ReadVbr(IWMStreamConfig* stream, VideoPlan* plan) {
  ComPtr<IWMPropertyVault> vault;
  if (FAILED(stream->QueryInterface(IWMPropertyVault::iid, vault.PutVoid()))) return;
  DWORD enabled = 0, value = 0;
  if (!VaultDword(vault.Get(), u"_VBRENABLED", &enabled) || !enabled) return;
  plan->vbr = true;
  if (VaultDword(vault.Get(), u"_VBRQUALITY", &value) && value <= 100) plan->vbrQuality = static_cast<int>(value);
  if (VaultDword(vault.Get(), u"_RMAX", &value)) plan->peakBitrate = value;
  // All ones counts as no window. The window then stays 0, and SetRateControl applies a peak rate
  // only together with a window.
  if (VaultDword(vault.Get(), u"_BMAX", &value) && value != 0xFFFFFFFFu) plan->peakWindowMs = value;
}

HRESULT PlanVideo(IWMStreamConfig* stream, const MediaTypeBuffer& type, DWORD bitrate, DWORD window,
                  VideoPlan* plan) {
  const VIDEOINFOHEADER* vih = type.FormatAs<VIDEOINFOHEADER>();
  if (!vih || type.Get()->formattype != WMFORMAT_VideoInfo) return NS_E_INVALID_OUTPUT_FORMAT;
  const GUID& subtype = type.Get()->subtype;
  plan->encoder = subtype == WMMEDIASUBTYPE_WMV1 ? "wmv1" : subtype == WMMEDIASUBTYPE_WMV3 ? "wmv3" : "wmv2";
  // Follows the same cases as the encoder choice above, so the name in the file's Codec List
  // matches the encoder that writes the stream. Change the two together.
  const GUID& written = subtype == WMMEDIASUBTYPE_WMV1 || subtype == WMMEDIASUBTYPE_WMV3 ? subtype : WMMEDIASUBTYPE_WMV2;
  plan->codecName = CatalogueVideoCodecName(written);

  int width = vih->rcTarget.right - vih->rcTarget.left;
  int height = vih->rcTarget.bottom - vih->rcTarget.top;
  // The target rectangle comes first, and the bitmap header stands in when the rectangle is empty.
  // Its height may be negative, which marks top-down rows, so only the magnitude counts.
  if (width <= 0 || height <= 0) {
    width = vih->bmiHeader.biWidth;
    height = std::abs(vih->bmiHeader.biHeight);
  }
  // Only a size with both sides zero is left to the input. A single zero side is refused below.
  if (width == 0 && height == 0) {
    plan->sizeFromInput = true;
    width = kDefaultWidth;
    height = kDefaultHeight;
  }
  // Both encoders want an even width.
  if (width <= 0 || height <= 0 || width > kMaxFrameSide || height > kMaxFrameSide || width % 2)
    return NS_E_INVALID_OUTPUT_FORMAT;
  plan->width = width;
  plan->height = height;
  // Must end up above zero, as GroupFrames and the encoder's frame grid divide by it.
  plan->frameDuration = vih->AvgTimePerFrame > 0 ? vih->AvgTimePerFrame : kDefaultFrameDuration;
  plan->bitrate = bitrate ? bitrate : vih->dwBitRate;
  plan->bufferWindowMs = window;

  ComPtr<IWMVideoMediaProps> videoProps;
  if (SUCCEEDED(stream->QueryInterface(IWMVideoMediaProps::iid, videoProps.PutVoid()))) {
    LONGLONG spacing = 0;
    if (SUCCEEDED(videoProps->GetMaxKeyFrameSpacing(&spacing)) && spacing > 0) {
      // The time is kept beside the frame count so that PlanForInput can count again at the
      // input's own frame time.
      plan->keyFrameSpacing = spacing;
      plan->gopSize = GroupFrames(spacing, plan->frameDuration);
    }
    DWORD quality = 0;
    if (SUCCEEDED(videoProps->GetQuality(&quality)) && quality <= 100) plan->quality = static_cast<int>(quality);
  }
  ReadVbr(stream, plan);
  return S_OK;
}

HRESULT PlanAudio(const MediaTypeBuffer& type, DWORD bitrate, AudioPlan* plan) {
  const WAVEFORMATEX* wfx = type.FormatAs<WAVEFORMATEX>();
  if (!wfx || wfx->nChannels == 0 || wfx->nSamplesPerSec == 0) return NS_E_INVALID_OUTPUT_FORMAT;
  // Larger formats are brought down rather than refused: 6 channels at 96000 Hz are planned as 2
  // at 48000.
  plan->channels = std::min<int>(wfx->nChannels, kMaxChannels);
  plan->sampleRate = static_cast<int>(std::min<DWORD>(wfx->nSamplesPerSec, kMaxSampleRate));
  DWORD rate = bitrate ? bitrate : wfx->nAvgBytesPerSec * 8;
  // Also covers a stream that gives no rate in either place: 0 becomes 24000.
  plan->bitrate = std::max(rate, kMinAudioBitrate);
  return S_OK;
}

}  // namespace

VideoPlan PlanForInput(const VideoPlan& plan, const VideoInputFormat& input) {
  VideoPlan settled = plan;
  if (plan.sizeFromInput) {
    // An odd width grows by one column, 321 to 322, and the picture is then scaled to fit.
    settled.width = std::min(input.width + input.width % 2, kMaxFrameSide);  // even, as the encoders want
    settled.height = std::min(input.height, kMaxFrameSide);
  }
  if (input.frameDuration > 0) {
    settled.frameDuration = input.frameDuration;
    // A 3 s spacing that made 90 frames at 333333 makes 75 for an input at 400000. Without this
    // the key frames would drift from the profile's time limit.
    if (plan.keyFrameSpacing > 0) settled.gopSize = GroupFrames(plan.keyFrameSpacing, input.frameDuration);
  }
  return settled;
}

HRESULT ReadProfilePlan(IWMProfile* profile, std::vector<StreamPlan>* plans) {
  if (!profile || !plans) return E_POINTER;
  DWORD count = 0;
  HRESULT hr = profile->GetStreamCount(&count);
  if (FAILED(hr)) return hr;
  // Filled apart from the caller's vector, which is replaced only once every stream has been read,
  // so a failure leaves it unchanged.
  std::vector<StreamPlan> result;
  for (DWORD i = 0; i < count; ++i) {
    ComPtr<IWMStreamConfig> stream;
    hr = profile->GetStream(i, stream.Put());
    if (FAILED(hr)) return hr;
    if (!stream) return E_UNEXPECTED;
    StreamPlan plan;
    hr = stream->GetStreamType(&plan.majorType);
    if (FAILED(hr)) return hr;
    // Skipped streams leave no gap in the result, so a plan's index can differ from the profile's
    // stream index; streamNumber still identifies the stream.
    if (plan.majorType != WMMEDIATYPE_Video && plan.majorType != WMMEDIATYPE_Audio) continue;
    hr = stream->GetStreamNumber(&plan.streamNumber);
    if (FAILED(hr)) return hr;
    hr = GetConnectionName(stream.Get(), &plan.connectionName);
    if (FAILED(hr)) return hr;
    DWORD bitrate = 0, window = 0;
    // Neither value is required: a bit rate of 0 makes the planners fall back on the one in the
    // media type, and a window of 0 means no buffer constraint.
    if (FAILED(stream->GetBitrate(&bitrate))) bitrate = 0;
    if (FAILED(stream->GetBufferWindow(&window)) || window == 0xFFFFFFFFu) window = 0;
    MediaTypeBuffer type;
    hr = GetMediaType(stream.Get(), &type);
    if (FAILED(hr)) return hr;
    hr = plan.IsVideo() ? PlanVideo(stream.Get(), type, bitrate, window, &plan.video)
                        : PlanAudio(type, bitrate, &plan.audio);
    if (FAILED(hr)) return hr;
    result.push_back(std::move(plan));
  }
  *plans = std::move(result);
  return S_OK;
}

}  // namespace kolvat::ffmpeg
