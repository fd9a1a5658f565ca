// AVX-512 kernel of the fixed-point 4:2:0 conversion for processors with byte
// permutes (VBMI), 64 pixels of a row per step. The conversion runs at the
// rate the vector units retire instructions, not at memory's, and most of the
// older AVX-512 kernel's go to moving bytes: it spreads each chroma sample
// over two lanes and interleaves the channels with four unpacks per 32
// pixels. Here a row's 64 luma bytes are split into even and odd pixels by
// multiply-adds, so that lane i of either half is served by chroma sample i as
// it stands; the channels are clamped to bytes by three packs, and each
// register of 16 output pixels is gathered from two sources by one two-table
// byte permute: about 27 instructions per 64 pixels of a row instead of 43.
// Rows go in pairs sharing the chroma terms; the last columns go through
// masked loads and stores, so nothing outside the picture is read or written.
#include "imaging/cpu_features.h"
#include "imaging/yuv_fixed.h"

#if defined(KOLVAT_X86)
#include <immintrin.h>

#include <cstdint>

// PREFETCHW comes with every processor that has VBMI.
#define KOLVAT_VBMI __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx2,prfchw")))

namespace kolvat {
namespace {

struct Terms {
  __m512i yOffset, uvOffset, y, ub, ug, vg, vr;
  __m512i evenBytes, oddBytes;  // multiply-add weights picking 8 x the even or odd byte of each pair
  __m512i gather0, gather1, gather2, gather3;  // byte indexes of the output registers (see GatherIndex)
};

struct ChromaTerms {
  __m512i blue, green, red;
};

// The chroma terms of 32 samples (64 pixels), lane i for sample i.
KOLVAT_VBMI inline ChromaTerms Chroma(__m256i u, __m256i v, const Terms& k) {
  const __m512i cu = _mm512_subs_epi16(_mm512_slli_epi16(_mm512_cvtepu8_epi16(u), 3), k.uvOffset);
  const __m512i cv = _mm512_subs_epi16(_mm512_slli_epi16(_mm512_cvtepu8_epi16(v), 3), k.uvOffset);
  return {_mm512_mulhi_epi16(cu, k.ub), _mm512_adds_epi16(_mm512_mulhi_epi16(cu, k.ug), _mm512_mulhi_epi16(cv, k.vg)),
          _mm512_mulhi_epi16(cv, k.vr)};
}

// Where byte b of output register j (pixels 16j to 16j + 15 of the step)
// comes from. The packs leave in 128-bit lane l of the blue, green and red
// registers the even pixels 16l, 16l + 2, ... in bytes 0-7 and the odd ones in
// bytes 8-15. The first table holds blue in lanes 0-1 and green in lanes 2-3,
// of pixels 0-31 for registers 0 and 1 or of pixels 32-63 for 2 and 3; the
// second table is the red register. The fourth byte is masked to zero.
constexpr std::uint8_t GatherIndex(int j, int b) {
  const int p = b / 4, channel = b % 4;
  const int inLane = (p % 2) * 8 + p / 2;
  if (channel == 0) return static_cast<std::uint8_t>((j % 2) * 16 + inLane);
  if (channel == 1) return static_cast<std::uint8_t>(32 + (j % 2) * 16 + inLane);
  if (channel == 2) return static_cast<std::uint8_t>(64 + j * 16 + inLane);
  return 0;
}

KOLVAT_VBMI inline __m512i GatherIndexes(int j) {
  alignas(64) std::uint8_t bytes[64];
  for (int b = 0; b < 64; ++b) bytes[b] = GatherIndex(j, b);
  return _mm512_load_si512(bytes);
}

constexpr __mmask64 kColourBytes = 0x7777777777777777ull;

// The 64 pixels of one row, stored as four registers of 16 BGRX pixels in
// memory order: all of them, or the first n (1 to 63).
template <bool kAll>
KOLVAT_VBMI inline void ConvertStore(std::uint8_t* d, __m512i lumaBytes, const ChromaTerms& c, const Terms& k,
                                     int n = 64) {
  const __m512i even =
      _mm512_mulhi_epi16(_mm512_sub_epi16(_mm512_maddubs_epi16(lumaBytes, k.evenBytes), k.yOffset), k.y);
  const __m512i odd = _mm512_mulhi_epi16(_mm512_sub_epi16(_mm512_maddubs_epi16(lumaBytes, k.oddBytes), k.yOffset), k.y);
  const __m512i blue = _mm512_packus_epi16(_mm512_adds_epi16(even, c.blue), _mm512_adds_epi16(odd, c.blue));
  const __m512i green = _mm512_packus_epi16(_mm512_adds_epi16(even, c.green), _mm512_adds_epi16(odd, c.green));
  const __m512i red = _mm512_packus_epi16(_mm512_adds_epi16(even, c.red), _mm512_adds_epi16(odd, c.red));
  // Lanes 0, 1 of blue then green for pixels 0-31; lanes 2, 3 for 32-63. (The
  // zero-masking form with every lane kept is the same instruction; the plain
  // one trips a false uninitialised warning in GCC's header.)
  const __m512i low = _mm512_maskz_shuffle_i64x2(0xFF, blue, green, 0x44);
  const __m512i high = _mm512_maskz_shuffle_i64x2(0xFF, blue, green, 0xEE);
  const __m512i p0 = _mm512_maskz_permutex2var_epi8(kColourBytes, low, k.gather0, red);
  const __m512i p1 = _mm512_maskz_permutex2var_epi8(kColourBytes, low, k.gather1, red);
  const __m512i p2 = _mm512_maskz_permutex2var_epi8(kColourBytes, high, k.gather2, red);
  const __m512i p3 = _mm512_maskz_permutex2var_epi8(kColourBytes, high, k.gather3, red);
  if constexpr (kAll) {
    _mm512_storeu_si512(d, p0);
    _mm512_storeu_si512(d + 64, p1);
    _mm512_storeu_si512(d + 128, p2);
    _mm512_storeu_si512(d + 192, p3);
  } else {
    auto first = [n](int j) {
      const int m = n - 16 * j;
      return m >= 16 ? __mmask16(0xFFFF) : m <= 0 ? __mmask16(0) : __mmask16((1u << m) - 1);
    };
    _mm512_mask_storeu_epi32(d, first(0), p0);
    _mm512_mask_storeu_epi32(d + 64, first(1), p1);
    _mm512_mask_storeu_epi32(d + 128, first(2), p2);
    _mm512_mask_storeu_epi32(d + 192, first(3), p3);
  }
}

KOLVAT_VBMI inline __mmask64 FirstBytes(int n) { return n >= 64 ? ~__mmask64(0) : (__mmask64(1) << n) - 1; }

// Pixels [x, x + n) of one picture row, or two sharing chroma (y1, d1 null
// for one); x is even and n at most 64.
KOLVAT_VBMI inline void Partial(const std::uint8_t* y0, const std::uint8_t* y1, const std::uint8_t* u,
                                const std::uint8_t* v, std::uint8_t* d0, std::uint8_t* d1, int x, int n,
                                const Terms& k) {
  const __mmask32 chroma = static_cast<__mmask32>(FirstBytes((n + 1) / 2));
  const ChromaTerms c =
      Chroma(_mm256_maskz_loadu_epi8(chroma, u + x / 2), _mm256_maskz_loadu_epi8(chroma, v + x / 2), k);
  ConvertStore<false>(d0 + 4 * x, _mm512_maskz_loadu_epi8(FirstBytes(n), y0 + x), c, k, n);
  if (y1) ConvertStore<false>(d1 + 4 * x, _mm512_maskz_loadu_epi8(FirstBytes(n), y1 + x), c, k, n);
}

// While a row pair is converted, the source rows kPairsAhead pairs ahead are
// fetched, and the destination lines of the next pair are fetched for
// writing. The reader converts a picture after the decoder has made the next
// one: the planes and the client's array have mostly left the core's caches,
// and without this the arithmetic waits on them (measured from Python, the
// 1280x720 pictures of a VC-1 file read about a tenth faster with both, and
// 720x480 ones a few hundredths).
constexpr int kPairsAhead = 2;

// Where to fetch ahead from, as offsets from the rows converted; 0: nothing.
struct Ahead {
  std::ptrdiff_t luma = 0, u = 0, v = 0, dst = 0;
};

// One picture row, or two sharing chroma (y1, d1 null for one).
KOLVAT_VBMI void Rows(const std::uint8_t* y0, const std::uint8_t* y1, const std::uint8_t* u, const std::uint8_t* v,
                      std::uint8_t* d0, std::uint8_t* d1, int width, const Terms& k, const Ahead& ahead) {
  // A few first pixels on their own when that puts the full stores on cache
  // line boundaries (a store across two lines costs more); the steps must
  // start on even columns, where a chroma sample starts.
  const auto misaligned = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(d0) & 63);
  const int head = misaligned % 8 == 0 ? static_cast<int>((64 - misaligned) & 63) / 4 : 0;
  int x = 0;
  if (head > 0 && head + 64 <= width) {
    Partial(y0, y1, u, v, d0, d1, 0, head, k);
    x = head;
  }
  for (; x + 64 <= width; x += 64) {
    if (ahead.luma) {
      _mm_prefetch(reinterpret_cast<const char*>(y0 + ahead.luma + x), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(y1 + ahead.luma + x), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(u + ahead.u + x / 2), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(v + ahead.v + x / 2), _MM_HINT_T0);
    }
    if (ahead.dst)
      for (int j = 0; j < 256; j += 64) {
        _mm_prefetch(reinterpret_cast<const char*>(d0 + ahead.dst + 4 * x + j), _MM_HINT_ET0);
        _mm_prefetch(reinterpret_cast<const char*>(d1 + ahead.dst + 4 * x + j), _MM_HINT_ET0);
      }
    const ChromaTerms c = Chroma(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + x / 2)),
                                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + x / 2)), k);
    ConvertStore<true>(d0 + 4 * x, _mm512_loadu_si512(y0 + x), c, k);
    if (y1) ConvertStore<true>(d1 + 4 * x, _mm512_loadu_si512(y1 + x), c, k);
  }
  if (x < width) Partial(y0, y1, u, v, d0, d1, x, width - x, k);
}

}  // namespace

