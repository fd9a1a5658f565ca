#include "platform/wmf/ffmpeg/video_sample.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "imaging/row_converters.h"
#include "imaging/yuv_fixed.h"
#include "platform/memory/codec_memory.h"
#include "platform/wmf/model/sample_buffer.h"

namespace kolvat::ffmpeg {

namespace {

// The scaler's vector converters write whole groups of pixels (16 at a time
// for BGR24 on x86) past the end of a row: a picture converted in place keeps
// room for a group of 64 after its last row.
constexpr std::size_t kSpill = 64 * 3;

std::size_t Stride24(int width) { return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3}; }

// The JPEG-range formats (what MJPEG and full-range H.264 decode to) are old
// names for the plain ones with full-range samples. The scaler never finds a
// cached context for them and builds a new one, warning, on every call; asked
// for the plain format with the range set on the context, it converts alike.
AVPixelFormat PlainFormat(AVPixelFormat format, bool* fullRange) {
  *fullRange = true;
  switch (format) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    default: *fullRange = false; return format;
  }
}

// Sets the context's input range; false when the scaler refuses it.
bool SetInputRange(SwsContext* sws, bool fullRange) {
  int *inverse = nullptr, *table = nullptr;
  int inputFull = 0, outputFull = 0, brightness = 0, contrast = 0, saturation = 0;
  if (sws_getColorspaceDetails(sws, &inverse, &inputFull, &table, &outputFull, &brightness, &contrast, &saturation) < 0)
    return false;
  if (inputFull == static_cast<int>(fullRange)) return true;
  return sws_setColorspaceDetails(sws, inverse, fullRange, table, outputFull, brightness, contrast, saturation) >= 0;
}

// The terms of the scaler's fast unscaled 4:2:0 converters for its default
// colour space (BT.601, studio range, neutral brightness, contrast and
// saturation), derived as the scaler derives them. Whether they reproduce its
// bytes is checked on a probe picture before they are used.
FixedYuvCoefficients ScalerCoefficients() {
  auto round16 = [](std::int64_t f) {
    const std::int64_t r = (f + (1 << 15)) >> 16;
    return static_cast<std::int16_t>(r < -0x7FFF ? -0x8000 : r > 0x7FFF ? 0x7FFF : r);
  };
  const int* table = sws_getCoefficients(SWS_CS_DEFAULT);
  const std::int64_t cy = (std::int64_t{1} << 16) * 255 / 219, oy = std::int64_t{16} << 16;
  FixedYuvCoefficients k;
  k.yOffset = round16(oy * 8);
  k.uvOffset = 1024;
  k.yCoeff = round16(cy * 8192);
  k.vrCoeff = round16(std::int64_t{table[0]} * 8192);
  k.ubCoeff = round16(std::int64_t{table[1]} * 8192);
  k.ugCoeff = round16(-std::int64_t{table[2]} * 8192);
  k.vgCoeff = round16(-std::int64_t{table[3]} * 8192);
  return k;
}

class PictureSample;

}  // namespace

struct PictureSamples::State {
  std::mutex mutex;
  std::vector<PictureSample*> free;
  bool closed = false;

  // Conversion, used under the mutex: samples may be converted after the
  // stream that made them has moved on.
  ScopedSwsContext sws;
  CodecBuffer scratch;  // the converted picture, top-down, with room for whole pixel groups
  const FixedYuvCoefficients coefficients = ScalerCoefficients();
  int checkedWidth = 0, checkedHeight = 0;
  bool kernelMatches = false;

  ~State();
  bool Return(PictureSample* sample);
  // Bottom-up BGR24 rows Stride24(width) apart, padding zeroed.
  bool To24(const uint8_t* const data[], const int linesize[], int srcWidth, int srcHeight, int format, BYTE* out,
            int width, int height);
  // Whether the fixed-point kernel gives the scaler's bytes for this picture.
  bool KernelFits(const AVFrame* frame, int width, int height);
  bool KernelMatchesScaler(int width, int height);
  bool ProbeKernel(int width, int height);
};

namespace {

class PictureSample final : public LengthKeepingBuffer, public IWMPictureSample {
 public:
  PictureSample() : picture(av_frame_alloc()) {}
  ~PictureSample() { av_frame_free(&picture); }
  bool Ok() const { return picture != nullptr; }

  void Arm(AVFrame* frame, int width, int height, std::shared_ptr<PictureSamples::State> state) {
    av_frame_move_ref(picture, frame);
    pictureWidth = width;
    pictureHeight = height;
    ArmLength(static_cast<DWORD>(Stride24(width) * static_cast<std::size_t>(height)));
    filled = false;
    sharedState = std::move(state);
    refs.store(1);
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IidOf<IUnknown>() || riid == IidOf<INSSBuffer>()) {
      *ppv = static_cast<INSSBuffer*>(this);
    } else if (riid == IidOf<IWMPictureSample>()) {
      *ppv = static_cast<IWMPictureSample*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    const ULONG n = --refs;
    if (n == 0) {
      av_frame_unref(picture);
      std::shared_ptr<PictureSamples::State> state = std::move(sharedState);
      if (!state->Return(this)) delete this;
    }
    return n;
  }

