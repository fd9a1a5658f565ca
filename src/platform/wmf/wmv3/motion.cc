/*
 * Builds the displaced prediction blocks of a macroblock from a reference picture, and scores luma
 * displacements against a source block without storing the prediction. PredictMacroblock takes its
 * luma from PredictLuma and derives the chroma position from the same vector. Both PredictionSad
 * versions repeat PredictLuma's clamping and rounding inside their sums, so that arithmetic has to
 * change in all of them together. With SSE2 the public SAD functions use vector code, otherwise
 * they forward to the plain loops in `reference`. The reads run past the picture, so the
 * reference's edges must be extended beforehand.
 */
#include "platform/wmf/wmv3/motion.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kolvat::wmv3 {

void PredictLuma(const Picture& ref, int mbx, int mby, int mx, int my, bool rnd, std::uint8_t lumaOut[256]) {
  const int mbCols = ref.y.width / 16, mbRows = ref.y.height / 16;
  // A decoder clamps the source block to one block past the picture, where
  // it reads repeated edge samples; the planes' borders hold those.
  const int sx = std::clamp(mbx * 16 + (mx >> 2), -16, mbCols * 16);
  const int sy = std::clamp(mby * 16 + (my >> 2), -16, mbRows * 16);
  // Bit 0 means halfway between columns, bit 1 halfway between rows. The shift above floors, so
  // negative vectors work too: mx = -2 gives column offset -1 plus a half, which is -0.5.
  const int half = ((my & 2) ? 2 : 0) | ((mx & 2) ? 1 : 0);
  const std::ptrdiff_t ls = ref.y.stride;
  const std::uint8_t* src = ref.y.Row(sy) + sx;
  // With rnd set, ties round down instead of up: samples 10 and 11 average to 10 rather than 11,
  // and 10, 10, 11, 11 (sum 42) also give 10 rather than 11.
  const int r1 = rnd ? 0 : 1, r2 = rnd ? 1 : 2;
  // One loop per case, so that each vectorises.
  switch (half) {
    case 0:
      for (int y = 0; y < 16; ++y) std::memcpy(lumaOut + y * 16, src + y * ls, 16);
      break;
    case 1:
    case 2: {
      // The second sample is the right neighbour or the one below, so one loop serves both
      // directions.
      const std::ptrdiff_t step = half == 1 ? 1 : ls;
      for (int y = 0; y < 16; ++y) {
        const std::uint8_t* s = src + y * ls;
        std::uint8_t* d = lumaOut + y * 16;
        for (int x = 0; x < 16; ++x) d[x] = std::uint8_t((s[x] + s[x + step] + r1) >> 1);
      }
      break;
    }
    default:
      // Reads a 17x17 area. At the far clamp that reaches 17 samples past the last macroblock,
      // which the luma border has to cover.
      for (int y = 0; y < 16; ++y) {
        const std::uint8_t* s = src + y * ls;
        std::uint8_t* d = lumaOut + y * 16;
        for (int x = 0; x < 16; ++x) d[x] = std::uint8_t((s[x] + s[x + 1] + s[x + ls] + s[x + ls + 1] + r2) >> 2);
      }
      break;
  }
}

