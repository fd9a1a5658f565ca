#pragma once
// INSSBuffer implementations of the FFmpeg runtime: stand-alone buffers (the
// writer's AllocateSample) and a pool that the reader recycles its sample
// buffers through, so that reading allocates nothing per sample once warm.
#include <cstddef>
#include <memory>

#include "platform/wmf/sample_buffer.h"

namespace kolvat::ffmpeg {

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
  std::shared_ptr<State> state_;
};

}  // namespace kolvat::ffmpeg
