#pragma once
// A replacement operator new that counts the allocations made while
// `counting` is set, for tests that hold a path to allocating nothing.
// Include it in one file of a test program: it replaces the program's
// operator new and delete.
#include <atomic>
#include <cstdlib>
#include <new>

namespace kolvat::test {
inline std::atomic<bool> counting{false};
inline std::atomic<long> allocations{0};
}  // namespace kolvat::test

void* operator new(std::size_t size) {
  if (kolvat::test::counting.load(std::memory_order_relaxed))
    kolvat::test::allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
// Every operator new above takes its memory from malloc.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
