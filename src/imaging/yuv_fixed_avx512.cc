// AVX-512 kernel of the fixed-point 4:2:0 conversion: 32 pixels per register.
// Rows go in pairs, the pair's chroma terms computed once for both; the last
// columns of a row go through masked loads and stores, so every pixel takes
// the vector path and nothing outside the picture is read or written.
#include "imaging/cpu_features.h"
#include "imaging/yuv_fixed.h"

#if defined(KOLVAT_X86)
#include <immintrin.h>

#include <cstdint>

#define KOLVAT_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx2")))

namespace kolvat {
namespace {

struct Terms {
  __m512i yOffset, uvOffset, y, ub, ug, vg, vr;
};

// The chroma terms of 32 pixels, shared by the two rows of a pair.
struct ChromaTerms {
  __m512i blue, green, red;
};

// Thirty-two pixels sit in the 16-bit lanes so that 128-bit lane L holds
// pixels 4L to 4L + 3 and 16 + 4L to 19 + 4L: the low and high 16-bit
// unpacks are then pixels 0-15 and 16-31 in memory order.
KOLVAT_AVX512 inline __m512i LumaLanes(__m256i bytes) {
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  return _mm512_cvtepu8_epi16(_mm256_permutevar8x32_epi32(bytes, order));
}

// Each pixel's chroma sample in the same order, from the 16 samples of the
// 32 pixels.
KOLVAT_AVX512 inline __m512i ChromaLanes(__m128i samples) {
  const __m256i spread = _mm256_setr_epi8(0, 0, 1, 1, 8, 8, 9, 9, 2, 2, 3, 3, 10, 10, 11, 11,  //
                                          4, 4, 5, 5, 12, 12, 13, 13, 6, 6, 7, 7, 14, 14, 15, 15);
  return _mm512_cvtepu8_epi16(_mm256_shuffle_epi8(_mm256_broadcastsi128_si256(samples), spread));
}

KOLVAT_AVX512 inline ChromaTerms Chroma(__m128i u, __m128i v, const Terms& k) {
  const __m512i cu = _mm512_subs_epi16(_mm512_slli_epi16(ChromaLanes(u), 3), k.uvOffset);
  const __m512i cv = _mm512_subs_epi16(_mm512_slli_epi16(ChromaLanes(v), 3), k.uvOffset);
  return {_mm512_mulhi_epi16(cu, k.ub), _mm512_adds_epi16(_mm512_mulhi_epi16(cu, k.ug), _mm512_mulhi_epi16(cv, k.vg)),
          _mm512_mulhi_epi16(cv, k.vr)};
}

// The 32 pixels as two registers of 16 BGRX pixels in memory order. The
// unsigned saturating packs are the clamp to a byte: per 128-bit lane, blue
// then red bytes in one register, green then zeros in the other, which two
// byte unpacks interleave into B,G and R,0 pairs.
struct Pixels {
  __m512i low, high;
};
KOLVAT_AVX512 inline Pixels Convert(__m256i lumaBytes, const ChromaTerms& c, const Terms& k) {
  const __m512i luma = _mm512_mulhi_epi16(_mm512_sub_epi16(_mm512_slli_epi16(LumaLanes(lumaBytes), 3), k.yOffset), k.y);
  const __m512i br = _mm512_packus_epi16(_mm512_adds_epi16(luma, c.blue), _mm512_adds_epi16(luma, c.red));
  const __m512i g0 = _mm512_packus_epi16(_mm512_adds_epi16(luma, c.green), _mm512_setzero_si512());
  const __m512i bg = _mm512_unpacklo_epi8(br, g0);
  const __m512i r0 = _mm512_unpackhi_epi8(br, g0);
  return {_mm512_unpacklo_epi16(bg, r0), _mm512_unpackhi_epi16(bg, r0)};
}

KOLVAT_AVX512 inline void Store(std::uint8_t* d, const Pixels& p) {
  _mm512_storeu_si512(d, p.low);
  _mm512_storeu_si512(d + 64, p.high);
}

// The first n (1 to 31) of 32 pixels.
KOLVAT_AVX512 inline void StoreFirst(std::uint8_t* d, const Pixels& p, int n) {
  const __mmask16 low = n >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << n) - 1);
  const __mmask16 high = n > 16 ? __mmask16((1u << (n - 16)) - 1) : __mmask16(0);
  _mm512_mask_storeu_epi32(d, low, p.low);
  _mm512_mask_storeu_epi32(d + 64, high, p.high);
}

