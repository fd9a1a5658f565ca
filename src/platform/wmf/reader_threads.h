#pragma once
// A reader that can decode a sequential read of decoded video ahead on other
// threads: each worker decodes a later run of pictures that starts at a key
// frame, with a reader and decoder of its own, and the pictures are handed
// out in order, the same samples as one thread gives. QueryInterface on a
// reader gives it where the runtime offers it.
#include "platform/com/unknown.h"

namespace kolvat {

struct IWMReaderThreads : IUnknown {
  static constexpr IID iid = MakeGuid("2E6A4C71-0B9D-4E35-8C1F-7A50D3B8E294");
  // 1 decodes on the calling thread only; 0 is taken as 1. A reader starts
  // with DefaultThreads() (platform/threads.h).
  virtual HRESULT SetDecodingThreads(DWORD count) = 0;
  virtual HRESULT GetDecodingThreads(DWORD* count) = 0;

 protected:
  ~IWMReaderThreads() = default;
};

}  // namespace kolvat
