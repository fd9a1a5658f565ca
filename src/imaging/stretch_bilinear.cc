// BilinearRowKernel: each destination pixel blends the four source pixels
// around its position with weights in sixteenths.
//
// The blend is separable in exact integers: the horizontal sums
// H = P[i] * (16 - fx) + P[i + 1] * fx of rows A and B give the pixel as
// (H_A * (16 - fy) + H_B * fy) >> 8, the same value as the four-weight form.
// The fast kernel therefore filters each source row horizontally once (kept
// in a small cache, since neighbouring destination rows share source rows) and
// blends rows vertically with vector arithmetic.
#include <algorithm>
#include <cstring>

#include "imaging/cpu_features.h"
#include "imaging/stretch.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(KOLVAT_X86)
#include <immintrin.h>
#endif

namespace kolvat {
namespace {

// Blue, green, red and the fourth byte in four 16-bit lanes.
inline std::uint64_t Spread(std::uint32_t p) {
  std::uint64_t v = p;
  v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
  return (v | (v << 8)) & 0x00FF00FF00FF00FFull;
}

struct RowPosition {
  std::int64_t row;
  unsigned fy;
};

inline RowPosition RowAt(const BandSource& src, std::uint64_t pos) {
  if (src.edge) return {static_cast<std::int64_t>(pos) >> 32, 0};
  return {static_cast<std::int64_t>(pos) >> 32, unsigned(std::uint32_t(pos) >> 28)};
}

#if defined(KOLVAT_X86)
// Middle columns four at a time: one gather fetches each column's pixel pair,
// and a multiply-add of the interleaved bytes with (16 - fx, fx) gives the
// same 16-bit lanes as the scalar form. Returns the number of columns done.
__attribute__((target("avx2"))) int FilterMiddleAvx2(std::uint64_t* out, const std::uint8_t* s,
                                                      std::uint64_t pos, std::uint64_t step, int count) {
  const __m256i interleave = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15,
                                              0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  const __m256i spreadWord = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 8, 9, 8, 9, 8, 9, 8, 9,
                                              0, 1, 0, 1, 0, 1, 0, 1, 8, 9, 8, 9, 8, 9, 8, 9);
  const __m256i sixteen = _mm256_set1_epi64x(16), fifteen = _mm256_set1_epi64x(15);
  const auto as64 = [](std::uint64_t v) { return static_cast<long long>(v); };
  __m256i p = _mm256_setr_epi64x(as64(pos), as64(pos + step), as64(pos + 2 * step), as64(pos + 3 * step));
  const __m256i advance = _mm256_set1_epi64x(as64(4 * step));
  const long long* base = reinterpret_cast<const long long*>(s);
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    const __m256i pairs = _mm256_i64gather_epi64(base, _mm256_srli_epi64(p, 32), 4);
    const __m256i fx = _mm256_and_si256(_mm256_srli_epi64(p, 28), fifteen);
    const __m256i weights =
        _mm256_shuffle_epi8(_mm256_or_si256(_mm256_sub_epi64(sixteen, fx), _mm256_slli_epi64(fx, 8)), spreadWord);
    const __m256i sums = _mm256_maddubs_epi16(_mm256_shuffle_epi8(pairs, interleave), weights);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), sums);
    p = _mm256_add_epi64(p, advance);
  }
  return k;
}

// Middle columns of a half-pixel step (a 2x enlargement), two at a time:
// each pair shares its left source pixel, and the pair's fractions f and
// f + 1/2 stay the same along the row, so the weights are constants and the
// pixel pairs come from two plain loads instead of a gather. `pos` has a
// fraction below one half. Returns the number of columns done.
__attribute__((target("avx2"))) int FilterMiddleHalfStepAvx2(std::uint64_t* out, const std::uint8_t* s,
                                                              std::uint64_t pos, int count) {
  const int fa = int(std::uint32_t(pos) >> 28), fb = fa + 8;
  const __m256i wa0 = _mm256_set1_epi16(static_cast<short>(16 - fa)), wa1 = _mm256_set1_epi16(static_cast<short>(fa));
  const __m256i wb0 = _mm256_set1_epi16(static_cast<short>(16 - fb)), wb1 = _mm256_set1_epi16(static_cast<short>(fb));
  const std::uint8_t* p = s + 4 * (pos >> 32);
  int k = 0;
  for (; k + 8 <= count; k += 8, p += 16) {
    const __m256i left = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    const __m256i right = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4)));
    const __m256i a = _mm256_add_epi16(_mm256_mullo_epi16(left, wa0), _mm256_mullo_epi16(right, wa1));
    const __m256i b = _mm256_add_epi16(_mm256_mullo_epi16(left, wb0), _mm256_mullo_epi16(right, wb1));
    // Columns a0 b0 a1 b1 | a2 b2 a3 b3 in memory order.
    const __m256i lo = _mm256_unpacklo_epi64(a, b), hi = _mm256_unpackhi_epi64(a, b);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k + 4), _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  return k;
}
#endif

