/*
 * Computes pictures and sound from the index alone and keeps no state between calls, so frames can
 * be drawn in any order and a block of tone continues where the one before it ended.
 * DrawTestPicture settles each pixel in layers: bars or grey ramp, then the sweeping bar, then the
 * ball, whose position comes from Bounce. MakeTestTone puts the same value in each channel.
 */
#include "test_pattern.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <numbers>

namespace kolvat::cli {
namespace {

struct Rgb {
  BYTE r, g, b;
};
constexpr Rgb kBars[] = {{192, 192, 192}, {192, 192, 0}, {0, 192, 192}, {0, 192, 0},
                         {192, 0, 192},   {192, 0, 0},   {0, 0, 192}};
constexpr int kBarCount = sizeof kBars / sizeof kBars[0];

// A triangle wave between 0 and span: the bouncing position.
int Bounce(double t, int span) {
  // A picture no larger than the ball leaves no room to move; a span of 0 would also make fmod
  // return NaN.
  if (span <= 0) return 0;
  // One round trip takes 2 * span: with span 100, t = 130 is on the way back and gives 70.
  double phase = std::fmod(t, 2.0 * span);
  return static_cast<int>(phase < span ? phase : 2.0 * span - phase);
}

}  // namespace

void DrawTestPicture(long index, double rate, int width, int height, BYTE* bgrxBottomUp) {
  const double seconds = rate > 0 ? index / rate : 0.0;
  const int sweepX = static_cast<int>(std::fmod(seconds * 0.5, 1.0) * width);  // crosses in 2 s
  const int ball = std::max(4, std::min(width, height) / 8);
  const int ballX = Bounce(seconds * width * 0.4, width - ball);
  const int ballY = Bounce(seconds * height * 0.55, height - ball);
  const int barsBottom = height * 2 / 3;  // bars above, a grey ramp below
  for (int y = 0; y < height; ++y) {      // y counts from the top
    // y = 0 is written to the last row of the buffer, because the array starts with the bottom
    // row.
    BYTE* row = bgrxBottomUp + 4 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      Rgb c;
      if (y < barsBottom) {
        c = kBars[std::min(kBarCount - 1, x * kBarCount / width)];
      } else {
        BYTE v = static_cast<BYTE>(255 * x / std::max(1, width - 1));
        c = {v, v, v};
      }
      if (std::abs(x - sweepX) < std::max(1, width / 80)) c = {255, 255, 255};
      const int dx = x - ballX - ball / 2, dy = y - ballY - ball / 2;
      // Comparing squares avoids a root. Coming last, the ball covers the sweeping bar where they
      // meet.
      if (dx * dx + dy * dy <= ball * ball / 4) c = {255, 64, 16};
      BYTE* p = row + 4 * static_cast<std::size_t>(x);
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
      p[3] = 0;
    }
  }
}

void MakeTestTone(std::int64_t first, long frames, long rate, long channels, std::int16_t* interleaved) {
  for (long i = 0; i < frames; ++i) {
    const std::int64_t n = first + i;
    // n counts from the start of the sound, not of the block. At 44100 Hz the beep ends after 4410
    // samples, where 880 Hz has made 88 whole cycles and 440 Hz would have made 44, so the change
    // falls on a zero crossing without a click.
    const std::int64_t inSecond = rate > 0 ? n % rate : 0;
    // A beep at 880 Hz for the first tenth of every second marks the time.
    const double frequency = inSecond < rate / 10 ? 880.0 : 440.0;
    const double t = rate > 0 ? static_cast<double>(n) / rate : 0.0;
    const auto value = static_cast<std::int16_t>(std::lround(8000.0 * std::sin(2 * std::numbers::pi * frequency * t)));
    for (long c = 0; c < channels; ++c) interleaved[i * channels + c] = value;
  }
}

}  // namespace kolvat::cli
