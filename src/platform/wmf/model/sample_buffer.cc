/*
 * Implements reference-counted sample buffers that return to a free list instead of being deleted.
 * The pool and its buffers in use share one State: Acquire pops or creates a PooledBuffer,
 * reserves room and arms it with a reference to the State, and the last Release offers it back
 * through State::Return. Destroying the pool marks the State closed, after which returning buffers
 * delete themselves. The State's mutex guards the free list and the closed flag.
 */
#include "platform/wmf/model/sample_buffer.h"

#include <atomic>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/memory/codec_memory.h"

namespace kolvat::ffmpeg {

namespace {

// Declared ahead because State lists these buffers while their Release calls into State. State's
// member functions are defined below the class, where delete sees the complete type.
class PooledBuffer;

}  // namespace

struct SampleBufferPool::State {
  std::mutex mutex;
  std::vector<PooledBuffer*> free;
  std::size_t keep = 0;
  bool closed = false;
  ~State();
  // Takes back a buffer whose count fell to zero; false when it is not kept.
  bool Return(PooledBuffer* buffer);
};

namespace {

class PooledBuffer final : public LengthKeepingBuffer {
 public:
  // Makes room for `length` bytes; false when memory runs out. FFmpeg
  // writes sound straight into these, so they come from codec memory: in the
  // checked builds the `length` bytes end at a guard page.
  bool Reserve(DWORD length, DWORD spill = 0) {
    // The sum is formed in size_t, since two DWORDs could wrap in 32 bits.
    data = memory.Room(std::size_t{length} + spill);
    return data != nullptr;
  }
  // Must follow a successful Reserve. It starts a new life for a fresh or recycled buffer with one
  // reference, which belongs to the caller.
  void Arm(DWORD length, std::shared_ptr<SampleBufferPool::State> pool) {
    ArmLength(length);
    sharedState = std::move(pool);
    refs.store(1);
  }
  BYTE* Data() const { return data; }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IidOf<IUnknown>() || riid == IidOf<INSSBuffer>()) {
      *ppv = static_cast<INSSBuffer*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    ULONG n = --refs;
    if (n == 0) {
      // The State is moved out before Return, because another thread may acquire and arm this
      // buffer as soon as it is on the free list. The local pointer also keeps the State alive
      // until Return has unlocked its mutex.
      std::shared_ptr<SampleBufferPool::State> pool = std::move(sharedState);
      if (!pool || !pool->Return(this)) delete this;
    }
    return n;
  }

  HRESULT GetBuffer(BYTE** buffer) override {
    if (!buffer) return E_POINTER;
    *buffer = data;
    return S_OK;
  }
  HRESULT GetBufferAndLength(BYTE** buffer, DWORD* length) override {
    if (!buffer || !length) return E_POINTER;
    *buffer = data;
    *length = usedLength;
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs{0};
  CodecBuffer memory;
  BYTE* data = nullptr;
  std::shared_ptr<SampleBufferPool::State> sharedState;
};

}  // namespace

SampleBufferPool::State::~State() {
  for (PooledBuffer* b : free) delete b;
}

bool SampleBufferPool::State::Return(PooledBuffer* buffer) {
  std::lock_guard lock(mutex);
  if (closed || free.size() >= keep) return false;
  free.push_back(buffer);
  return true;
}

SampleBufferPool::SampleBufferPool(std::size_t keep) : sharedState(std::make_shared<State>()) {
  sharedState->keep = keep;
  // With this capacity the push_back in Return does not have to allocate.
  sharedState->free.reserve(keep);
}

SampleBufferPool::~SampleBufferPool() {
  std::vector<PooledBuffer*> free;
  {
    std::lock_guard lock(sharedState->mutex);
    sharedState->closed = true;
    // The list is taken under the lock and the buffers are deleted after it is released.
    free.swap(sharedState->free);
  }
  for (PooledBuffer* b : free) delete b;
}

ComPtr<INSSBuffer> SampleBufferPool::Acquire(DWORD length, BYTE** data, DWORD spill) {
  PooledBuffer* buffer = nullptr;
  {
    std::lock_guard lock(sharedState->mutex);
    if (!sharedState->free.empty()) {
      buffer = sharedState->free.back();
      sharedState->free.pop_back();
    }
  }
  if (!buffer) buffer = new (std::nothrow) PooledBuffer();
  if (!buffer) return nullptr;
  // The buffer has no reference and no State yet, so plain delete is right, for a recycled buffer
  // too.
  if (!buffer->Reserve(length, spill)) {
    delete buffer;
    return nullptr;
  }
  buffer->Arm(length, sharedState);
  if (data) *data = buffer->Data();
  return ComPtr<INSSBuffer>::Adopt(buffer);
}

HRESULT CreateSampleBuffer(DWORD maxLength, INSSBuffer** buffer) {
  if (!buffer) return E_POINTER;
  *buffer = nullptr;
  auto* b = new (std::nothrow) PooledBuffer();
  if (!b || !b->Reserve(maxLength)) {
    delete b;
    return E_OUTOFMEMORY;
  }
  // Without a pool the last Release deletes the buffer.
  b->Arm(maxLength, nullptr);
  *buffer = b;
  return S_OK;
}

}  // namespace kolvat::ffmpeg
