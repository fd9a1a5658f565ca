// AVX2 kernels for the two conversions the media pipeline runs on every frame.
// Every load and store stays inside the row's own pixels; leftovers go through
// the portable kernel.
#include "imaging/cpu_features.h"
#include "imaging/row_converters.h"

#if defined(KOLVAT_X86)
#include <immintrin.h>

namespace kolvat {

__attribute__((target("avx2"))) void Convert24To32Avx2(std::uint8_t* dst, int dstStride,
                                                        const std::uint8_t* src, int srcStride,
                                                        int width, int height) {
  // Low lane holds source bytes 0..15, high lane bytes 8..23: pixels 0-3 and 4-7.
  // Index 0x80 yields the zero fourth byte.
  const __m256i expand = _mm256_setr_epi8(
      0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128,
      4, 5, 6, -128, 7, 8, 9, -128, 10, 11, 12, -128, 13, 14, 15, -128);
  for (int y = 0; y < height; ++y, dst += dstStride, src += srcStride) {
    const std::uint8_t* s = src;
    std::uint8_t* d = dst;
    int x = 0;
    for (; x + 16 <= width; x += 16, s += 48, d += 64) {
      const __m256i a = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8)), 1);
      const __m256i b = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 24))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32)), 1);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_shuffle_epi8(a, expand));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), _mm256_shuffle_epi8(b, expand));
    }
    for (; x + 8 <= width; x += 8, s += 24, d += 32) {
      const __m256i a = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8)), 1);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_shuffle_epi8(a, expand));
    }
    if (x < width) Convert24To32C(d, 0, s, 0, width - x, 1);
  }
}

__attribute__((target("avx2"))) void Convert32To24Avx2(std::uint8_t* dst, int dstStride,
                                                        const std::uint8_t* src, int srcStride,
                                                        int width, int height) {
  // Each lane packs its four pixels into its low 12 bytes; the permute then
  // joins the two lanes into 24 contiguous bytes.
  const __m256i pack = _mm256_setr_epi8(
      0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128,
      0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128);
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  for (int y = 0; y < height; ++y, dst += dstStride, src += srcStride) {
    const std::uint8_t* s = src;
    std::uint8_t* d = dst;
    int x = 0;
    // While 32 more bytes of output fit in the row, store whole vectors; the
    // next vector overwrites the 8 spare bytes.
    for (; x + 11 <= width; x += 8, s += 32, d += 24) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
      const __m256i p = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, pack), join);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), p);
    }
    for (; x + 8 <= width; x += 8, s += 32, d += 24) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
      const __m256i p = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, pack), join);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(p));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), _mm256_extracti128_si256(p, 1));
    }
    if (x < width) Convert32To24C(d, 0, s, 0, width - x, 1);
  }
}

}  // namespace kolvat

#else
namespace kolvat {
// Without x86 vector units the dispatch never picks these; they keep it linking.
void Convert24To32Avx2(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height) {
  Convert24To32C(dst, dstStride, src, srcStride, width, height);
}
void Convert32To24Avx2(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height) {
  Convert32To24C(dst, dstStride, src, srcStride, width, height);
}
}  // namespace kolvat
#endif  // KOLVAT_X86
