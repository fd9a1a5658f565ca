#pragma once
// INSSBuffer implementations of the FFmpeg runtime: stand-alone buffers (the
// writer's AllocateSample) and a pool that the reader recycles its sample
// buffers through, so that reading allocates nothing per sample once warm.
#include <cstddef>
#include <memory>

#include "platform/wmf/sample_buffer.h"

namespace kolvat::ffmpeg {

// The length bookkeeping every sample buffer of the runtime shares: a
// length the holder may set up to the room it was armed with.
class LengthKeepingBuffer : public INSSBuffer {
 public:
  HRESULT GetLength(DWORD* length) override {
    if (!length) return E_POINTER;
    *length = usedLength;
    return S_OK;
  }
  HRESULT SetLength(DWORD length) override {
    if (length > maxLength) return E_INVALIDARG;
    usedLength = length;
    return S_OK;
  }
  HRESULT GetMaxLength(DWORD* length) override {
    if (!length) return E_POINTER;
    *length = maxLength;
    return S_OK;
  }

 protected:
  void ArmLength(DWORD length) { usedLength = maxLength = length; }
  DWORD maxLength = 0;  // what the holder may use
  DWORD usedLength = 0;
};

// A new buffer of maxLength bytes, its length set to maxLength.
[[nodiscard]] HRESULT CreateSampleBuffer(DWORD maxLength, INSSBuffer** buffer);

// Hands out buffers; a buffer whose last reference is released goes back to
// the pool (up to `keep` of them) and is handed out again. Buffers may
// outlive the pool: they are then freed on their last release.
class SampleBufferPool {
 public:
  explicit SampleBufferPool(std::size_t keep = 4);
  ~SampleBufferPool();
  SampleBufferPool(const SampleBufferPool&) = delete;
  SampleBufferPool& operator=(const SampleBufferPool&) = delete;

  // A buffer with room for at least `length` bytes, its length set to
  // `length`; *data points at its bytes. `spill` more bytes after them are
  // writable too (for converters that write past their end); in the checked
  // builds the guard page follows them. Null when memory runs out.
  ComPtr<INSSBuffer> Acquire(DWORD length, BYTE** data, DWORD spill = 0);

  struct State;

 private:
  std::shared_ptr<State> sharedState;
};

}  // namespace kolvat::ffmpeg