void PredictMacroblock(const Picture& ref, int mbx, int mby, int mx, int my, bool rnd,
                       std::uint8_t lumaOut[256], std::uint8_t cbOut[64], std::uint8_t crOut[64]) {
  PredictLuma(ref, mbx, mby, mx, my, rnd, lumaOut);
  const int mbCols = ref.y.width / 16, mbRows = ref.y.height / 16;
  // Chroma at quarter-pel of its own grid, a vector a quarter-pel short of
  // a half rounded up to it.
  const int cmx = (mx + ((mx & 3) == 3)) >> 1;
  // Halving a luma quarter-pel vector gives chroma quarter-pels: my = 6 becomes 3, three quarters
  // of a chroma sample. Even vectors never meet the rounding term; my = 3 would become 2.
  const int cmy = (my + ((my & 3) == 3)) >> 1;
  const int cx = std::clamp(mbx * 8 + (cmx >> 2), -8, mbCols * 8);
  const int cy = std::clamp(mby * 8 + (cmy >> 2), -8, mbRows * 8);
  const int fx = (cmx & 3) << 1, fy = (cmy & 3) << 1;
  // Bilinear weights in eighths per axis, summing to 64. For fx = 6 and fy = 0 they are 16, 48, 0
  // and 0. The neighbours are read even where their weight is zero, so the chroma border must hold
  // 9 samples.
  const int a = (8 - fx) * (8 - fy), b = fx * (8 - fy), c = (8 - fx) * fy, dd = fx * fy;
  const int bias = rnd ? 28 : 32;
  const Plane* planes[2] = {&ref.u, &ref.v};
  std::uint8_t* outs[2] = {cbOut, crOut};
  for (int p = 0; p < 2; ++p) {
    const std::ptrdiff_t cs = planes[p]->stride;
    const std::uint8_t* base = planes[p]->Row(cy) + cx;
    for (int y = 0; y < 8; ++y) {
      const std::uint8_t* s = base + y * cs;
      std::uint8_t* d = outs[p] + y * 8;
      for (int x = 0; x < 8; ++x)
        d[x] = std::uint8_t((a * s[x] + b * s[x + 1] + c * s[x + cs] + dd * s[x + cs + 1] + bias) >> 6);
    }
  }
}

namespace reference {

// Computes each predicted sample as PredictLuma would and adds its difference at once.
// Whole-sample vectors need no averaging and go straight to Sad16.
int PredictionSad(const Picture& ref, int mbx, int mby, int mx, int my, bool rnd, const std::uint8_t* src,
                  std::ptrdiff_t srcStride, int cutoff) {
  const int mbCols = ref.y.width / 16, mbRows = ref.y.height / 16;
  const int sx = std::clamp(mbx * 16 + (mx >> 2), -16, mbCols * 16);
  const int sy = std::clamp(mby * 16 + (my >> 2), -16, mbRows * 16);
  const int half = ((my & 2) ? 2 : 0) | ((mx & 2) ? 1 : 0);
  const std::ptrdiff_t ls = ref.y.stride;
  const std::uint8_t* p = ref.y.Row(sy) + sx;
  if (half == 0) return reference::Sad16(src, srcStride, p, ls, cutoff);
  const int r1 = rnd ? 0 : 1, r2 = rnd ? 1 : 2;
  const std::ptrdiff_t step = half == 1 ? 1 : ls;
  int sum = 0;
  for (int y = 0; y < 16; ++y) {
    const std::uint8_t* s = p + y * ls;
    const std::uint8_t* o = src + y * srcStride;
    int row = 0;
    if (half == 3) {
      for (int x = 0; x < 16; ++x)
        row += std::abs(int(o[x]) - ((s[x] + s[x + 1] + s[x + ls] + s[x + ls + 1] + r2) >> 2));
    } else {
      for (int x = 0; x < 16; ++x) row += std::abs(int(o[x]) - ((s[x] + s[x + step] + r1) >> 1));
    }
    sum += row;
    // Sums only grow, so a candidate at the cutoff has already lost and the remaining rows can be
    // skipped.
    if (sum >= cutoff) return sum;
  }
  return sum;
}

int Sad16(const std::uint8_t* a, std::ptrdiff_t aStride, const std::uint8_t* b,
          std::ptrdiff_t bStride, int cutoff) {
  int sum = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) sum += std::abs(int(a[x]) - int(b[x]));
    if (sum >= cutoff) return sum;
    a += aStride;
    b += bStride;
  }
  return sum;
}

}  // namespace reference

#if defined(__SSE2__)

namespace {

// Where the luma prediction of a vector starts, clamped as a decoder clamps it.
const std::uint8_t* PredictionSource(const Picture& ref, int mbx, int mby, int mx, int my) {
  const int mbCols = ref.y.width / 16, mbRows = ref.y.height / 16;
  const int sx = std::clamp(mbx * 16 + (mx >> 2), -16, mbCols * 16);
  const int sy = std::clamp(mby * 16 + (my >> 2), -16, mbRows * 16);
  return ref.y.Row(sy) + sx;
}

// Unaligned loads, because a displaced block can start at any address.
inline __m128i Load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
// _mm_sad_epu8 leaves one sum in each 64-bit half. Over 16 rows a half reaches at most 32640, so
// the low 32 bits of each hold it all.
inline int Total(__m128i acc) { return _mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_srli_si128(acc, 8)); }

