#include "platform/wmf/wmv3/transform.h"

namespace kolvat::wmv3 {
namespace {

constexpr int kBasis[8][8] = {
    {12, 12, 12, 12, 12, 12, 12, 12},     {16, 15, 9, 4, -4, -9, -15, -16},
    {16, 6, -6, -16, -16, -6, 6, 16},     {15, -4, -16, -9, 9, 16, 4, -15},
    {12, -12, -12, 12, 12, -12, -12, 12}, {9, -16, 4, 15, -15, -4, 16, -9},
    {6, -16, 16, -6, -6, 16, -16, 6},     {4, -9, 15, -16, 16, -15, 9, -4},
};

// The inverse is T' B T / 1024 and the rows of T are orthogonal with these
// squared norms, so B = 1024 D^-1 T x T' D^-1.
struct ForwardBasis {
  float m[8][8];
  ForwardBasis() {
    for (int k = 0; k < 8; ++k) {
      int norm = 0;
      for (int j = 0; j < 8; ++j) norm += kBasis[k][j] * kBasis[k][j];
      for (int j = 0; j < 8; ++j) m[k][j] = float(kBasis[k][j]) * 32.0f / float(norm);
    }
  }
};
const ForwardBasis kForward;

}  // namespace

void ForwardTransform8x8(const std::int16_t in[64], float out[64]) {
  float rows[64];
  for (int r = 0; r < 8; ++r) {
    const std::int16_t* x = in + r * 8;
    for (int k = 0; k < 8; ++k) {
      const float* t = kForward.m[k];
      rows[r * 8 + k] = t[0] * x[0] + t[1] * x[1] + t[2] * x[2] + t[3] * x[3] + t[4] * x[4] +
                        t[5] * x[5] + t[6] * x[6] + t[7] * x[7];
    }
  }
  for (int c = 0; c < 8; ++c) {
    for (int k = 0; k < 8; ++k) {
      const float* t = kForward.m[k];
      float s = 0;
      for (int j = 0; j < 8; ++j) s += t[j] * rows[j * 8 + c];
      out[k * 8 + c] = s;
    }
  }
}

void InverseTransform8x8(std::int16_t block[64]) {
  int temp[64];
  for (int r = 0; r < 8; ++r) {
    const std::int16_t* s = block + r * 8;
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
    d[32] = std::int16_t((e3 - o3 + 1) >> 7);
    d[40] = std::int16_t((e2 - o2 + 1) >> 7);
    d[48] = std::int16_t((e1 - o1 + 1) >> 7);
    d[56] = std::int16_t((e0 - o0 + 1) >> 7);
  }
}

}  // namespace kolvat::wmv3
