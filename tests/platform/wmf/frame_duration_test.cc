// The frame duration of a stream that declares none, measured on the times
// of its first samples.
#include <cmath>
#include <initializer_list>

#include <gtest/gtest.h>

#include "platform/wmf/frame_duration.h"

namespace kolvat::test {
namespace {

// Millisecond times, as ASF stores them, in 100-ns units.
std::vector<QWORD> Times(std::initializer_list<double> firstMs, int regular, double fromMs, double stepMs) {
  // Each time is rounded to a whole millisecond before scaling, so a steady step still gives
  // uneven gaps: at 1000 / 15 ms the times are 0, 67 and 133 ms, with gaps of 67 and 66.
  std::vector<QWORD> t;
  for (double ms : firstMs) t.push_back(static_cast<QWORD>(std::llround(ms)) * 10000);
  for (int k = 0; k < regular; ++k) t.push_back(static_cast<QWORD>(std::llround(fromMs + k * stepMs)) * 10000);
  return t;
}

TEST(FrameDuration, IsTheCommonGapNotTheSecondTime) {
  // A reported duration of 0 means the stream declares none. A declared one is kept when the times
  // bear it out, as 666666 is, and replaced when they do not: 333333 becomes 666667. A single
  // time, or several equal ones, gives no gap to measure, so the reported value comes back, even
  // if it is 0.
  struct Case {
    const char* what;
    std::vector<QWORD> times;
    LONGLONG reported;
    LONGLONG expected;
  } cases[] = {
      {"a pause after the first picture", Times({0}, 64, 833, 1000 / 15.0), 0, 666667},
      {"pictures from 1.7 s on", Times({}, 65, 1700, 1000 / 15.0), 0, 666667},
      {"the stream's own rate where it agrees", Times({0}, 64, 833, 1000 / 15.0), 666666, 666666},
      {"the stream's own rate where it does not", Times({}, 65, 0, 1000 / 15.0), 333333, 666667},
      {"29.97 from rounded times", Times({}, 65, 0, 1001 / 30.0), 0, 333667},
      {"an uncommon rate", Times({}, 40, 0, 23), 0, 230000},
      {"uneven times: the common gap", Times({0, 33, 100, 133, 167, 400}, 30, 433, 100 / 3.0), 0, 333333},
      {"one picture: the stream's rate", Times({0}, 0, 0, 0), 400000, 400000},
      {"all at one time, nothing known", Times({0, 0, 0}, 0, 0, 0), 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(MeasureFrameDuration(c.times, c.reported), c.expected) << c.what;
}

}  // namespace
}  // namespace kolvat::test
