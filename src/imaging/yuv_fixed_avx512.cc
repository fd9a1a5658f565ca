// AVX-512 kernel of the fixed-point 4:2:0 conversion: the AVX2 kernel's
// operations on 32 pixels per register.
#include "imaging/cpu_features.h"
#include "imaging/yuv_fixed.h"
#include "imaging/yuv_fixed_row.h"

#if defined(KOLVAT_X86)
#include <immintrin.h>

#define KOLVAT_AVX512 __attribute__((target("avx512f,avx512bw,avx2")))

namespace kolvat {
namespace {

struct Terms {
  __m512i yOffset, uvOffset, y, ub, ug, vg, vr;
};

// Thirty-two pixels sit in the 16-bit lanes so that 128-bit lane L holds
// pixels 4L to 4L + 3 and 16 + 4L to 19 + 4L: the low and high 16-bit
// unpacks are then pixels 0-15 and 16-31 in memory order.
KOLVAT_AVX512 inline __m512i LumaLanes(const std::uint8_t* y) {
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
  return _mm512_cvtepu8_epi16(_mm256_permutevar8x32_epi32(bytes, order));
}

// Each pixel's chroma sample in the same order, from the 16 samples of the
// 32 pixels.
KOLVAT_AVX512 inline __m512i ChromaLanes(const std::uint8_t* c) {
  const __m256i spread = _mm256_setr_epi8(0, 0, 1, 1, 8, 8, 9, 9, 2, 2, 3, 3, 10, 10, 11, 11,  //
                                          4, 4, 5, 5, 12, 12, 13, 13, 6, 6, 7, 7, 14, 14, 15, 15);
  const __m256i both = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c)));
  return _mm512_cvtepu8_epi16(_mm256_shuffle_epi8(both, spread));
}

KOLVAT_AVX512 inline __m512i Clamp(__m512i v) {
  return _mm512_min_epi16(_mm512_max_epi16(v, _mm512_setzero_si512()), _mm512_set1_epi16(255));
}

KOLVAT_AVX512 void Row(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, std::uint8_t* dst,
                       int width, const Terms& k, const FixedYuvCoefficients& coefficients) {
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    const __m512i luma = _mm512_mulhi_epi16(_mm512_sub_epi16(_mm512_slli_epi16(LumaLanes(y + x), 3), k.yOffset), k.y);
    const __m512i cu = _mm512_subs_epi16(_mm512_slli_epi16(ChromaLanes(u + x / 2), 3), k.uvOffset);
    const __m512i cv = _mm512_subs_epi16(_mm512_slli_epi16(ChromaLanes(v + x / 2), 3), k.uvOffset);
    const __m512i b = Clamp(_mm512_adds_epi16(luma, _mm512_mulhi_epi16(cu, k.ub)));
    const __m512i g =
        Clamp(_mm512_adds_epi16(luma, _mm512_adds_epi16(_mm512_mulhi_epi16(cu, k.ug), _mm512_mulhi_epi16(cv, k.vg))));
    const __m512i r = Clamp(_mm512_adds_epi16(luma, _mm512_mulhi_epi16(cv, k.vr)));
    const __m512i bg = _mm512_or_si512(b, _mm512_slli_epi16(g, 8));
    _mm512_storeu_si512(dst + 4 * x, _mm512_unpacklo_epi16(bg, r));
    _mm512_storeu_si512(dst + 4 * x + 64, _mm512_unpackhi_epi16(bg, r));
  }
  FixedYuvRowC(y, u, v, dst, x, width, coefficients);
}

}  // namespace

KOLVAT_AVX512 void I420ToBgrxFixedAvx512(const PlanarYuv420& src, std::uint8_t* dst, std::ptrdiff_t dstStride,
                                         int width, int height, const FixedYuvCoefficients& c) {
  const Terms k{_mm512_set1_epi16(c.yOffset), _mm512_set1_epi16(c.uvOffset), _mm512_set1_epi16(c.yCoeff),
                _mm512_set1_epi16(c.ubCoeff), _mm512_set1_epi16(c.ugCoeff),  _mm512_set1_epi16(c.vgCoeff),
                _mm512_set1_epi16(c.vrCoeff)};
  for (int r = 0; r < height; ++r, dst += dstStride)
    Row(src.y + r * src.yStride, src.u + (r / 2) * src.uStride, src.v + (r / 2) * src.vStride, dst, width, k, c);
}

}  // namespace kolvat

#else
namespace kolvat {
// Without x86 vector units the dispatch never picks this; it keeps it linking.
void I420ToBgrxFixedAvx512(const PlanarYuv420& src, std::uint8_t* dst, std::ptrdiff_t dstStride, int width, int height,
                           const FixedYuvCoefficients& k) {
  I420ToBgrxFixedC(src, dst, dstStride, width, height, k);
}
}  // namespace kolvat
#endif
