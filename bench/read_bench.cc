// Reading loops timed against the ffmpeg command by bench/compare-read.
//
//   read_bench fast FILE [WIDTH HEIGHT]   ReadVideoFast over every frame
//   read_bench seek FILE FRAMES-FILE      SeekToFrame + ReadVideoFast per line
//   read_bench audio FILE COUNT           ReadAudio(COUNT) to the end
//
// Prints one line: "frame=N seconds=S allocs_per_frame=A ..." (seconds of the
// loop alone; the script times whole processes, as it does for ffmpeg).
// Allocations are counted by replacing the global operator new; those of the
// first frames (images, stored frames) are left out as set-up.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "mediafile/wmv_file.h"

namespace {
// Times one of three reading loops over a WMVFile and works out how many allocations each step
// costs once the loop has settled. The replaced allocation functions below add to two process-wide
// counters, whichever library or thread calls them. Fast, Seek and Audio each open the file, take
// a Counts snapshot after a few warm-up steps and hand it to Report, which takes a second one and
// divides the difference by the remaining steps. The snapshot has to be taken at the top of the
// loop, before the first step that is to be counted.
std::atomic<unsigned long long> g_news{0};     // operator new
std::atomic<unsigned long long> g_mallocs{0};  // C allocations (FFmpeg's included)
}  // namespace

// C allocations are counted too, by interposing the allocator entry points
// and forwarding to the C library's own.
extern "C" {
// glibc's internal entry points. Forwarding to them avoids calling the replacements from within
// themselves, and since the blocks come from glibc's heap, its own free can release them.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void* malloc(std::size_t n) {
  // Relaxed order is enough: the counter only has to be exact, and no other data depends on it.
  g_mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
void* calloc(std::size_t c, std::size_t n) {
  g_mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(c, n);
}
void* realloc(void* p, std::size_t n) {
  // Counts as one allocation whether the block moves, grows in place or is new.
  g_mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}
int posix_memalign(void** p, std::size_t al, std::size_t n) {
  g_mallocs.fetch_add(1, std::memory_order_relaxed);
  *p = __libc_memalign(al, n);
  // This function reports failure through its return value, not through errno.
  return *p ? 0 : 12;  // ENOMEM
}
void* aligned_alloc(std::size_t al, std::size_t n) {
  g_mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_memalign(al, n);
}
void* memalign(std::size_t al, std::size_t n) {
  g_mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_memalign(al, n);
}
}

