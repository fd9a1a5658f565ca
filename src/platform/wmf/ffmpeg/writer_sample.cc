/*
 * Implements the writer's sample buffers as COM objects that own a block of memory whose capacity
 * is set at creation, while the length in use can vary within it.
 */
#include "platform/wmf/ffmpeg/writer_sample.h"

#include <new>
#include <vector>

namespace kolvat::ffmpeg {
namespace {

class WriterSample final : public ComImpl<INSSBuffer> {
 public:
  // The bytes start zeroed and the length starts at full capacity, so a client that fills less has
  // to call SetLength.
  explicit WriterSample(DWORD maxLength) : bytes_(maxLength), length_(maxLength) {}
  HRESULT GetLength(DWORD* length) override {
    if (!length) return E_POINTER;
    *length = length_;
    return S_OK;
  }
  HRESULT SetLength(DWORD length) override {
    // The length may shrink and grow again up to the capacity. The storage is never resized, so
    // pointers already handed out stay valid for the object's lifetime.
    if (length > bytes_.size()) return E_INVALIDARG;
    length_ = length;
    return S_OK;
  }
  HRESULT GetMaxLength(DWORD* length) override {
    if (!length) return E_POINTER;
    *length = static_cast<DWORD>(bytes_.size());
    return S_OK;
  }
  HRESULT GetBuffer(BYTE** buffer) override {
    if (!buffer) return E_POINTER;
    *buffer = bytes_.data();
    return S_OK;
  }
  HRESULT GetBufferAndLength(BYTE** buffer, DWORD* length) override {
    if (!buffer || !length) return E_POINTER;
    *buffer = bytes_.data();
    *length = length_;
    return S_OK;
  }

 private:
  std::vector<BYTE> bytes_;
  DWORD length_;
};

}  // namespace

HRESULT CreateWriterSample(DWORD maxLength, INSSBuffer** sample) {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  // Allocating the storage can throw, and the exception is turned into an HRESULT here; *sample is
  // already null by then.
  try {
    *sample = MakeCom<WriterSample>(maxLength).Detach();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

}  // namespace kolvat::ffmpeg