// Columns are taken in chunks so that the cached horizontal sums fit on the stack.
constexpr int kChunk = 1024;

// Horizontal sums of one source row for plan columns [first, first + count).
void FilterRow(std::uint64_t* out, const std::uint8_t* s, int width, const AxisPlan& x, int first,
               int count) {
  int k = first;
  const int end = first + count;
  const int middleEnd = x.lead + x.middle;
  const std::uint64_t left = Spread(Load32(s)) << 4;
  for (; k < end && k < x.lead; ++k) *out++ = left;
  if (k < middleEnd && k < end) {
    const std::uint64_t step = static_cast<std::uint64_t>(x.stepFixed);
    std::uint64_t pos = static_cast<std::uint64_t>(x.posFixed) + std::uint64_t(k - x.lead) * step;
    const int stop = std::min(end, middleEnd);
#if defined(KOLVAT_X86)
    if (CpuHasAvx2() && step == (std::uint64_t{1} << 31)) {
      // One column first when the fraction starts at a half or more.
      if (k < stop && (std::uint32_t(pos) >> 31)) {
        const unsigned fx = unsigned(std::uint32_t(pos) >> 28);
        const std::uint8_t* p = s + 4 * (pos >> 32);
        *out++ = Spread(Load32(p)) * (16 - fx) + Spread(Load32(p + 4)) * fx;
        ++k;
        pos += step;
      }
      const int done = FilterMiddleHalfStepAvx2(out, s, pos, stop - k);
      out += done;
      k += done;
      pos += std::uint64_t(done) * step;
    } else if (CpuHasAvx2()) {
      const int done = FilterMiddleAvx2(out, s, pos, step, stop - k);
      out += done;
      k += done;
      pos += std::uint64_t(done) * step;
    }
#endif
    for (; k < stop; ++k, pos += step) {
      const unsigned fx = unsigned(std::uint32_t(pos) >> 28);
      const std::uint8_t* p = s + 4 * (pos >> 32);
      *out++ = Spread(Load32(p)) * (16 - fx) + Spread(Load32(p + 4)) * fx;
    }
  }
  const std::uint64_t right = Spread(Load32(s + 4 * std::ptrdiff_t{width - 1})) << 4;
  for (; k < end; ++k) *out++ = right;
}

#if defined(KOLVAT_X86)
// Four pixels' lanes of a * wa + b * wb, shifted down and without the fourth byte.
__attribute__((target("avx2"))) inline __m256i BlendLanes(__m256i va, __m256i vb, __m256i wa, __m256i wb) {
  const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(va, wa), _mm256_mullo_epi16(vb, wb));
  return _mm256_and_si256(_mm256_srli_epi16(sum, 8), _mm256_set1_epi64x(0x000000FF00FF00FFll));
}
__attribute__((target("avx2"))) inline __m256i Blend4(const std::uint64_t* a, const std::uint64_t* b,
                                                       __m256i wa, __m256i wb) {
  return BlendLanes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)),
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)), wa, wb);
}

// Eight pixels at a time; returns the number done.
__attribute__((target("avx2"))) int BlendRowsAvx2(std::uint8_t* d, const std::uint64_t* a,
                                                   const std::uint64_t* b, unsigned fy, int count) {
  const __m256i wa = _mm256_set1_epi16(static_cast<short>(16 - fy));
  const __m256i wb = _mm256_set1_epi16(static_cast<short>(fy));
  int k = 0;
  for (; k + 8 <= count; k += 8) {
    // packus works per 128-bit lane; the permute restores pixel order.
    const __m256i packed = _mm256_packus_epi16(Blend4(a + k, b + k, wa, wb), Blend4(a + k + 4, b + k + 4, wa, wb));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * k), _mm256_permute4x64_epi64(packed, 0xD8));
  }
  return k;
}

