#pragma once
#include "platform/com/unknown.h"

namespace kolvat {

// A sample's bytes, reference counted.
struct INSSBuffer : IUnknown {
  static constexpr IID iid = MakeGuid("190CC6CF-FA72-40E5-9FE9-D7CAF4AAFF50");
  virtual HRESULT GetLength(DWORD* length) = 0;
  virtual HRESULT SetLength(DWORD length) = 0;  // E_INVALIDARG above the max length
  virtual HRESULT GetMaxLength(DWORD* length) = 0;
  virtual HRESULT GetBuffer(BYTE** buffer) = 0;
  virtual HRESULT GetBufferAndLength(BYTE** buffer, DWORD* length) = 0;

 protected:
  ~INSSBuffer() = default;
};

}  // namespace kolvat