KOLVAT_VBMI void I420ToBgrxFixedAvx512Vbmi(const PlanarYuv420& src, std::uint8_t* dst, std::ptrdiff_t dstStride,
                                           int width, int height, const FixedYuvCoefficients& c) {
  const Terms k{_mm512_set1_epi16(c.yOffset),
                _mm512_set1_epi16(c.uvOffset),
                _mm512_set1_epi16(c.yCoeff),
                _mm512_set1_epi16(c.ubCoeff),
                _mm512_set1_epi16(c.ugCoeff),
                _mm512_set1_epi16(c.vgCoeff),
                _mm512_set1_epi16(c.vrCoeff),
                _mm512_set1_epi16(0x0008),
                _mm512_set1_epi16(0x0800),
                GatherIndexes(0),
                GatherIndexes(1),
                GatherIndexes(2),
                GatherIndexes(3)};
  int r = 0;
  for (; r + 2 <= height; r += 2, dst += 2 * dstStride) {
    // Only rows of the picture are fetched.
    Ahead ahead;
    if (r + 2 + 2 * kPairsAhead <= height) {
      ahead.luma = 2 * kPairsAhead * src.yStride;
      ahead.u = kPairsAhead * src.uStride;
      ahead.v = kPairsAhead * src.vStride;
    }
    if (r + 4 <= height) ahead.dst = 2 * dstStride;
    Rows(src.y + r * src.yStride, src.y + (r + 1) * src.yStride, src.u + (r / 2) * src.uStride,
         src.v + (r / 2) * src.vStride, dst, dst + dstStride, width, k, ahead);
  }
  if (r < height)
    Rows(src.y + r * src.yStride, nullptr, src.u + (r / 2) * src.uStride, src.v + (r / 2) * src.vStride, dst, nullptr,
         width, k, Ahead{});
}

}  // namespace kolvat

#else
namespace kolvat {
// Without x86 vector units the dispatch never picks this; it keeps it linking.
void I420ToBgrxFixedAvx512Vbmi(const PlanarYuv420& src, std::uint8_t* dst, std::ptrdiff_t dstStride, int width,
                               int height, const FixedYuvCoefficients& k) {
  I420ToBgrxFixedC(src, dst, dstStride, width, height, k);
}
}  // namespace kolvat
#endif