  HRESULT GetBuffer(BYTE** buffer) override {
    if (!buffer) return E_POINTER;
    *buffer = nullptr;
    if (HRESULT hr = Fill24(); FAILED(hr)) return hr;
    *buffer = data;
    return S_OK;
  }
  HRESULT GetBufferAndLength(BYTE** buffer, DWORD* length) override {
    if (!buffer || !length) return E_POINTER;
    *buffer = nullptr;
    *length = 0;
    if (HRESULT hr = Fill24(); FAILED(hr)) return hr;
    *buffer = data;
    *length = usedLength;
    return S_OK;
  }

  HRESULT WritePicture32(BYTE* bits, LONG stride, LONG width, LONG height) override {
    if (!bits) return E_POINTER;
    if (width != pictureWidth || height != pictureHeight || stride < 4 * static_cast<std::int64_t>(width))
      return E_INVALIDARG;
    {
      std::lock_guard lock(sharedState->mutex);
      if (!filled && sharedState->KernelFits(picture, pictureWidth, pictureHeight)) {
        // Picture rows top-down, written from the last stored row backwards.
        const PlanarYuv420 src{picture->data[0],     picture->linesize[0], picture->data[1],
                               picture->linesize[1], picture->data[2],     picture->linesize[2]};
        I420ToBgrxFixed(src, bits + static_cast<std::ptrdiff_t>(stride) * (pictureHeight - 1), -std::ptrdiff_t{stride},
                        pictureWidth, pictureHeight, sharedState->coefficients);
        return S_OK;
      }
    }
    if (HRESULT hr = Fill24(); FAILED(hr)) return hr;
    Convert24To32(bits, stride, data, static_cast<int>(Stride24(pictureWidth)), pictureWidth, pictureHeight);
    return S_OK;
  }

 private:
  HRESULT Fill24() {
    if (filled) return S_OK;
    data = storage.Room(maxLength + kSpill);
    if (!data) return E_OUTOFMEMORY;
    std::lock_guard lock(sharedState->mutex);
    if (!sharedState->To24(picture->data, picture->linesize, picture->width, picture->height, picture->format, data,
                           pictureWidth, pictureHeight))
      return E_FAIL;
    filled = true;
    return S_OK;
  }

  std::atomic<ULONG> refs{0};
  AVFrame* picture;
  std::shared_ptr<PictureSamples::State> sharedState;
  int pictureWidth = 0, pictureHeight = 0;
  CodecBuffer storage;  // the 24-bit picture, made on first use
  BYTE* data = nullptr;
  bool filled = false;
};

}  // namespace

PictureSamples::State::~State() {
  for (PictureSample* s : free) delete s;
}

bool PictureSamples::State::Return(PictureSample* sample) {
  std::lock_guard lock(mutex);
  // A read decoded ahead holds a few groups of pictures per reader at once;
  // their samples are kept for the next ones rather than made anew each.
  if (closed || free.size() >= 256) return false;
  free.push_back(sample);
  return true;
}

bool PictureSamples::State::To24(const uint8_t* const data[], const int linesize[], int srcWidth, int srcHeight,
                                 int format, BYTE* out, int width, int height) {
  if (format < 0 || srcWidth <= 0 || srcHeight <= 0) return false;
  // SWS_BICUBIC is what the ffmpeg command converts with by default, so
  // pictures come out byte for byte as its bgr24 output.
  bool fullRange = false;
  const AVPixelFormat plain = PlainFormat(static_cast<AVPixelFormat>(format), &fullRange);
  sws.reset(sws_getCachedContext(sws.release(), srcWidth, srcHeight, plain, width, height, AV_PIX_FMT_BGR24, SWS_BICUBIC,
                                 nullptr, nullptr, nullptr));
  // A reused context keeps the range of the picture before.
  if (!sws || !SetInputRange(sws.get(), fullRange)) return false;
  // The converters leave a row's last pixels unwritten when the stride has no
  // room for their group.
  //
  // A same-size 4:2:0 picture of even height and whole 8-pixel groups goes
  // through the unscaled converter, which maps each row on its own (chroma
  // rows in pairs): it is written straight into `out`, the source handed over
  // bottom row first, so that rows are written in memory order. A row's spill
  // then lands on the next row, written after it, or in the kSpill bytes of
  // room after the picture.
  //
  // Any other picture is made top-down in a scratch whose rows have room for
  // whole groups of 64 pixels, and copied row by row.
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  const std::size_t stride = Stride24(width);
  const bool direct =
      format == AV_PIX_FMT_YUV420P && srcWidth == width && srcHeight == height && height % 2 == 0 && width % 8 == 0;
  if (direct) {
    const uint8_t* src[4] = {};
    int srcStride[4] = {};
    for (int p = 0; p < 3; ++p) {
      const int rows = p == 0 ? srcHeight : (srcHeight + 1) / 2;
      src[p] = data[p] + static_cast<std::ptrdiff_t>(linesize[p]) * (rows - 1);
      srcStride[p] = -linesize[p];
    }
    uint8_t* dst[4] = {out, nullptr, nullptr, nullptr};
    int dstStride[4] = {static_cast<int>(stride), 0, 0, 0};
    if (sws_scale(sws.get(), src, srcStride, 0, srcHeight, dst, dstStride) <= 0) return false;
  } else {
    const std::size_t scratchStride = ((static_cast<std::size_t>(width) + 63) & ~std::size_t{63}) * 3;
    uint8_t* rows = scratch.Room(scratchStride * static_cast<std::size_t>(height));
    if (!rows) return false;
    uint8_t* dst[4] = {rows, nullptr, nullptr, nullptr};
    int dstStride[4] = {static_cast<int>(scratchStride), 0, 0, 0};
    if (sws_scale(sws.get(), data, linesize, 0, srcHeight, dst, dstStride) <= 0) return false;
    for (int y = 0; y < height; ++y)
      std::memcpy(out + stride * static_cast<std::size_t>(height - 1 - y), rows + scratchStride * y, rowBytes);
  }
  if (stride != rowBytes)
    for (int y = 0; y < height; ++y) std::memset(out + stride * y + rowBytes, 0, stride - rowBytes);
  return true;
}

