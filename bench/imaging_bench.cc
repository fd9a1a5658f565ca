// The image kernels against libswscale doing the nearest equivalent on the
// same buffers, single-threaded, plus a memcpy of the destination size. Prints
// the ratio (libswscale time / ours; 1.0 or more means at least as fast).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "imaging/cpu_features.h"
#include "imaging/dib_image.h"
#include "imaging/yuv_fixed.h"

#if defined(KOLVAT_X86)
#include <immintrin.h>
#endif

namespace {

using kolvat::DibImage;

// Builds a list of conversion cases, each holding one closure for the library's kernel and one for
// libswscale, and a second list of plain ways to fill a picture-sized buffer. Register fills both
// lists, then gives every entry its own Google Benchmark run, with a memcpy run beside each case.
// RatioReporter stores the time of each run under its benchmark name, and after the runs it walks
// the case list again and finds the times by rebuilding those names. The case names and the
// suffixes /kolvat, /swscale and /memcpy are therefore keys shared by Register and the reporter.
// The closures hold plain pointers to heap buffers that must live until the last run.
struct Buffer {
  std::vector<std::uint8_t> bytes;
  DibImage image;
  int stride = 0;
  Buffer(int width, int height, int bpp) {
    // Attached without pixels first, because the storage size is read back from the image; bits is
    // set once the storage exists. Resizing bytes after that would leave bits dangling.
    image.Attach(nullptr, width, height, bpp);
    bytes.resize(static_cast<std::size_t>(image.imageSize));
    image.bits = bytes.data();
    stride = image.stride;
    std::uint32_t state = 1;
    // A linear congruential generator with a fixed seed gives every run the same noise. The top
    // byte is taken because the low bits of such a generator repeat quickly. From state 1 the next
    // state is 1015568748, whose top byte is 60.
    for (auto& b : bytes) b = static_cast<std::uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
  }
};

// A packed or planar YUV source described the way the library reads it.
struct YuvSource {
  // Holds the planes back to back when planar: Y, then U, then V. 640x480 takes 460800 bytes
  // planar and 614400 packed.
  std::vector<std::uint8_t> bytes;
  DibImage image;
  YuvSource(int width, int height, bool planar)
      : bytes(planar ? std::size_t(width) * height * 3 / 2 : std::size_t(width) * height * 2) {
    std::uint32_t state = 2;
    // The remainder keeps each sample within 16 to 235, the studio range of luma: a top byte of 60
    // gives 76, and 255 folds to 35 and gives 51.
    for (auto& b : bytes) b = static_cast<std::uint8_t>(16 + ((state = state * 1664525u + 1013904223u) >> 24) % 220);
    image.bits = bytes.data();
    image.width = width;
    image.height = height;
    // Planar sources give the stride of the luma plane, one byte a pixel; packed 4:2:2 takes two
    // bytes a pixel, so 640 pixels make 1280.
    image.stride = planar ? width : 2 * width;
  }
};

// One call of either closure converts the whole picture once. The counts describe the destination,
// which is what the rates and the memcpy run are based on.
struct Case {
  std::string name;
  std::int64_t dstPixels, dstBytes;
  std::function<void()> ours, swscale;
};

// The three null pointers ask for no source filter, no destination filter and the scaler's default
// parameters.
SwsContext* Context(int sw, int sh, AVPixelFormat sf, int dw, int dh, AVPixelFormat df, int flags) {
  return sws_getContext(sw, sh, sf, dw, dh, df, flags, nullptr, nullptr, nullptr);
}

std::vector<Case>& Cases() {
  // Built on the first call and kept until the process ends, so Register and the reporter see the
  // same list.
  static std::vector<Case> cases;
  return cases;
}

void AddBlit(const char* name, int width, int height, int srcBpp, int dstBpp, AVPixelFormat sf, AVPixelFormat df) {
  // The buffers and the context are not freed here: the closures below capture the pointers by
  // value and run long after this function has returned.
  auto* src = new Buffer(width, height, srcBpp);
  auto* dst = new Buffer(width, height, dstBpp);
  SwsContext* ctx = Context(width, height, sf, width, height, df, SWS_POINT);
  Cases().push_back({name, std::int64_t{width} * height, std::int64_t{dst->image.imageSize},
                     [=] { dst->image.Blit(0, 0, src->image, 0, 0, -1, -1); },
                     [=] {
                       // libswscale takes up to four planes. A packed format uses only the first,
                       // and the remaining entries are zeroed by the initializer.
                       const std::uint8_t* in[4] = {src->bytes.data()};
                       int inStride[4] = {src->stride};
                       std::uint8_t* out[4] = {dst->bytes.data()};
                       int outStride[4] = {dst->stride};
                       // The slice starts at row 0 and spans the full height, so one call does the
                       // whole picture.
                       sws_scale(ctx, in, inStride, 0, height, out, outStride);
                     }});
}

void AddStretch(const char* name, int sw, int sh, int dw, int dh, bool bilinear) {
  auto* src = new Buffer(sw, sh, 32);
  auto* dst = new Buffer(dw, dh, 32);
  // Both sides are 32-bit BGRA, so the time goes into scaling and not into a change of format. The
  // filter follows the kernel being compared.
  SwsContext* ctx = Context(sw, sh, AV_PIX_FMT_BGRA, dw, dh, AV_PIX_FMT_BGRA, bilinear ? SWS_BILINEAR : SWS_POINT);
  // Work is counted in destination pixels: shrinking 1920x1080 to 640x360 counts as 230400 pixels,
  // not 2073600.
  Cases().push_back({name, std::int64_t{dw} * dh, std::int64_t{dst->image.imageSize},
                     [=] {
                       if (bilinear) dst->image.StretchBilinear(0, 0, dw, dh, src->image, 0, 0, sw, sh);
                       else dst->image.StretchNearest(0, 0, dw, dh, src->image, 0, 0, sw, sh);
                     },
                     [=] {
                       const std::uint8_t* in[4] = {src->bytes.data()};
                       int inStride[4] = {src->stride};
                       std::uint8_t* out[4] = {dst->bytes.data()};
                       int outStride[4] = {dst->stride};
                       sws_scale(ctx, in, inStride, 0, sh, out, outStride);
                     }});
}

void AddYuv(const char* name, int width, int height, bool planar) {
  auto* src = new YuvSource(width, height, planar);
  auto* dst = new Buffer(width, height, 32);
  // Equal sizes on both sides leave only the colour conversion to be timed.
  SwsContext* ctx = Context(width, height, planar ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUYV422, width, height,
                            AV_PIX_FMT_BGRA, SWS_POINT);
  Cases().push_back({name, std::int64_t{width} * height, std::int64_t{dst->image.imageSize},
                     [=] {
                       if (planar) dst->image.BlitFromI420(0, 0, src->image, 0, 0, -1, -1);
                       else dst->image.BlitFromYuy2(0, 0, src->image, 0, 0, -1, -1);
                     },
                     [=] {
                       std::uint8_t* y = src->bytes.data();
                       // The chroma planes follow the luma, each a quarter of its size. At
                       // 640x480, U starts at byte 307200, V at 384000, and the data ends at
                       // 460800. For the packed format only the first pointer and stride matter.
                       const std::uint8_t* in[4] = {y, y + width * height, y + width * height * 5 / 4};
                       int inStride[4] = {planar ? width : 2 * width, width / 2, width / 2};
                       std::uint8_t* out[4] = {dst->bytes.data()};
                       int outStride[4] = {dst->stride};
                       sws_scale(ctx, in, inStride, 0, height, out, outStride);
                     }});
}

// BT.601 studio range at 13 fractional bits, written out rather than taken
// from the library, which derives its terms from the scaler at run time.
kolvat::FixedYuvCoefficients Bt601() {
  kolvat::FixedYuvCoefficients k;
  // The two offsets are 16 and 128, the luma black level and the chroma midpoint, each times 8.
  k.yOffset = 128;
  k.uvOffset = 1024;
  // The factors are real values times 8192. 9539 / 8192 is about 1.1644, which stretches luma
  // 16..235 to 0..255: (235 - 16) * 9539 / 8192 is about 255.
  k.yCoeff = 9539;
  k.ubCoeff = 16525;
  // The green terms carry their own minus sign, as both chroma channels take away from green:
  // -3209 / 8192 is about -0.392 and -6660 / 8192 about -0.813.
  k.ugCoeff = -3209;
  k.vgCoeff = -6660;
  k.vrCoeff = 13075;
  return k;
}

// The reader's conversion of decoded pictures: the fixed-point 4:2:0 kernel
// with BT.601 studio-range terms against libswscale's own unscaled converter
// (the same bytes), both writing bottom-up 32-bit rows.
void AddFixedYuv(const char* name, int width, int height) {
  auto* src = new YuvSource(width, height, true);
  auto* dst = new Buffer(width, height, 32);
  // No resizing takes place, since both sizes are the same, so the bicubic flag has no scaling to
  // govern.
  SwsContext* ctx = Context(width, height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_BGRA, SWS_BICUBIC);
  const kolvat::FixedYuvCoefficients k = Bt601();
  std::uint8_t* y = src->bytes.data();
  const kolvat::PlanarYuv420 planes{y, width, y + width * height, width / 2, y + width * height * 5 / 4, width / 2};
  // Start of the last row in memory. Paired with a negative stride, the picture's top row is
  // written here and its bottom row at the start of the buffer.
  std::uint8_t* last = dst->bytes.data() + std::size_t(dst->stride) * (height - 1);
  Cases().push_back({name, std::int64_t{width} * height, std::int64_t{dst->image.imageSize},
                     [=] { kolvat::I420ToBgrxFixed(planes, last, -dst->stride, width, height, k); },
                     [=] {
                       const std::uint8_t* in[4] = {planes.y, planes.u, planes.v};
                       int inStride[4] = {width, width / 2, width / 2};
                       std::uint8_t* out[4] = {last};
                       // Negated to match the kernel's call, so both sides walk the destination in
                       // the same direction.
                       int outStride[4] = {-dst->stride};
                       sws_scale(ctx, in, inStride, 0, height, out, outStride);
                     }});
}

// What writing a picture-sized destination costs by itself, against the
// reader's conversion: the bound a conversion could reach if its arithmetic
// were free. The destinations outgrow a core's L2 cache, as the client's
// array does. Each case is one way to fill every byte once per iteration.
struct StorePath {
  // Carries no pixel or byte counts, so these runs report times without rates, and they stay out
  // of the ratio tables, which go through Cases alone.
  std::string name;
  std::function<void()> run;
};
std::vector<StorePath>& StorePaths() {
  static std::vector<StorePath> paths;
  return paths;
}

#if defined(KOLVAT_X86)
// The instruction advances the destination register and counts the length register down to zero,
// so both are declared as read and written. The memory clobber tells the compiler that the buffer
// has changed.
void RepStosb(void* d, std::size_t n) { asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(0) : "memory"); }
void RepMovsb(void* d, const void* s, std::size_t n) {
  asm volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
}
// The target attribute enables AVX-512 for this function alone, so the caller must check the CPU
// before calling it. A tail shorter than 64 bytes is left unwritten; the sizes registered here
// have none, as 1280x720 gives 3686400 bytes, exactly 57600 stores.
__attribute__((target("avx512f"))) void Store512(std::uint8_t* d, std::size_t n) {
  const __m512i v = _mm512_set1_epi32(0x00102030);
  for (std::size_t i = 0; i + 64 <= n; i += 64) _mm512_storeu_si512(d + i, v);
}
#endif