KOLVAT_AVX512 inline __m256i LoadFirst256(const std::uint8_t* p, int n) {
  return _mm256_maskz_loadu_epi8(__mmask32((std::uint64_t{1} << n) - 1), p);
}
KOLVAT_AVX512 inline __m128i LoadFirst128(const std::uint8_t* p, int n) {
  return _mm_maskz_loadu_epi8(__mmask16((1u << n) - 1), p);
}

// Pixels [x, x + n) of one picture row, or two sharing chroma (y1, d1 null
// for one); x is even and n at most 32.
KOLVAT_AVX512 inline void Partial(const std::uint8_t* y0, const std::uint8_t* y1, const std::uint8_t* u,
                                  const std::uint8_t* v, std::uint8_t* d0, std::uint8_t* d1, int x, int n,
                                  const Terms& k) {
  const int cn = (n + 1) / 2;
  const ChromaTerms c = Chroma(LoadFirst128(u + x / 2, cn), LoadFirst128(v + x / 2, cn), k);
  StoreFirst(d0 + 4 * x, Convert(LoadFirst256(y0 + x, n), c, k), n);
  if (y1) StoreFirst(d1 + 4 * x, Convert(LoadFirst256(y1 + x, n), c, k), n);
}

KOLVAT_AVX512 void Rows(const std::uint8_t* y0, const std::uint8_t* y1, const std::uint8_t* u, const std::uint8_t* v,
                        std::uint8_t* d0, std::uint8_t* d1, int width, const Terms& k) {
  // A few first pixels on their own when that puts the full stores on cache
  // line boundaries (a store across two lines costs about a tenth more); the
  // steps must start on even columns, where a chroma sample starts.
  const auto misaligned = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(d0) & 63);
  const int head = misaligned % 8 == 0 ? static_cast<int>((64 - misaligned) & 63) / 4 : 0;
  int x = 0;
  if (head > 0 && head + 32 <= width) {
    Partial(y0, y1, u, v, d0, d1, 0, head, k);
    x = head;
  }
  for (; x + 32 <= width; x += 32) {
    const ChromaTerms c = Chroma(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x / 2)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x / 2)), k);
    Store(d0 + 4 * x, Convert(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(y0 + x)), c, k));
    if (y1) Store(d1 + 4 * x, Convert(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(y1 + x)), c, k));
  }
  if (x < width) Partial(y0, y1, u, v, d0, d1, x, width - x, k);
}

}  // namespace

KOLVAT_AVX512 void I420ToBgrxFixedAvx512(const PlanarYuv420& src, std::uint8_t* dst, std::ptrdiff_t dstStride,
                                         int width, int height, const FixedYuvCoefficients& c) {
  const Terms k{_mm512_set1_epi16(c.yOffset), _mm512_set1_epi16(c.uvOffset), _mm512_set1_epi16(c.yCoeff),
                _mm512_set1_epi16(c.ubCoeff), _mm512_set1_epi16(c.ugCoeff),  _mm512_set1_epi16(c.vgCoeff),
                _mm512_set1_epi16(c.vrCoeff)};
  int r = 0;
  for (; r + 2 <= height; r += 2, dst += 2 * dstStride)
    Rows(src.y + r * src.yStride, src.y + (r + 1) * src.yStride, src.u + (r / 2) * src.uStride,
         src.v + (r / 2) * src.vStride, dst, dst + dstStride, width, k);
  if (r < height)
    Rows(src.y + r * src.yStride, nullptr, src.u + (r / 2) * src.uStride, src.v + (r / 2) * src.vStride, dst, nullptr,
         width, k);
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