__attribute__((target("avx2"))) int BlendRowPairAvx2(std::uint8_t* d0, std::uint8_t* d1, const std::uint64_t* a,
                                                      const std::uint64_t* b, unsigned fy0, unsigned fy1, int count) {
  const __m256i wa0 = _mm256_set1_epi16(static_cast<short>(16 - fy0)), wb0 = _mm256_set1_epi16(static_cast<short>(fy0));
  const __m256i wa1 = _mm256_set1_epi16(static_cast<short>(16 - fy1)), wb1 = _mm256_set1_epi16(static_cast<short>(fy1));
  int k = 0;
  for (; k + 8 <= count; k += 8) {
    __m256i va[2], vb[2];
    for (int h = 0; h < 2; ++h) {
      va[h] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k + 4 * h));
      vb[h] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k + 4 * h));
    }
    const __m256i p0 =
        _mm256_packus_epi16(BlendLanes(va[0], vb[0], wa0, wb0), BlendLanes(va[1], vb[1], wa0, wb0));
    const __m256i p1 =
        _mm256_packus_epi16(BlendLanes(va[0], vb[0], wa1, wb1), BlendLanes(va[1], vb[1], wa1, wb1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d0 + 4 * k), _mm256_permute4x64_epi64(p0, 0xD8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d1 + 4 * k), _mm256_permute4x64_epi64(p1, 0xD8));
  }
  return k;
}

// Sixteen pixels at a time for both rows, the same arithmetic on 512 bits.
#define KOLVAT_AVX512BW __attribute__((target("avx512f,avx512bw,avx512vl")))
KOLVAT_AVX512BW inline __m512i BlendLanes512(__m512i va, __m512i vb, __m512i wa, __m512i wb) {
  const __m512i sum = _mm512_add_epi16(_mm512_mullo_epi16(va, wa), _mm512_mullo_epi16(vb, wb));
  return _mm512_and_si512(_mm512_srli_epi16(sum, 8), _mm512_set1_epi64(0x000000FF00FF00FFll));
}

KOLVAT_AVX512BW int BlendRowPairAvx512(std::uint8_t* d0, std::uint8_t* d1, const std::uint64_t* a,
                                       const std::uint64_t* b, unsigned fy0, unsigned fy1, int count) {
  const __m512i wa0 = _mm512_set1_epi16(static_cast<short>(16 - fy0)), wb0 = _mm512_set1_epi16(static_cast<short>(fy0));
  const __m512i wa1 = _mm512_set1_epi16(static_cast<short>(16 - fy1)), wb1 = _mm512_set1_epi16(static_cast<short>(fy1));
  // packus works per 128-bit lane: pixels 0-1 of the first half, then 8-9 of
  // the second, and so on; this puts the quadwords back in pixel order. (The
  // zero-masking permute with every lane kept is the same instruction; the
  // plain one trips a false uninitialised warning in GCC's header.)
  const __m512i order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
  int k = 0;
  for (; k + 16 <= count; k += 16) {
    const __m512i va0 = _mm512_loadu_si512(a + k), va1 = _mm512_loadu_si512(a + k + 8);
    const __m512i vb0 = _mm512_loadu_si512(b + k), vb1 = _mm512_loadu_si512(b + k + 8);
    const __m512i p0 = _mm512_packus_epi16(BlendLanes512(va0, vb0, wa0, wb0), BlendLanes512(va1, vb1, wa0, wb0));
    const __m512i p1 = _mm512_packus_epi16(BlendLanes512(va0, vb0, wa1, wb1), BlendLanes512(va1, vb1, wa1, wb1));
    _mm512_storeu_si512(d0 + 4 * k, _mm512_maskz_permutexvar_epi64(0xFF, order, p0));
    _mm512_storeu_si512(d1 + 4 * k, _mm512_maskz_permutexvar_epi64(0xFF, order, p1));
  }
  return k;
}
#undef KOLVAT_AVX512BW
#endif

