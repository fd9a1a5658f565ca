/*
 * Converts 8x8 blocks between samples and coefficients, using one integer basis in both
 * directions. The forward transform runs Butterfly over rows and then columns in exact integers,
 * and scales each result once in floating point, leaving unrounded coefficients. The inverse works
 * in place with integers only, and its shifts of 3 and 7 bits together make the division by 1024
 * that the forward scale compensates for. A flat block of 64 gives a first coefficient of about
 * 455.1; fed back as 455, it becomes 683 after the rows and 64 after the columns.
 */
#include "platform/wmf/wmv3/transform.h"

namespace kolvat::wmv3 {
namespace {

// One row per frequency, one column per sample. Only the norms are computed from this table;
// Butterfly and the inverse have the same factors written out, so a change here must be made there
// too.
constexpr int kBasis[8][8] = {
    {12, 12, 12, 12, 12, 12, 12, 12},     {16, 15, 9, 4, -4, -9, -15, -16},
    {16, 6, -6, -16, -16, -6, 6, 16},     {15, -4, -16, -9, 9, 16, 4, -15},
    {12, -12, -12, 12, 12, -12, -12, 12}, {9, -16, 4, 15, -15, -4, 16, -9},
    {6, -16, 16, -6, -6, 16, -16, 6},     {4, -9, 15, -16, 16, -15, 9, -4},
};

// The inverse is T' B T / 1024 and the rows of T are orthogonal, with squared
// norms n_k, so B = 1024 D^-1 T x T' D^-1: the integer butterflies of T
// twice, then one scale per coefficient.
struct ForwardScale {
  float m[64];
  ForwardScale() {
    int norm[8];
    for (int k = 0; k < 8; ++k) {
      // The norms come to 1152 for rows 0 and 4, 1168 for rows 2 and 6, and 1156 for the odd rows.
      norm[k] = 0;
      for (int j = 0; j < 8; ++j) norm[k] += kBasis[k][j] * kBasis[k][j];
    }
    for (int k = 0; k < 8; ++k)
      for (int l = 0; l < 8; ++l) m[k * 8 + l] = 1024.0f / (float(norm[k]) * float(norm[l]));
  }
};
// Filled by a constructor at start-up, so a static initialiser in another source file should not
// rely on it.
const ForwardScale kScale;

// out[k * step] = sum_j T[k][j] in[j * step]
template <typename In>
inline void Butterfly(const In* in, int inStep, int* out, int outStep) {
  // Even basis rows are symmetric and odd ones antisymmetric, so the even outputs need only the
  // sums of mirrored inputs and the odd outputs only the differences.
  const int s0 = in[0] + in[7 * inStep], s1 = in[inStep] + in[6 * inStep];
  const int s2 = in[2 * inStep] + in[5 * inStep], s3 = in[3 * inStep] + in[4 * inStep];
  const int d0 = in[0] - in[7 * inStep], d1 = in[inStep] - in[6 * inStep];
  const int d2 = in[2 * inStep] - in[5 * inStep], d3 = in[3 * inStep] - in[4 * inStep];
  out[0] = 12 * (s0 + s1 + s2 + s3);
  out[4 * outStep] = 12 * (s0 - s1 - s2 + s3);
  out[2 * outStep] = 16 * (s0 - s3) + 6 * (s1 - s2);
  out[6 * outStep] = 6 * (s0 - s3) - 16 * (s1 - s2);
  out[outStep] = 16 * d0 + 15 * d1 + 9 * d2 + 4 * d3;
  out[3 * outStep] = 15 * d0 - 4 * d1 - 16 * d2 - 9 * d3;
  out[5 * outStep] = 9 * d0 - 16 * d1 + 4 * d2 + 15 * d3;
  out[7 * outStep] = 4 * d0 - 9 * d1 + 15 * d2 - 16 * d3;
}

}  // namespace

void ForwardTransform8x8(const std::int16_t in[64], float out[64]) {
  int rows[64], cols[64];
  for (int r = 0; r < 8; ++r) Butterfly(in + r * 8, 1, rows + r * 8, 1);
  // Works on the row results with a step of 8. The two passes grow a value at most 96 * 96 = 9216
  // times, so 16-bit input fits in int.
  for (int c = 0; c < 8; ++c) Butterfly(rows + c, 8, cols + c, 8);
  for (int i = 0; i < 64; ++i) out[i] = float(cols[i]) * kScale.m[i];
}

void InverseTransform8x8(std::int16_t block[64]) {
  int temp[64];
  for (int r = 0; r < 8; ++r) {
    const std::int16_t* s = block + r * 8;
    // The 4 rounds the later shift by 3. Placed in the even part, it reaches all eight outputs.
    const int t1 = 12 * (s[0] + s[4]) + 4;
    const int t2 = 12 * (s[0] - s[4]) + 4;
    const int t3 = 16 * s[2] + 6 * s[6];
    const int t4 = 6 * s[2] - 16 * s[6];
    const int e0 = t1 + t3, e1 = t2 + t4, e2 = t2 - t4, e3 = t1 - t3;
    const int o0 = 16 * s[1] + 15 * s[3] + 9 * s[5] + 4 * s[7];
    const int o1 = 15 * s[1] - 4 * s[3] - 16 * s[5] - 9 * s[7];
    const int o2 = 9 * s[1] - 16 * s[3] + 4 * s[5] + 15 * s[7];
    const int o3 = 4 * s[1] - 9 * s[3] + 15 * s[5] - 16 * s[7];
    int* d = temp + r * 8;
    // The decoder keeps this stage in 16 bits.
    d[0] = std::int16_t((e0 + o0) >> 3);
    d[1] = std::int16_t((e1 + o1) >> 3);
    d[2] = std::int16_t((e2 + o2) >> 3);
    d[3] = std::int16_t((e3 + o3) >> 3);
    d[4] = std::int16_t((e3 - o3) >> 3);
    d[5] = std::int16_t((e2 - o2) >> 3);
    d[6] = std::int16_t((e1 - o1) >> 3);
    d[7] = std::int16_t((e0 - o0) >> 3);
  }
  // Overwriting the block is possible here because the row pass has put everything it needs in
  // temp.
  for (int c = 0; c < 8; ++c) {
    const int* s = temp + c;
    const int t1 = 12 * (s[0] + s[32]) + 64;
    const int t2 = 12 * (s[0] - s[32]) + 64;
    const int t3 = 16 * s[16] + 6 * s[48];
    const int t4 = 6 * s[16] - 16 * s[48];
    const int e0 = t1 + t3, e1 = t2 + t4, e2 = t2 - t4, e3 = t1 - t3;
    const int o0 = 16 * s[8] + 15 * s[24] + 9 * s[40] + 4 * s[56];
    const int o1 = 15 * s[8] - 4 * s[24] - 16 * s[40] - 9 * s[56];
    const int o2 = 9 * s[8] - 16 * s[24] + 4 * s[40] + 15 * s[56];
    const int o3 = 4 * s[8] - 9 * s[24] + 15 * s[40] - 16 * s[56];
    std::int16_t* d = block + c;
    d[0] = std::int16_t((e0 + o0) >> 7);
    d[8] = std::int16_t((e1 + o1) >> 7);
    d[16] = std::int16_t((e2 + o2) >> 7);
    d[24] = std::int16_t((e3 + o3) >> 7);
    // The lower four rows add one more before the shift, so the halves round differently: an
    // unrounded 63 becomes 0 in the upper half (127 >> 7) but 1 here (128 >> 7).
    d[32] = std::int16_t((e3 - o3 + 1) >> 7);
    d[40] = std::int16_t((e2 - o2 + 1) >> 7);
    d[48] = std::int16_t((e1 - o1 + 1) >> 7);
    d[56] = std::int16_t((e0 - o0 + 1) >> 7);
  }
}

}  // namespace kolvat::wmv3
