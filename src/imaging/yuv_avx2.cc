// AVX2 kernels for YUV to 32-bit RGB, sixteen pixels at a time.
//
// Each term round(c x) is computed as n x + mulhrs(x, A), mulhrs being the
// rounding high multiply (x A + 2^14) >> 15. The constants below reproduce the
// rounded tables exactly for every input byte (checked at compile time); the
// red term's constant gives 199 at V = 253, the I420 table, and the YUY2 kernel
// adds the one that its table has there.
#include "imaging/cpu_features.h"
#include "imaging/yuv.h"

#if defined(KOLVAT_X86)
#include <immintrin.h>

namespace kolvat {
namespace {

struct Term {
  int whole;
  int fraction;  // A in n x + mulhrs(x, A)
};
constexpr Term kLuma{1, 5374}, kBlueU{2, 589}, kGreenU{0, 12812}, kGreenV{0, 26633}, kRedV{2, -13240};

constexpr int MulHrs(int x, int a) { return (x * a + 0x4000) >> 15; }
constexpr int Apply(Term t, int x) { return t.whole * x + MulHrs(x, t.fraction); }

constexpr bool Matches(Term t, const std::int16_t (&table)[256], int bias) {
  for (int i = 0; i < 256; ++i)
    if (Apply(t, i - bias) != table[i]) return false;
  return true;
}
static_assert(Matches(kLuma, kYuvTerms.luma, 16));
static_assert(Matches(kBlueU, kYuvTerms.blueU, 128));
static_assert(Matches(kGreenU, kYuvTerms.greenU, 128));
static_assert(Matches(kGreenV, kYuvTerms.greenV, 128));
static_assert(Matches(kRedV, kYuvTerms.redVI420, 128));

__attribute__((target("avx2"))) inline __m256i ApplyTerm(Term t, __m256i x) {
  const __m256i frac = _mm256_mulhrs_epi16(x, _mm256_set1_epi16(static_cast<short>(t.fraction)));
  switch (t.whole) {
    case 0: return frac;
    case 1: return _mm256_add_epi16(x, frac);
    default: return _mm256_add_epi16(_mm256_add_epi16(x, x), frac);
  }
}

struct Chroma {
  __m256i blue, green, red;  // per pixel, sixteen lanes
};

// u and v hold one chroma sample per output pixel, already centred on 0.
__attribute__((target("avx2"))) inline Chroma ChromaTerms(__m256i u, __m256i v, bool yuy2) {
  Chroma c;
  c.blue = ApplyTerm(kBlueU, u);
  c.green = _mm256_add_epi16(ApplyTerm(kGreenU, u), ApplyTerm(kGreenV, v));
  c.red = ApplyTerm(kRedV, v);
  if (yuy2) c.red = _mm256_sub_epi16(c.red, _mm256_cmpeq_epi16(v, _mm256_set1_epi16(125)));
  return c;
}

// Sixteen pixels (one per 16-bit element) to two vectors of packed blue,
// green, red, zero in picture order.
__attribute__((target("avx2"))) inline void Pixels(__m256i y, const Chroma& c, __m256i& first,
                                                    __m256i& second) {
  const __m256i luma = ApplyTerm(kLuma, _mm256_sub_epi16(y, _mm256_set1_epi16(16)));
  const __m256i b = _mm256_add_epi16(luma, c.blue);
  const __m256i g = _mm256_sub_epi16(luma, c.green);
  const __m256i r = _mm256_add_epi16(luma, c.red);
  // packus saturates to 0..255: the clamp.
  const __m256i br = _mm256_packus_epi16(b, r);                         // b0-7 r0-7 | b8-15 r8-15
  const __m256i g0 = _mm256_packus_epi16(g, _mm256_setzero_si256());    // g0-7 0    | g8-15 0
  const __m256i bg = _mm256_unpacklo_epi8(br, g0);                      // b g pairs
  const __m256i r0 = _mm256_unpackhi_epi8(br, g0);                      // r 0 pairs
  const __m256i lo = _mm256_unpacklo_epi16(bg, r0);                     // px 0-3 | 8-11
  const __m256i hi = _mm256_unpackhi_epi16(bg, r0);                     // px 4-7 | 12-15
  first = _mm256_permute2x128_si256(lo, hi, 0x20);
  second = _mm256_permute2x128_si256(lo, hi, 0x31);
}

}  // namespace

__attribute__((target("avx2"))) void Yuy2ToRgb32RowsAvx2(std::uint8_t* dst, int dstStride,
                                                          const std::uint8_t* src, int srcStride,
                                                          int width, int height) {
  const __m256i lowByte = _mm256_set1_epi16(0x00FF);
  const __m256i dupU = _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13,
                                        0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13);
  const __m256i dupV = _mm256_setr_epi8(2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15,
                                        2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15);
  const __m256i centre = _mm256_set1_epi16(128);
  const __m256i fourth = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  for (int k = 0; k < height; ++k, dst += dstStride, src += srcStride) {
    int x = 0;
    for (; x + 16 <= width; x += 16) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * x));
      const __m256i y = _mm256_and_si256(v, lowByte);
      const __m256i uv = _mm256_sub_epi16(_mm256_srli_epi16(v, 8), centre);
      const Chroma c = ChromaTerms(_mm256_shuffle_epi8(uv, dupU), _mm256_shuffle_epi8(uv, dupV), true);
      __m256i first, second;
      Pixels(y, c, first, second);
      __m256i* d = reinterpret_cast<__m256i*>(dst + 4 * x);
      // The fourth byte of the destination is left as it was.
      const __m256i old0 = _mm256_loadu_si256(d), old1 = _mm256_loadu_si256(d + 1);
      _mm256_storeu_si256(d, _mm256_or_si256(first, _mm256_and_si256(old0, fourth)));
      _mm256_storeu_si256(d + 1, _mm256_or_si256(second, _mm256_and_si256(old1, fourth)));
    }
    if (x < width) Yuy2ToRgb32RowsC(dst + 4 * x, 0, src + 2 * x, 0, width - x, 1);
  }
}