bool PictureSamples::State::KernelFits(const AVFrame* frame, int width, int height) {
  if (frame->format != AV_PIX_FMT_YUV420P || frame->width != width || frame->height != height) return false;
  if (width != checkedWidth || height != checkedHeight) {
    checkedWidth = width;
    checkedHeight = height;
    kernelMatches = KernelMatchesScaler(width, height);
  }
  return kernelMatches;
}

bool PictureSamples::State::ProbeKernel(int width, int height) {
  // A probe picture of this size through both: every byte must agree.
  const int cw = (width + 1) / 2, ch = (height + 1) / 2;
  // The scaler reads a group past a row's end too: the planes keep a row of
  // room after the last one.
  CodecBuffer planeMemory, out24Memory;
  std::uint8_t* planes = planeMemory.Room(static_cast<std::size_t>(width) * height +
                                          2 * static_cast<std::size_t>(cw) * ch + static_cast<std::size_t>(width) + 64);
  std::uint8_t* out24 = out24Memory.Room(Stride24(width) * height + kSpill);
  std::vector<std::uint8_t> out32;
  try {
    out32.resize(static_cast<std::size_t>(width) * 4 * height);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!planes || !out24) return false;
  std::uint32_t seed = 0x2545F491u;
  for (std::size_t i = 0; i < planeMemory.Size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    planes[i] = static_cast<std::uint8_t>(seed >> 24);
  }
  const uint8_t* data[4] = {planes, planes + static_cast<std::size_t>(width) * height,
                            planes + static_cast<std::size_t>(width) * height + static_cast<std::size_t>(cw) * ch,
                            nullptr};
  const int linesize[4] = {width, cw, cw, 0};
  if (!To24(data, linesize, width, height, AV_PIX_FMT_YUV420P, out24, width, height)) return false;
  const std::size_t stride32 = static_cast<std::size_t>(width) * 4;
  I420ToBgrxFixed({data[0], width, data[1], cw, data[2], cw}, out32.data() + stride32 * (height - 1),
                  -static_cast<std::ptrdiff_t>(stride32), width, height, coefficients);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* a = out24 + Stride24(width) * y;
    const std::uint8_t* b = out32.data() + stride32 * y;
    for (int x = 0; x < width; ++x)
      if (std::memcmp(a + 3 * x, b + 4 * x, 3) != 0) return false;
  }
  return true;
}

// The answer depends only on the size and the scaler the process runs with,
// so each size is probed once per process.
bool PictureSamples::State::KernelMatchesScaler(int width, int height) {
  struct Known {
    int width, height;
    bool matches;
  };
  static std::mutex mutex;
  static std::vector<Known> known;
  {
    std::lock_guard lock(mutex);
    for (const Known& k : known)
      if (k.width == width && k.height == height) return k.matches;
  }
  const bool matches = ProbeKernel(width, height);
  std::lock_guard lock(mutex);
  if (known.size() < 64) known.push_back({width, height, matches});
  return matches;
}

PictureSamples::PictureSamples() : sharedState(std::make_shared<State>()) {}

PictureSamples::~PictureSamples() {
  std::vector<PictureSample*> free;
  {
    std::lock_guard lock(sharedState->mutex);
    sharedState->closed = true;
    free.swap(sharedState->free);
  }
  for (PictureSample* s : free) delete s;
}

ComPtr<INSSBuffer> PictureSamples::Take(AVFrame* frame, int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  PictureSample* sample = nullptr;
  {
    std::lock_guard lock(sharedState->mutex);
    if (!sharedState->free.empty()) {
      sample = sharedState->free.back();
      sharedState->free.pop_back();
    }
  }
  if (!sample) {
    sample = new (std::nothrow) PictureSample();
    if (sample && !sample->Ok()) {
      delete sample;
      sample = nullptr;
    }
  }
  if (!sample) return nullptr;
  sample->Arm(frame, width, height, sharedState);
  return ComPtr<INSSBuffer>::Adopt(static_cast<INSSBuffer*>(sample));
}

}  // namespace kolvat::ffmpeg