void* operator new(std::size_t n) {
  g_news.fetch_add(1, std::memory_order_relaxed);
  // A request for zero bytes asks for one, since malloc may answer zero with null, which would be
  // taken for a failure here. Calling glibc directly keeps C++ allocations out of g_mallocs.
  if (void* p = __libc_malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Forwards without counting, so that an array allocation adds one and not two.
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, std::align_val_t a) {
  g_news.fetch_add(1, std::memory_order_relaxed);
  if (void* p = __libc_memalign(static_cast<std::size_t>(a), n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
// One free serves all the forms below as well, because glibc's free takes both plain and aligned
// blocks.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

using kolvat::ComPtr;
using kolvat::FAILED;
using kolvat::WMVFile;
using Clock = std::chrono::steady_clock;
// Steps left out of the allocation average: a run of 103 frames is averaged over 100.
constexpr int kWarmUpFrames = 3;

// Ends the process, so callers need no return path after it.
[[noreturn]] void Fail(const char* what, kolvat::HRESULT hr) {
  std::fprintf(stderr, "read_bench: %s failed (0x%08X)\n", what, static_cast<unsigned>(hr));
  std::exit(1);
}

ComPtr<WMVFile> Open(const char* path) {
  WMVFile* raw = nullptr;
  kolvat::HRESULT hr = WMVFile::Create(&raw);
  if (FAILED(hr) || !raw) Fail("creating WMVFile", hr);
  ComPtr<WMVFile> file = ComPtr<WMVFile>::Adopt(raw);
  kolvat::Bstr name(path);
  hr = file->OpenFile(name.Get());
  if (FAILED(hr)) Fail("OpenFile", hr);
  return file;
}

struct Counts {
  unsigned long long news, mallocs;
  // Two separate loads, not one joint snapshot: an allocation on another thread may fall between
  // them.
  static Counts Now() { return {g_news.load(), g_mallocs.load()}; }
};

void Report(const char* unit, long frames, Clock::duration loop, Counts warm, long steadyFrames) {
  // Taken first, so that allocations made by the printing below are not counted.
  const Counts end = Counts::Now();
  const double s = std::chrono::duration<double>(loop).count();
  // With no steps past the warm-up the averages print as 0.000. This also covers runs too short to
  // have taken the warm snapshot, where it is still zero.
  const double per = steadyFrames > 0 ? 1.0 / steadyFrames : 0.0;
  std::printf("%s=%ld seconds=%.6f allocs_per_%s=%.3f c_allocs_per_%s=%.3f\n", unit, frames, s, unit,
              (end.news - warm.news) * per, unit, (end.mallocs - warm.mallocs) * per);
}

int Fast(const char* path, int width, int height) {
  ComPtr<WMVFile> file = Open(path);
  if (width > 0) {
    // The resize set-up is done before the clock starts, and the file's own frame rate is passed
    // back unchanged.
    file->put_ResizingMode(1);
    double rate = 0;
    file->get_videoFrameRate(&rate);
    kolvat::HRESULT hr = file->SetVideoArrayFormat(width, height, rate);
    if (FAILED(hr)) Fail("SetVideoArrayFormat", hr);
  }
  kolvat::SAFEARRAY* frame = nullptr;
  const auto start = Clock::now();
  kolvat::HRESULT hr = file->ReadVideo(&frame);
  if (FAILED(hr) || !frame) Fail("ReadVideo", hr);
  // ReadVideo has already delivered the first frame, together with the array that the loop
  // refills.
  long frames = 1;
  Counts warm{};
  for (;;) {
    // With three frames done, the fourth read is the first one counted. The last read, which only
    // finds the end, adds its allocations but no frame.
    if (frames == kWarmUpFrames) warm = Counts::Now();
    kolvat::VARIANT_BOOL got = 0;
    hr = file->ReadVideoFast(reinterpret_cast<kolvat::BYTE*>(frame), &got);
    if (FAILED(hr)) Fail("ReadVideoFast", hr);
    if (!got) break;
    ++frames;
  }
  const auto loop = Clock::now() - start;
  kolvat::SafeArrayDestroy(frame);
  Report("frame", frames, loop, warm, frames - kWarmUpFrames);
  return 0;
}

int Seek(const char* path, const char* listPath) {
  std::vector<long> targets;
  std::ifstream list(listPath);
  // Reading stops at the end of the list or at the first text that is not a number. It is done
  // before the clock starts.
  for (long f; list >> f;) targets.push_back(f);
  ComPtr<WMVFile> file = Open(path);
  kolvat::SAFEARRAY* frame = nullptr;
  // Only supplies the array to read into; unlike in Fast, this first read is outside the timed
  // part.
  if (FAILED(file->ReadVideo(&frame)) || !frame) Fail("ReadVideo", kolvat::E_FAIL);
  const auto start = Clock::now();
  Counts warm{};
  long done = 0;
  for (long target : targets) {
    if (done == kWarmUpFrames) warm = Counts::Now();
    kolvat::HRESULT hr = file->SeekToFrame(static_cast<kolvat::LONG>(target));
    if (FAILED(hr)) Fail("SeekToFrame", hr);
    kolvat::VARIANT_BOOL got = 0;
    hr = file->ReadVideoFast(reinterpret_cast<kolvat::BYTE*>(frame), &got);
    // No picture after a seek counts as a failure too, so every target must lie within the video.
    if (FAILED(hr) || !got) Fail("ReadVideoFast after a seek", hr);
    ++done;
  }
  const auto loop = Clock::now() - start;
  kolvat::SafeArrayDestroy(frame);
  Report("seek", done, loop, warm, done - kWarmUpFrames);
  return 0;
}

int Audio(const char* path, int count) {
  ComPtr<WMVFile> file = Open(path);
  const auto start = Clock::now();
  long reads = 0, samples = 0;
  Counts warm{};
  for (;;) {
    if (reads == kWarmUpFrames) warm = Counts::Now();
    kolvat::SAFEARRAY* block = nullptr;
    kolvat::HRESULT hr = file->ReadAudio(count, &block);
    if (FAILED(hr)) Fail("ReadAudio", hr);
    const std::size_t n = kolvat::SafeArrayElementCount(block);
    kolvat::SafeArrayDestroy(block);
    // An empty block marks the end. It is tested after the destroy, so that the last block is
    // released as well.
    if (n == 0) break;
    samples += static_cast<long>(n);
    ++reads;
  }
  // The array handed out is new by the interface: the count per read
  // includes it.
  const auto loop = Clock::now() - start;
  // Has no newline: Report completes the same line.
  std::printf("samples=%ld ", samples);
  Report("read", reads, loop, warm, reads - kWarmUpFrames);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  // Width and height come together or not at all. Without them both are 0, which makes Fast skip
  // the resize set-up.
  if (mode == "fast" && (argc == 3 || argc == 5))
    return Fast(argv[2], argc == 5 ? std::atoi(argv[3]) : 0, argc == 5 ? std::atoi(argv[4]) : 0);
  if (mode == "seek" && argc == 4) return Seek(argv[2], argv[3]);
  if (mode == "audio" && argc == 4) return Audio(argv[2], std::atoi(argv[3]));
  std::fprintf(stderr,
               "usage: read_bench fast FILE [WIDTH HEIGHT] | seek FILE FRAMES-FILE | audio FILE COUNT\n");
  // Wrong usage exits with 2, a failed call with 1, so a script can tell them apart.
  return 2;
}