void AddStorePaths(int width, int height) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::size_t bytes = std::size_t(width) * height * 4;
  // Writing the initial values also touches the pages, so that the timed loops don't pay for their
  // first use.
  auto* dst = new std::vector<std::uint8_t>(bytes, 1);
  auto* src = new YuvSource(width, height, true);
  auto* band = new std::vector<std::uint8_t>(std::size_t(width) * 4 * 16, 2);  // 16 rows, in L1 or L2
  const kolvat::FixedYuvCoefficients k = Bt601();
  std::uint8_t* y = src->bytes.data();
  const kolvat::PlanarYuv420 planes{y, width, y + width * height, width / 2, y + width * height * 5 / 4, width / 2};
  // For 1280x720 the rows are 5120 bytes, so the top row of the picture goes to byte 3681280 and
  // the negative stride leads back to byte 0.
  std::uint8_t* last = dst->data() + std::size_t(width) * 4 * (height - 1);
  const std::ptrdiff_t stride = -std::ptrdiff_t(width) * 4;
  auto& paths = StorePaths();
  paths.push_back({"memset/" + size, [=] { std::memset(dst->data(), 0, bytes); }});
#if defined(KOLVAT_X86)
  paths.push_back({"rep stosb/" + size, [=] { RepStosb(dst->data(), bytes); }});
  if (kolvat::CpuHasAvx512Bw()) paths.push_back({"AVX-512 stores/" + size, [=] { Store512(dst->data(), bytes); }});
  paths.push_back({"rep movsb from a 16-row band/" + size, [=] {
                     // Copies the same band over and over, so the source stays in cache and the
                     // stores dominate. The minimum cuts the last copy short when the height is
                     // not a multiple of 16; 720 rows make exactly 45 bands.
                     for (std::size_t o = 0; o < bytes; o += band->size())
                       RepMovsb(dst->data() + o, band->data(), std::min(band->size(), bytes - o));
                   }});
  // This variant is called by name instead of through I420ToBgrxFixed, so it needs its own CPU
  // check.
  if (kolvat::CpuHasAvx512Bw())
    paths.push_back({"I420ToBgrxFixed AVX-512 without VBMI/" + size,
                     [=] { kolvat::I420ToBgrxFixedAvx512(planes, last, stride, width, height, k); }});
