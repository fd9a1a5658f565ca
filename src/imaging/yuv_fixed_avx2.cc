// AVX2 kernel of the fixed-point 4:2:0 conversion: 32 pixels per step, every
// term computed per pixel with the same 16-bit operations as the portable rule
// (high half products, saturating sums, then clamped to a byte). Rows go in
// pairs, the pair's chroma terms computed once for both.
#include "imaging/cpu_features.h"
#include "imaging/yuv_fixed.h"
#include "imaging/yuv_fixed_row.h"

#if defined(KOLVAT_X86)
#include <immintrin.h>

namespace kolvat {
namespace {

struct Terms {
  __m256i yOffset, uvOffset, y, ub, ug, vg, vr;
};

// Sixteen pixels sit in the 16-bit lanes in the order 0-3, 8-11 | 4-7, 12-15:
// then the low and high 16-bit unpacks of two such registers are pixels 0-7
// and 8-15 in memory order, with no shuffle across the 128-bit halves.
__attribute__((target("avx2"))) inline __m256i LumaLanes(const std::uint8_t* y) {
  const __m128i bytes = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y)), 0xD8);
  return _mm256_cvtepu8_epi16(bytes);
}

// Each pixel's chroma sample, in the same lane order, from the eight samples
// of its sixteen pixels (the low or high half of `c`).
__attribute__((target("avx2"))) inline __m256i ChromaLanes(__m128i c, __m128i spread) {
  return _mm256_cvtepu8_epi16(_mm_shuffle_epi8(c, spread));
}

#define KOLVAT_AVX2 __attribute__((target("avx2")))

// The chroma terms of sixteen pixels, shared by the two rows of a pair.
struct ChromaTerms {
  __m256i blue, green, red;
};

KOLVAT_AVX2 inline ChromaTerms Chroma(__m256i u, __m256i v, const Terms& k) {
  const __m256i cu = _mm256_subs_epi16(_mm256_slli_epi16(u, 3), k.uvOffset);
  const __m256i cv = _mm256_subs_epi16(_mm256_slli_epi16(v, 3), k.uvOffset);
  return {_mm256_mulhi_epi16(cu, k.ub),
          _mm256_adds_epi16(_mm256_mulhi_epi16(cu, k.ug), _mm256_mulhi_epi16(cv, k.vg)), _mm256_mulhi_epi16(cv, k.vr)};
}

// Sixteen pixels from their luma lanes and chroma terms. The unsigned
// saturating packs are the clamp to a byte: per 128-bit half, blue then red
// bytes in one register, green then zeros in the other, which two byte
// unpacks interleave into B,G and R,0 pairs.
KOLVAT_AVX2 inline void Pixels16(std::uint8_t* d, __m256i y, const ChromaTerms& c, const Terms& k) {
  const __m256i luma = _mm256_mulhi_epi16(_mm256_sub_epi16(_mm256_slli_epi16(y, 3), k.yOffset), k.y);
  const __m256i br = _mm256_packus_epi16(_mm256_adds_epi16(luma, c.blue), _mm256_adds_epi16(luma, c.red));
  const __m256i g0 = _mm256_packus_epi16(_mm256_adds_epi16(luma, c.green), _mm256_setzero_si256());
  const __m256i bg = _mm256_unpacklo_epi8(br, g0);
  const __m256i r0 = _mm256_unpackhi_epi8(br, g0);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_unpacklo_epi16(bg, r0));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), _mm256_unpackhi_epi16(bg, r0));
}

// One picture row, or two sharing chroma (y1, d1 null for one).
KOLVAT_AVX2 void Rows(const std::uint8_t* y0, const std::uint8_t* y1, const std::uint8_t* u, const std::uint8_t* v,
                      std::uint8_t* d0, std::uint8_t* d1, int width, const Terms& k,
                      const FixedYuvCoefficients& coefficients) {
  const __m128i low = _mm_setr_epi8(0, 0, 1, 1, 4, 4, 5, 5, 2, 2, 3, 3, 6, 6, 7, 7);
  const __m128i high = _mm_setr_epi8(8, 8, 9, 9, 12, 12, 13, 13, 10, 10, 11, 11, 14, 14, 15, 15);
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    const __m128i cu = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x / 2));
    const __m128i cv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x / 2));
    const ChromaTerms first = Chroma(ChromaLanes(cu, low), ChromaLanes(cv, low), k);
    const ChromaTerms second = Chroma(ChromaLanes(cu, high), ChromaLanes(cv, high), k);
    Pixels16(d0 + 4 * x, LumaLanes(y0 + x), first, k);
    Pixels16(d0 + 4 * x + 64, LumaLanes(y0 + x + 16), second, k);
    if (y1) {
      Pixels16(d1 + 4 * x, LumaLanes(y1 + x), first, k);
      Pixels16(d1 + 4 * x + 64, LumaLanes(y1 + x + 16), second, k);
    }
  }
  FixedYuvRowC(y0, u, v, d0, x, width, coefficients);
  if (y1) FixedYuvRowC(y1, u, v, d1, x, width, coefficients);
}

}  // namespace

__attribute__((target("avx2"))) void I420ToBgrxFixedAvx2(const PlanarYuv420& src, std::uint8_t* dst,
                                                         std::ptrdiff_t dstStride, int width, int height,
                                                         const FixedYuvCoefficients& c) {
  const Terms k{_mm256_set1_epi16(c.yOffset), _mm256_set1_epi16(c.uvOffset), _mm256_set1_epi16(c.yCoeff),
                _mm256_set1_epi16(c.ubCoeff), _mm256_set1_epi16(c.ugCoeff),  _mm256_set1_epi16(c.vgCoeff),
                _mm256_set1_epi16(c.vrCoeff)};
  int r = 0;
  for (; r + 2 <= height; r += 2, dst += 2 * dstStride)
    Rows(src.y + r * src.yStride, src.y + (r + 1) * src.yStride, src.u + (r / 2) * src.uStride,
         src.v + (r / 2) * src.vStride, dst, dst + dstStride, width, k, c);
  if (r < height)
    Rows(src.y + r * src.yStride, nullptr, src.u + (r / 2) * src.uStride, src.v + (r / 2) * src.vStride, dst, nullptr,
         width, k, c);
}

}  // namespace kolvat

#else
namespace kolvat {
// Without x86 vector units the dispatch never picks this; it keeps it linking.
void I420ToBgrxFixedAvx2(const PlanarYuv420& src, std::uint8_t* dst, std::ptrdiff_t dstStride, int width, int height,
                         const FixedYuvCoefficients& k) {
  I420ToBgrxFixedC(src, dst, dstStride, width, height, k);
}
}  // namespace kolvat
#endif