// (a * (16 - fy) + b * fy) >> 8 per lane, packed to blue, green, red and a zero byte.
void BlendRows(std::uint8_t* d, const std::uint64_t* a, const std::uint64_t* b, unsigned fy, int count) {
  int k = 0;
#if defined(KOLVAT_X86)
  if (CpuHasAvx2()) k = BlendRowsAvx2(d, a, b, fy, count);
#endif
#if defined(__SSE2__)
  const __m128i wa = _mm_set1_epi16(static_cast<short>(16 - fy));
  const __m128i wb = _mm_set1_epi16(static_cast<short>(fy));
  const __m128i colour = _mm_set1_epi64x(0x000000FF00FF00FFll);
  auto blend = [&](int at) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(va, wa), _mm_mullo_epi16(vb, wb));
    return _mm_and_si128(_mm_srli_epi16(sum, 8), colour);
  };
  for (; k + 4 <= count; k += 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * k), _mm_packus_epi16(blend(k), blend(k + 2)));
  }
#endif
  for (; k < count; ++k) {
    const std::uint64_t v = ((a[k] * (16 - fy) + b[k] * fy) >> 8) & 0x000000FF00FF00FFull;
    Store32(d + 4 * k, std::uint32_t(v & 0xFF) | std::uint32_t((v >> 8) & 0xFF00) |
                           std::uint32_t((v >> 16) & 0xFF0000));
  }
}

// Two destination rows from the same two filtered rows (an enlargement puts
// neighbouring rows between the same source rows), each pair of inputs loaded
// once for both.
void BlendRowPair(std::uint8_t* d0, std::uint8_t* d1, const std::uint64_t* a, const std::uint64_t* b, unsigned fy0,
                  unsigned fy1, int count) {
  int k = 0;
#if defined(KOLVAT_X86)
  if (CpuHasAvx512Bw()) k = BlendRowPairAvx512(d0, d1, a, b, fy0, fy1, count);
  if (CpuHasAvx2()) k += BlendRowPairAvx2(d0 + 4 * k, d1 + 4 * k, a + k, b + k, fy0, fy1, count - k);
#endif
  BlendRows(d0 + 4 * k, a + k, b + k, fy0, count - k);
  BlendRows(d1 + 4 * k, a + k, b + k, fy1, count - k);
}

// Two cached filtered rows for the current column chunk.
class FilteredRows {
 public:
  FilteredRows(const BandSource& src, const AxisPlan& x, int first, int count)
      : band(src), columns(x), firstColumn(first), columnCount(count) {}

  // The filtered row `row`, keeping the slot `keep` (if any) intact.
  const std::uint64_t* Get(std::int64_t row, const std::uint64_t* keep) {
    for (int i = 0; i < 2; ++i)
      if (tag[i] == row) return data[i];
    const int slot = (keep == data[0]) ? 1 : 0;
    FilterRow(data[slot], band.top + band.down * row, band.width, columns, firstColumn, columnCount);
    tag[slot] = row;
    return data[slot];
  }

 private:
  const BandSource& band;
  const AxisPlan& columns;
  int firstColumn, columnCount;
  std::int64_t tag[2] = {-1, -1};
  std::uint64_t data[2][kChunk];
};

}  // namespace

void BilinearRowKernel(std::uint8_t* dst, std::ptrdiff_t dstDown, int rows, const BandSource& src,
                       const AxisPlan& x) {
  for (int first = 0; first < x.dstCount; first += kChunk) {
    const int count = std::min(kChunk, x.dstCount - first);
    FilteredRows cache(src, x, first, count);
    std::uint8_t* d = dst + 4 * std::ptrdiff_t{first};
    std::uint64_t pos = static_cast<std::uint64_t>(src.posFixed);
    for (int r = 0; r < rows; ++r, d += dstDown, pos += static_cast<std::uint64_t>(src.stepFixed)) {
      const RowPosition at = RowAt(src, pos);
      const std::uint64_t* a = cache.Get(at.row, nullptr);
      // A zero vertical weight leaves row B out; edge bands never have one.
      const std::uint64_t* b = at.fy ? cache.Get(at.row + 1, a) : a;
      if (at.fy && r + 1 < rows) {
        const RowPosition next = RowAt(src, pos + static_cast<std::uint64_t>(src.stepFixed));
        if (next.row == at.row && next.fy) {
          BlendRowPair(d, d + dstDown, a, b, at.fy, next.fy, count);
          ++r;
          d += dstDown;
          pos += static_cast<std::uint64_t>(src.stepFixed);
          continue;
        }
      }
      BlendRows(d, a, b, at.fy, count);
    }
  }
}

}  // namespace kolvat