// The half-pel sample rows a decoder computes, 16 at a time.
inline __m128i Average2(__m128i a, __m128i b, bool rnd) {
  const __m128i up = _mm_avg_epu8(a, b);  // (a + b + 1) >> 1
  // _mm_avg_epu8 rounds up. Where a and b differ in their lowest bit the sum was odd, and taking 1
  // off gives the rounded-down average: 10 and 11 give 11, then 10.
  return rnd ? _mm_sub_epi8(up, _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1))) : up;
}
// Adds in 16 bits and shifts once, since nesting two rounding averages gives other results: 0, 0,
// 0, 1 would come to 1 instead of 0. The caller's bias is 2, or 1 with rnd set.
inline __m128i Average4(const std::uint8_t* s, std::ptrdiff_t ls, __m128i bias) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = Load(s), b = Load(s + 1), c = Load(s + ls), d = Load(s + ls + 1);
  const __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)),
                                   _mm_add_epi16(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(d, zero)));
  const __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)),
                                   _mm_add_epi16(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(d, zero)));
  return _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(lo, bias), 2), _mm_srli_epi16(_mm_add_epi16(hi, bias), 2));
}

}  // namespace

int Sad16(const std::uint8_t* a, std::ptrdiff_t aStride, const std::uint8_t* b, std::ptrdiff_t bStride,
          int cutoff) {
  __m128i acc = _mm_setzero_si128();
  for (int y = 0; y < 16; y += 4) {
    // The cutoff is tested every four rows, not every row as in the plain version. The two may
    // therefore return different values once the cutoff is reached, but equal ones below it.
    for (int i = 0; i < 4; ++i, a += aStride, b += bStride) acc = _mm_add_epi64(acc, _mm_sad_epu8(Load(a), Load(b)));
    const int sum = Total(acc);
    if (sum >= cutoff) return sum;
  }
  return Total(acc);
}

int PredictionSad(const Picture& ref, int mbx, int mby, int mx, int my, bool rnd, const std::uint8_t* src,
                  std::ptrdiff_t srcStride, int cutoff) {
  const int half = ((my & 2) ? 2 : 0) | ((mx & 2) ? 1 : 0);
  const std::ptrdiff_t ls = ref.y.stride;
  const std::uint8_t* p = PredictionSource(ref, mbx, mby, mx, my);
  if (half == 0) return Sad16(src, srcStride, p, ls, cutoff);
  const std::ptrdiff_t step = half == 1 ? 1 : ls;
  const __m128i bias = _mm_set1_epi16(rnd ? 1 : 2);
  __m128i acc = _mm_setzero_si128();
  for (int y = 0; y < 16; y += 4) {
    for (int i = 0; i < 4; ++i, p += ls, src += srcStride) {
      // Both helpers return 16 finished prediction bytes, so the sum is taken against the same
      // samples PredictLuma would store.
      const __m128i pred = half == 3 ? Average4(p, ls, bias) : Average2(Load(p), Load(p + step), rnd);
      acc = _mm_add_epi64(acc, _mm_sad_epu8(Load(src), pred));
    }
    const int sum = Total(acc);
    if (sum >= cutoff) return sum;
  }
  return Total(acc);
}

#else

int Sad16(const std::uint8_t* a, std::ptrdiff_t aStride, const std::uint8_t* b, std::ptrdiff_t bStride,
          int cutoff) {
  // The qualifier matters: an unqualified Sad16 here would call itself.
  return reference::Sad16(a, aStride, b, bStride, cutoff);
}

int PredictionSad(const Picture& ref, int mbx, int mby, int mx, int my, bool rnd, const std::uint8_t* src,
                  std::ptrdiff_t srcStride, int cutoff) {
  return reference::PredictionSad(ref, mbx, mby, mx, my, rnd, src, srcStride, cutoff);
}

#endif

}  // namespace kolvat::wmv3
