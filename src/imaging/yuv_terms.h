#pragma once
// The BT.601 term tables, computed at compile time.
#include <cstdint>

namespace kolvat {

// Terms of the colour matrix for every input byte, each rounded on its own
// (halves up), and a clamp covering every reachable sum.
struct YuvTerms {
  static constexpr int kClampLow = -277, kClampHigh = 534;
  std::int16_t luma[256];     // round(1.164 (Y - 16))
  std::int16_t blueU[256];    // round(2.018 (U - 128))
  std::int16_t greenU[256];   // round(0.391 (U - 128))
  std::int16_t greenV[256];   // round(0.813 (V - 128))
  std::int16_t redV[256];     // round(1.596 (V - 128))
  std::int16_t redVI420[256]; // the same except 199 for V = 253
  std::uint8_t clamp[kClampHigh - kClampLow + 1];
};

// round(thousandths / 1000 * x), halves rounded up, in exact integers.
constexpr int RoundScaled(int thousandths, int x) {
  const int a = thousandths * x + 500;
  return a / 1000 - (a % 1000 < 0 ? 1 : 0);
}

constexpr YuvTerms MakeYuvTerms() {
  YuvTerms t{};
  for (int i = 0; i < 256; ++i) {
    t.luma[i] = std::int16_t(RoundScaled(1164, i - 16));
    t.blueU[i] = std::int16_t(RoundScaled(2018, i - 128));
    t.greenU[i] = std::int16_t(RoundScaled(391, i - 128));
    t.greenV[i] = std::int16_t(RoundScaled(813, i - 128));
    t.redV[i] = std::int16_t(RoundScaled(1596, i - 128));
    t.redVI420[i] = t.redV[i];
  }
  t.redVI420[253] = 199;
  for (int s = YuvTerms::kClampLow; s <= YuvTerms::kClampHigh; ++s)
    t.clamp[s - YuvTerms::kClampLow] = std::uint8_t(s < 0 ? 0 : s > 255 ? 255 : s);
  return t;
}

inline constexpr YuvTerms kYuvTerms = MakeYuvTerms();

static_assert(kYuvTerms.redV[253] == 200 && kYuvTerms.luma[255] == 278 && kYuvTerms.luma[0] == -19 &&
              kYuvTerms.blueU[255] == 256);

}  // namespace kolvat