#endif
  paths.push_back(
      {"I420ToBgrxFixed/" + size, [=] { kolvat::I420ToBgrxFixed(planes, last, stride, width, height, k); }});
  // The same arithmetic with every row pair written over one L1-resident
  // band: what the conversion costs when its stores cost nothing.
  paths.push_back({"I420ToBgrxFixed into a 2-row band/" + size, [=] {
                     // Rows go in pairs because 4:2:0 has one chroma row for two luma rows. An odd
                     // last row would be left out; the registered heights are even.
                     for (int r = 0; r + 2 <= height; r += 2) {
                       // At width 720 and r = 10, luma starts 7200 bytes in and each chroma plane
                       // 5 * 360 = 1800 bytes in.
                       const kolvat::PlanarYuv420 rows{planes.y + r * width, width, planes.u + r / 2 * (width / 2),
                                                       width / 2, planes.v + r / 2 * (width / 2), width / 2};
                       kolvat::I420ToBgrxFixed(rows, band->data(), width * 4, width, 2, k);
                     }
                   }});
}

void Register() {
  // The part of a name before the slash matters: PrintResults picks out Blit24To32/ and
  // I420ToBgrxFixed/ for an extra line against memcpy.
  AddBlit("Blit24To32/640x480", 640, 480, 24, 32, AV_PIX_FMT_BGR24, AV_PIX_FMT_BGRA);
  AddBlit("Blit24To32/1920x1080", 1920, 1080, 24, 32, AV_PIX_FMT_BGR24, AV_PIX_FMT_BGRA);
  AddBlit("Blit32To24/640x480", 640, 480, 32, 24, AV_PIX_FMT_BGRA, AV_PIX_FMT_BGR24);
  AddBlit("Blit32To24/1920x1080", 1920, 1080, 32, 24, AV_PIX_FMT_BGRA, AV_PIX_FMT_BGR24);
  AddStretch("StretchNearest/640x480-1280x960", 640, 480, 1280, 960, false);
  AddStretch("StretchNearest/1920x1080-640x360", 1920, 1080, 640, 360, false);
  AddStretch("StretchBilinear/640x480-1280x960", 640, 480, 1280, 960, true);
  AddStretch("StretchBilinear/1920x1080-640x360", 1920, 1080, 640, 360, true);
  AddYuv("BlitFromI420/640x480", 640, 480, true);
  AddYuv("BlitFromYuy2/640x480", 640, 480, false);
  AddFixedYuv("I420ToBgrxFixed/640x480", 640, 480);
  AddFixedYuv("I420ToBgrxFixed/720x480", 720, 480);
  AddFixedYuv("I420ToBgrxFixed/1280x720", 1280, 720);
  AddStorePaths(720, 480);
  AddStorePaths(1280, 720);
  // Both lists must be complete by now, since an entry added later would get no benchmark. Each
  // closure copies its entry but still works on the same buffers.
  for (const StorePath& p : StorePaths())
    benchmark::RegisterBenchmark(("BM_StorePath/" + p.name).c_str(), [p](benchmark::State& state) {
      for (auto _ : state) {
        p.run();
        // Makes the compiler assume that memory is read here, so stores whose result nobody uses
        // are not dropped.
        benchmark::ClobberMemory();
      }
    });

  for (const Case& c : Cases()) {
    // Totals over all iterations, which the library divides by the elapsed time to get rates. They
    // are set after the loop, when the iteration count is final.
    auto counters = [c](benchmark::State& state) {
      state.SetItemsProcessed(state.iterations() * c.dstPixels);
      state.SetBytesProcessed(state.iterations() * c.dstBytes);
    };
    benchmark::RegisterBenchmark(("BM_" + c.name + "/kolvat").c_str(), [c, counters](benchmark::State& state) {
      for (auto _ : state) {
        c.ours();
        benchmark::ClobberMemory();
      }
      counters(state);
    });
    benchmark::RegisterBenchmark(("BM_" + c.name + "/swscale").c_str(), [c, counters](benchmark::State& state) {
      for (auto _ : state) {
        c.swscale();
        benchmark::ClobberMemory();
      }
      counters(state);
    });
    // memcpy of the destination's size: the bandwidth bound of a conversion.
    auto* from = new std::vector<std::uint8_t>(c.dstBytes, 1);
    auto* to = new std::vector<std::uint8_t>(c.dstBytes, 2);
    benchmark::RegisterBenchmark(("BM_" + c.name + "/memcpy").c_str(), [=](benchmark::State& state) {
      for (auto _ : state) {
        std::memcpy(to->data(), from->data(), from->size());
        benchmark::ClobberMemory();
      }
      counters(state);
    });
  }
}

