/*
 * Gives each CodecBuffer one reusable block, taken from page mappings or from the aligned heap as
 * the build chooses. Room replaces the block only when it is too small. Release undoes whichever
 * allocation was made, and the destructor, move assignment and Room all go through it.
 */
#include "platform/memory/codec_memory.h"

#include <new>
#include <utility>

#ifdef KOLVAT_GUARD_PAGES
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kolvat {

namespace {

[[maybe_unused]] constexpr std::align_val_t kAlignment{64};  // unused with guard pages

#ifdef KOLVAT_GUARD_PAGES
std::size_t PageSize() {
  static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

// Usable block with an inaccessible page on either side; returns the first
// usable byte.
unsigned char* MapGuarded(std::size_t capacity) {
  const std::size_t page = PageSize();
  void* map = mmap(nullptr, capacity + 2 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return nullptr;
  auto* usable = static_cast<unsigned char*>(map) + page;
  // Protection covers whole pages, so capacity must be a multiple of the page size for the usable
  // bytes to end at the far guard.
  if (mprotect(usable, capacity, PROT_READ | PROT_WRITE) != 0) {
    munmap(map, capacity + 2 * page);
    return nullptr;
  }
  return usable;
}

void UnmapGuarded(unsigned char* usable, std::size_t capacity) {
  const std::size_t page = PageSize();
  munmap(usable - page, capacity + 2 * page);
}
#endif

}  // namespace

bool CodecMemoryGuarded() {
#ifdef KOLVAT_GUARD_PAGES
  return true;
#else
  return false;
#endif
}

CodecBuffer::~CodecBuffer() { Release(); }

// The source is left empty, so its destructor frees nothing.
CodecBuffer::CodecBuffer(CodecBuffer&& other) noexcept
    : block(std::exchange(other.block, nullptr)),
      blockSize(std::exchange(other.blockSize, 0)),
      data(std::exchange(other.data, nullptr)),
      size(std::exchange(other.size, 0)) {}

CodecBuffer& CodecBuffer::operator=(CodecBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    block = std::exchange(other.block, nullptr);
    blockSize = std::exchange(other.blockSize, 0);
    data = std::exchange(other.data, nullptr);
    size = std::exchange(other.size, 0);
  }
  return *this;
}

void CodecBuffer::Release() {
  if (!block) return;
#ifdef KOLVAT_GUARD_PAGES
  UnmapGuarded(block, blockSize);
#else
  ::operator delete[](block, kAlignment);
#endif
  block = nullptr;
  blockSize = 0;
  data = nullptr;
  size = 0;
}

unsigned char* CodecBuffer::Room(std::size_t room) {
  if (!block || room > blockSize) {
    Release();
#ifdef KOLVAT_GUARD_PAGES
    const std::size_t page = PageSize();
    // With 4096-byte pages, a room of 5000 rounds up to 8192 and data then starts 3192 bytes into
    // the block.
    const std::size_t capacity = room ? (room + page - 1) / page * page : page;
    block = MapGuarded(capacity);
#else
    // At least one byte, so that null means only failure.
    const std::size_t capacity = room ? room : 1;
    block = static_cast<unsigned char*>(::operator new[](capacity, kAlignment, std::nothrow));
#endif
    if (!block) return nullptr;
    blockSize = capacity;
  }
#ifdef KOLVAT_GUARD_PAGES
  // Worked out on every call, since a smaller request in a reused block must still end at the
  // guard.
  data = block + blockSize - room;
#else
  data = block;
#endif
  size = room;
  return data;
}

}  // namespace kolvat
