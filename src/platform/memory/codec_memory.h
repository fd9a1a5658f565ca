#pragma once
// Memory that FFmpeg's code writes into or reads from. That code is not
// instrumented by the sanitizers, so in the checked builds (compiled with
// KOLVAT_GUARD_PAGES) each block ends right against an inaccessible page and
// starts just after another: an access past the room asked for stops the
// process at that instruction. Other builds use ordinary aligned heap memory.
#include <cstddef>

namespace kolvat {

// True when blocks end at a guard page.
bool CodecMemoryGuarded();

// One block, grown on demand and reused: a steady stream of same-sized
// requests allocates once.
class CodecBuffer {
 public:
  CodecBuffer() = default;
  ~CodecBuffer();
  CodecBuffer(CodecBuffer&& other) noexcept;
  CodecBuffer& operator=(CodecBuffer&& other) noexcept;
  CodecBuffer(const CodecBuffer&) = delete;
  CodecBuffer& operator=(const CodecBuffer&) = delete;

  // `room` usable bytes, null when memory runs out. Earlier contents are not
  // kept. Guarded, the bytes end at the guard page (so they are 64-byte
  // aligned when room is a multiple of 64); otherwise they start 64-byte
  // aligned.
  unsigned char* Room(std::size_t room);
  unsigned char* Data() const { return data; }
  std::size_t Size() const { return size; }

 private:
  void Release();

  unsigned char* block = nullptr;  // the usable block (guarded) or the heap block
  std::size_t blockSize = 0;
  unsigned char* data = nullptr;
  std::size_t size = 0;
};

}  // namespace kolvat