__attribute__((target("avx2"))) void I420ToRgb32RowsAvx2(std::uint8_t* dst, int dstStride,
                                                          const I420Rows& src, int width, int height) {
  const __m256i centre = _mm256_set1_epi16(128);
  const std::uint8_t* luma = src.luma;
  const std::uint8_t* u = src.u;
  const std::uint8_t* v = src.v;
  for (int p = 0; p < height / 2; ++p) {
    int x = 0;
    for (; x + 16 <= width; x += 16) {
      const __m128i u8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2));
      const __m128i v8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2));
      const __m256i uu = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(u8, u8)), centre);
      const __m256i vv = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(v8, v8)), centre);
      const Chroma c = ChromaTerms(uu, vv, false);
      for (int row = 0; row < 2; ++row) {
        const std::uint8_t* y = luma + std::intptr_t{row} * src.lumaStride + x;
        std::uint8_t* d = dst + std::intptr_t{row} * dstStride + 4 * x;
        const __m256i y16 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y)));
        __m256i first, second;
        Pixels(y16, c, first, second);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), first);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d) + 1, second);
      }
    }
    if (x < width) {
      I420Rows rest{luma + x, src.lumaStride, u + x / 2, v + x / 2, 0};
      I420ToRgb32RowsC(dst + 4 * x, dstStride, rest, width - x, 2);
    }
    dst += 2 * std::intptr_t{dstStride};
    luma += 2 * std::intptr_t{src.lumaStride};
    u += src.chromaStride;
    v += src.chromaStride;
  }
}

}  // namespace kolvat

#else
namespace kolvat {
// Without x86 vector units the dispatch never picks these; they keep it linking.
void Yuy2ToRgb32RowsAvx2(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride, int width, int height) {
  Yuy2ToRgb32RowsC(dst, dstStride, src, srcStride, width, height);
}
void I420ToRgb32RowsAvx2(std::uint8_t* dst, int dstStride, const I420Rows& src, int width, int height) {
  I420ToRgb32RowsC(dst, dstStride, src, width, height);
}
}  // namespace kolvat
#endif  // KOLVAT_X86