// Collects the time per iteration of every run, for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // The base class still prints the usual console lines; the loop below only records.
    ConsoleReporter::ReportRuns(runs);
    // Repeated runs share a name, so a later one overwrites an earlier one. A median is filed
    // under run_name, which lacks the aggregate suffix, and so lands on the key the lookups use.
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
        seconds_[run.benchmark_name()] = run.real_accumulated_time / double(run.iterations);
      else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && run.iterations > 0)
        seconds_[run.run_name.str()] = run.real_accumulated_time / double(run.iterations);  // repeated runs
  }
  // Machine-readable lines for bench/run-all's table: each kernel against
  // libswscale, and the 24->32 blit against a memcpy of its destination.
  void PrintResults() const {
    for (const Case& c : Cases()) {
      const auto ours = seconds_.find("BM_" + c.name + "/kolvat");
      const auto theirs = seconds_.find("BM_" + c.name + "/swscale");
      const auto copy = seconds_.find("BM_" + c.name + "/memcpy");
      // A benchmark filter can leave out either side; such a case gets no line instead of a wrong
      // ratio.
      if (ours == seconds_.end() || theirs == seconds_.end()) continue;
      // Millions of pixels per iteration, so dividing by seconds gives Mpx/s: 640x480 is 0.3072,
      // and at 0.1 ms an iteration that is 3072 Mpx/s.
      const double mpx = double(c.dstPixels) / 1e6;
      // The ratio is their time over ours, so 0.2 ms against 0.1 ms prints 2.000. The last field
      // is only the target as text; nothing is compared with it here.
      std::printf("RESULT|%s vs libswscale|%.1f|%.1f|Mpx/s|%.3f|>=1.0\n", c.name.c_str(), mpx / ours->second,
                  mpx / theirs->second, theirs->second / ours->second);
      // rfind with position 0 can match only at the start, which makes it a prefix test.
      if (c.name.rfind("Blit24To32/", 0) == 0 && copy != seconds_.end())
        std::printf("RESULT|%s vs memcpy of the destination|%.1f|%.1f|Mpx/s|%.3f|>=0.5\n", c.name.c_str(),
                    mpx / ours->second, mpx / copy->second, copy->second / ours->second);
      // The reader's one conversion writes what a copy of its output writes
      // and reads less: memory bandwidth is its bound.
      if (c.name.rfind("I420ToBgrxFixed/", 0) == 0 && copy != seconds_.end())
        std::printf("RESULT|%s vs memcpy of the destination|%.1f|%.1f|Mpx/s|%.3f|>=0.8\n", c.name.c_str(),
                    mpx / ours->second, mpx / copy->second, copy->second / ours->second);
    }
  }
  void PrintRatios() const {
    std::printf("\n%-40s %12s %12s %10s %12s\n", "operation", "kolvat Mpx/s", "swscale Mpx/s", "ratio",
                "vs memcpy");
    for (const Case& c : Cases()) {
      const auto ours = seconds_.find("BM_" + c.name + "/kolvat");
      const auto theirs = seconds_.find("BM_" + c.name + "/swscale");
      const auto copy = seconds_.find("BM_" + c.name + "/memcpy");
      if (ours == seconds_.end() || theirs == seconds_.end()) continue;
      const double mpx = double(c.dstPixels) / 1e6;
      std::printf("%-40s %12.1f %12.1f %10.2f", c.name.c_str(), mpx / ours->second, mpx / theirs->second,
                  theirs->second / ours->second);
      // Memcpy's time as a share of ours: 100% means as fast as the copy, and 0.05 ms against 0.1
      // ms prints 50%. The column stays empty if the memcpy run was filtered out.
      if (copy != seconds_.end()) std::printf(" %11.0f%%", 100.0 * copy->second / ours->second);
      std::printf("\n");
    }
  }

 private:
  // Wall-clock seconds per iteration, keyed by full benchmark name.
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  // Must come before the run, which covers only what is registered by then.
  Register();
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the library's own flags, so whatever is left is a mistake in the
  // command line.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Both tables read the times this reporter gathered, so they can only follow the run.
  reporter.PrintRatios();
  reporter.PrintResults();
  benchmark::Shutdown();
  return 0;
}
