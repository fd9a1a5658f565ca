// AVX2 kernel of the fixed-point 4:2:0 conversion: 32 pixels per step, every
// term computed with the same 16-bit operations as the portable rule (high
// half products, saturating sums, unsigned saturation to bytes).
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

// Sixteen chroma terms, spread so that the low and high unpacks of the result
// give pixels 0-15 and 16-31 in order.
__attribute__((target("avx2"))) inline __m256i Spread(__m256i t) { return _mm256_permute4x64_epi64(t, 0xD8); }

__attribute__((target("avx2"))) inline __m256i LumaTerm(__m128i bytes, const Terms& k) {
  const __m256i y = _mm256_slli_epi16(_mm256_cvtepu8_epi16(bytes), 3);
  return _mm256_mulhi_epi16(_mm256_sub_epi16(y, k.yOffset), k.y);
}

// Sixteen pixels' 16-bit channel values packed with the next sixteen: byte
// lanes hold pixels 0-7, 16-23 | 8-15, 24-31, which the stores undo.
__attribute__((target("avx2"))) inline void Store32(std::uint8_t* d, __m256i b, __m256i g, __m256i r) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i bgLo = _mm256_unpacklo_epi8(b, g), bgHi = _mm256_unpackhi_epi8(b, g);
  const __m256i r0Lo = _mm256_unpacklo_epi8(r, zero), r0Hi = _mm256_unpackhi_epi8(r, zero);
  const __m256i p0 = _mm256_unpacklo_epi16(bgLo, r0Lo);  // pixels 0-3 | 8-11
  const __m256i p1 = _mm256_unpackhi_epi16(bgLo, r0Lo);  // 4-7 | 12-15
  const __m256i p2 = _mm256_unpacklo_epi16(bgHi, r0Hi);  // 16-19 | 24-27
  const __m256i p3 = _mm256_unpackhi_epi16(bgHi, r0Hi);  // 20-23 | 28-31
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_permute2x128_si256(p0, p1, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), _mm256_permute2x128_si256(p0, p1, 0x31));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 64), _mm256_permute2x128_si256(p2, p3, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 96), _mm256_permute2x128_si256(p2, p3, 0x31));
}

__attribute__((target("avx2"))) void Row(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
                                         std::uint8_t* dst, int width, const Terms& k,
                                         const FixedYuvCoefficients& coefficients) {
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    const __m256i cu = _mm256_subs_epi16(
        _mm256_slli_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x / 2))), 3),
        k.uvOffset);
    const __m256i cv = _mm256_subs_epi16(
        _mm256_slli_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x / 2))), 3),
        k.uvOffset);
    const __m256i ub = Spread(_mm256_mulhi_epi16(cu, k.ub));
    const __m256i gr = Spread(_mm256_adds_epi16(_mm256_mulhi_epi16(cu, k.ug), _mm256_mulhi_epi16(cv, k.vg)));
    const __m256i vr = Spread(_mm256_mulhi_epi16(cv, k.vr));
    const __m256i yLo = LumaTerm(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x)), k);
    const __m256i yHi = LumaTerm(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x + 16)), k);
    const __m256i b = _mm256_packus_epi16(_mm256_adds_epi16(yLo, _mm256_unpacklo_epi16(ub, ub)),
                                          _mm256_adds_epi16(yHi, _mm256_unpackhi_epi16(ub, ub)));
    const __m256i g = _mm256_packus_epi16(_mm256_adds_epi16(yLo, _mm256_unpacklo_epi16(gr, gr)),
                                          _mm256_adds_epi16(yHi, _mm256_unpackhi_epi16(gr, gr)));
    const __m256i r = _mm256_packus_epi16(_mm256_adds_epi16(yLo, _mm256_unpacklo_epi16(vr, vr)),
                                          _mm256_adds_epi16(yHi, _mm256_unpackhi_epi16(vr, vr)));
    Store32(dst + 4 * x, b, g, r);
  }
  FixedYuvRowC(y, u, v, dst, x, width, coefficients);
}

}  // namespace

__attribute__((target("avx2"))) void I420ToBgrxFixedAvx2(const PlanarYuv420& src, std::uint8_t* dst,
                                                          std::ptrdiff_t dstStride, int width, int height,
                                                          const FixedYuvCoefficients& c) {
  const Terms k{_mm256_set1_epi16(c.yOffset), _mm256_set1_epi16(c.uvOffset), _mm256_set1_epi16(c.yCoeff),
                _mm256_set1_epi16(c.ubCoeff), _mm256_set1_epi16(c.ugCoeff), _mm256_set1_epi16(c.vgCoeff),
                _mm256_set1_epi16(c.vrCoeff)};
  for (int r = 0; r < height; ++r, dst += dstStride)
    Row(src.y + r * src.yStride, src.u + (r / 2) * src.uStride, src.v + (r / 2) * src.vStride, dst, width, k, c);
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
