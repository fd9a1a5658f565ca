// The array clock: rates stored in 100-ns units read as the rates they were
// made from, over files of any length, under both rules; the rules' known
// picks; the inverse used after a seek; and plans of reads that end early.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "mediafile/array_clock.h"

namespace kolvat {
void PrintTo(const FrameRate& r, std::ostream* os) { *os << r.num << "/" << r.den; }
}  // namespace kolvat

namespace kolvat::test {
namespace {

using Rule = ArrayClock::Rule;
using Frames = std::vector<std::int64_t>;

// A rate as the table states it, by hand.
struct Exact {
  std::int64_t num, den;
};

// floor(a x num / den) in 128 bits.
std::int64_t Floor(std::int64_t a, std::int64_t num, std::int64_t den) {
  return static_cast<std::int64_t>(static_cast<__int128>(a) * num / den);
}

// The end (ms) of frame k at rate r: floor((k + 1) x 1000 / r), held at the
// top of the 32-bit milliseconds as the object's arithmetic holds it.
std::int64_t EndMs(std::int64_t k, Exact r) {
  return std::min<std::int64_t>(Floor(k + 1, 1000 * r.den, r.num), 2147483647);
}

// The object's conversion read from the start at exact rates, as its
// description gives it: ends in whole milliseconds, a faster array repeats
// until the next file frame is due, a slower one reads, skipping one after
// each read, until the frame read lasts into the array frame.
Frames ObjectReference(Exact file, Exact array, std::int64_t count) {
  const __int128 f = static_cast<__int128>(file.num) * array.den, a = static_cast<__int128>(array.num) * file.den;
  Frames out;
  std::int64_t c = 0, o = 0;
  while (c < count) {
    if (f == a || o == 0) {
      out.push_back(c++);
    } else if (f < a) {
      if (EndMs(o, array) < EndMs(c, file)) {
        out.push_back(out.back());
      } else {
        out.push_back(c++);
      }
    } else {
      std::int64_t shown = c;
      do {
        shown = c;
        const bool lasts = EndMs(c, file) >= EndMs(o, array);
        ++c;
        if (lasts) break;
        ++c;
      } while (c < count);
      out.push_back(shown);
    }
    ++o;
  }
  return out;
}

// The picture on screen at k / array rate, for every array frame before the
// file's end.
Frames OnScreenReference(Exact file, Exact array, std::int64_t count) {
  Frames out;
  for (std::int64_t k = 0;; ++k) {
    const std::int64_t j = static_cast<std::int64_t>(static_cast<__int128>(k) * file.num * array.den /
                                                     (static_cast<__int128>(file.den) * array.num));
    if (j >= count) return out;
    out.push_back(j);
  }
}

struct StoredRate {
  std::int64_t units;  // frame duration as stored
  Exact nominal;       // the rate it was made from
};
constexpr StoredRate kStoredRates[] = {
    {333333, {30, 1}}, {333667, {30000, 1001}}, {417083, {24000, 1001}},
    {400000, {25, 1}}, {666667, {15, 1}},       {1000000, {10, 1}},
};
constexpr Exact kArrayRates[] = {{5, 2}, {10, 1}, {15, 1}, {24, 1}, {25, 1}, {30, 1}, {60, 1}};

// Files of an hour and a half: far past where a millionth of tolerance on
// a rate stored a hair off stops covering what its storage lost.
constexpr double kFileSeconds = 5400;

TEST(ArrayClockTable, StoredRatesReadAsTheirNominalRatesUnderBothRules) {
  for (const StoredRate& stored : kStoredRates) {
    // As the media object holds the file's rate: 10^7 over the duration.
    const double fileRate = 1e7 / static_cast<double>(stored.units);
    const Exact f = stored.nominal;
    const auto count = static_cast<std::int64_t>(kFileSeconds * f.num / f.den);
    for (const Exact a : kArrayRates) {
      const double arrayRate = static_cast<double>(a.num) / static_cast<double>(a.den);
      SCOPED_TRACE(testing::Message() << stored.units << " units read at " << arrayRate << " fps");
      const ArrayClock object(fileRate, arrayRate, Rule::Object), screen(fileRate, arrayRate, Rule::OnScreen);
      ASSERT_EQ(object.FileRate(), (FrameRate{f.num, f.den}));
      ASSERT_EQ(object.ArrayRate(), (FrameRate{a.num, a.den}));

      const Frames objectWant = ObjectReference(f, a, count), screenWant = OnScreenReference(f, a, count);
      EXPECT_EQ(object.PlanLength(count, count), static_cast<std::int64_t>(objectWant.size()));
      EXPECT_EQ(screen.PlanLength(count, count), static_cast<std::int64_t>(screenWant.size()));
      const Frames objectGot = object.Plan(count, count, 0, count * 100);
      ASSERT_EQ(objectGot.size(), objectWant.size());
      for (std::size_t k = 0; k < objectWant.size(); ++k)
        ASSERT_EQ(objectGot[k], objectWant[k]) << "object's rule, array frame " << k;
      for (std::size_t k = 0; k < screenWant.size(); ++k)
        ASSERT_EQ(screen.OnScreen(static_cast<std::int64_t>(k)), screenWant[k]) << "on screen, array frame " << k;
      // Ranges far into the read, and reads that end early, come out of the
      // periodic walk as slices of the whole.
      const auto n = static_cast<std::int64_t>(objectWant.size());
      for (std::int64_t first : {n / 3 + 1, n - 10}) {
        const Frames range = object.Plan(count, count, first, 64);
        EXPECT_EQ(range, Frames(objectWant.begin() + first, objectWant.begin() + std::min(first + 64, n)))
            << "from array frame " << first;
      }
      const std::int64_t readable = count / 2 + 3;
      EXPECT_EQ(object.PlanLength(count, readable),
                std::lower_bound(objectWant.begin(), objectWant.end(), readable) - objectWant.begin());
      const Frames at = object.Checkpoints(count, count, n / 5 + 1);
      ASSERT_EQ(at.size(), 5u);
      for (std::size_t k = 1; k < at.size(); ++k) {
        const std::int64_t first = static_cast<std::int64_t>(k) * (n / 5 + 1);
        EXPECT_EQ(object.PlanFrom(at[k], first, count, count, 3),
                  Frames(objectWant.begin() + first, objectWant.begin() + first + 3))
            << "checkpoint " << k;
      }

      // Back from a file frame: under the on-screen rule the first array
      // frame that shows it or a later one; under the object's rule the
      // array frames due by then.
      for (std::int64_t c = 0; c < count; c += 97) {
        const std::int64_t k = screen.ArrayFrameAt(c);
        ASSERT_GE(screen.OnScreen(k), c) << "file frame " << c;
        ASSERT_TRUE(k == 0 || screen.OnScreen(k - 1) < c) << "file frame " << c;
        ASSERT_EQ(object.ArrayFrameAt(c), Floor(c, a.num * f.den, a.den * f.num)) << "file frame " << c;
      }
    }
  }
}

TEST(ArrayClockTable, FrameTimesAndTheFrameOfATimeAreExactAtAnyLength) {
  for (const StoredRate& stored : kStoredRates) {
    SCOPED_TRACE(stored.units);
    const Exact f = stored.nominal;
    const ArrayClock clock(1e7 / static_cast<double>(stored.units), 30.0, Rule::OnScreen);
    // Frame starts up to the end of the 32-bit milliseconds, and past it.
    for (std::int64_t c = 0; c < 3000000000LL; c = c * 3 + 1) {
      const std::int64_t ms = Floor(c, 1000 * f.den, f.num);
      EXPECT_EQ(clock.FileFrameStartMs(c), std::min<std::int64_t>(ms, 2147483647)) << "frame " << c;
      EXPECT_EQ(clock.FileFrameEndMs(c), std::min<std::int64_t>(Floor(c + 1, 1000 * f.den, f.num), 2147483647));
    }
    // The frame of a time given as a double: on a frame's exact start, and
    // a thousandth of a millisecond before it.
    for (std::int64_t c = 1; c < 60000000; c = c * 5 + 2) {
      const double start = static_cast<double>(c) * 1000.0 * f.den / f.num;
      EXPECT_EQ(clock.FileFrameAtTime(start), c);
      EXPECT_EQ(clock.FileFrameAtTime(start - 1e-3), c - 1);
    }
    EXPECT_EQ(clock.ArrayFrameAtTime(1000.0 / 30 * 7), 7);
    EXPECT_EQ(clock.ArrayFrameAtTime(-3), 0);
    // The frame of a time, on whole frame starts and a millisecond either side.
    for (std::int64_t c = 1; c < 60000000; c = c * 7 + 3) {
      const std::int64_t ms = Floor(c, 1000 * f.den, f.num);
      if (ms > 2147483646) break;
      for (std::int64_t t : {ms - 1, ms, ms + 1})
        EXPECT_EQ(clock.FileFrameAtMs(static_cast<LONG>(t)), Floor(t, f.num, 1000 * f.den)) << t << " ms";
    }
  }
}

TEST(ArrayClockRules, KnownPicks) {
  struct Case {
    double file, array;
    Rule rule;
    std::int64_t count;
    Frames want;
  } cases[] = {
      // The object's rule: each array frame shows the file frame that ends
      // with it, and a slower array skips one more.
      {15, 30, Rule::Object, 100, {0, 0, 0, 1, 1, 2, 2, 3, 3}},
      {30, 10, Rule::Object, 100, {0, 5, 8, 11}},
      {25, 2.5, Rule::Object, 100, {0, 19, 30, 39, 50, 59}},
      // Reading stops once the file frames are used up, repeats or not.
      {15, 30, Rule::Object, 3, {0, 0, 0, 1, 1, 2}},
      // On screen at each tick, as ffmpeg's fps filter picks them.
      {15, 30, Rule::OnScreen, 100, {0, 0, 1, 1, 2, 2, 3, 3}},
      {30, 10, Rule::OnScreen, 100, {0, 3, 6, 9}},
      {25, 2.5, Rule::OnScreen, 100, {0, 10, 20, 30, 40, 50}},
      {15, 30, Rule::OnScreen, 3, {0, 0, 1, 1, 2, 2}},
      {25, 25, Rule::OnScreen, 4, {0, 1, 2, 3}},
      {25, 25, Rule::Object, 4, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " -> " << c.array << (c.rule == Rule::Object ? " object" : " screen"));
    const ArrayClock clock(c.file, c.array, c.rule);
    EXPECT_EQ(clock.Plan(c.count, c.count, 0, static_cast<std::int64_t>(c.want.size())), c.want);
  }
}

TEST(ArrayClockPlans, ReadsThatEndEarlyAndRangesOfThem) {
  // A header that promises 2^31 frames of which 187 can be read: the plan
  // ends with the last frame read, under either rule, at once.
  for (Rule rule : {Rule::Object, Rule::OnScreen}) {
    for (double array : {2.5, 25.0, 60.0}) {
      SCOPED_TRACE(array);
      const ArrayClock clock(25.0, array, rule);
      const std::int64_t claimed = 2147483647, real = 187;
      const std::int64_t n = clock.PlanLength(claimed, real);
      const Frames whole = clock.Plan(claimed, real, 0, claimed);
      ASSERT_EQ(static_cast<std::int64_t>(whole.size()), n);
      ASSERT_FALSE(whole.empty());
      EXPECT_LT(whole.back(), real);
      EXPECT_NEAR(static_cast<double>(n), real * array / 25.0, 6.0);
      // Any range is that slice of the whole, also when planned from where
      // the read is at its start.
      auto slice = [&](std::int64_t first, std::size_t length) {
        const std::size_t from = static_cast<std::size_t>(std::min(first, n));
        return Frames(whole.begin() + from, whole.begin() + std::min(from + length, whole.size()));
      };
      for (std::int64_t first : {std::int64_t{0}, std::int64_t{7}, n / 2, n - 1, n, n + 5})
        EXPECT_EQ(clock.Plan(claimed, real, first, 64), slice(first, 64)) << "from " << first;
      for (std::int64_t every : {1, 7, 64}) {
        const Frames at = clock.Checkpoints(claimed, real, every);
        ASSERT_EQ(static_cast<std::int64_t>(at.size()), (n + every - 1) / every);
        for (std::size_t k = 0; k < at.size(); ++k) {
          const std::int64_t first = static_cast<std::int64_t>(k) * every;
          ASSERT_EQ(clock.PlanFrom(at[k], first, claimed, real, every), slice(first, static_cast<std::size_t>(every)))
              << "every " << every << ", from " << first;
        }
      }
    }
  }
  // The object's rule reads frames it does not show: a read that would take
  // a frame past the readable ones hands out nothing, although the frame it
  // would show was read. 30 -> 10 reads 1, 3, 5 for the second array frame.
  const ArrayClock slower(30.0, 10.0, Rule::Object);
  EXPECT_EQ(slower.Plan(100, 5, 0, 10), (Frames{0}));
  EXPECT_EQ(slower.Plan(100, 6, 0, 10), (Frames{0, 5}));
}

// Frames that end past the 32-bit milliseconds all end at its top: there the
// object's rule reads one file frame for each array frame. A rate of a
// frame every 1000 s gets there after 2,147 frames.
TEST(ArrayClockPlans, PastTheHeldMillisecondsOneFileFramePerArrayFrame) {
  for (const Exact a : {Exact{1, 400}, Exact{1, 1000}, Exact{1, 3000}}) {
    const Exact f{1, 1000};
    SCOPED_TRACE(testing::Message() << "array frames every " << a.den << " s");
    const ArrayClock clock(FrameRate{f.num, f.den}, FrameRate{a.num, a.den}, Rule::Object);
    const std::int64_t count = 6000;
    const Frames want = ObjectReference(f, a, count);
    ASSERT_EQ(clock.PlanLength(count, count), static_cast<std::int64_t>(want.size()));
    EXPECT_EQ(clock.Plan(count, count, 0, count * 4), want);
    const auto n = static_cast<std::int64_t>(want.size());
    EXPECT_EQ(clock.Plan(count, count, n - 5, 5), Frames(want.end() - 5, want.end()));
  }
  // A header that claims 2^31 frames of 40 ms is planned from the periods of
  // the two grids and the held end, not walked frame by frame: its last
  // array frames show its last file frames, one each.
  for (double array : {2.5, 24.0, 60.0}) {
    SCOPED_TRACE(array);
    const ArrayClock clock(25.0, array, Rule::Object);
    const std::int64_t claimed = std::int64_t{1} << 31;
    const std::int64_t n = clock.PlanLength(claimed, claimed);
    EXPECT_EQ(n - clock.PlanLength(claimed - 1000, claimed - 1000), 1000);
    EXPECT_EQ(clock.Plan(claimed, claimed, n - 3, 10), (Frames{claimed - 3, claimed - 2, claimed - 1}));
    const Frames at = clock.Checkpoints(claimed, claimed, std::int64_t{1} << 22);
    ASSERT_EQ(static_cast<std::int64_t>(at.size()), (n + (std::int64_t{1} << 22) - 1) >> 22);
    EXPECT_EQ(clock.PlanFrom(at.back(), static_cast<std::int64_t>(at.size() - 1) << 22, claimed, claimed, 2),
              clock.Plan(claimed, claimed, static_cast<std::int64_t>(at.size() - 1) << 22, 2));
  }
}

TEST(ArrayClockRates, FromDurationsAndFromNumbers) {
  struct Case {
    double value;
    FrameRate want;
  } values[] = {
      {30.0, {30, 1}},
      {2.5, {5, 2}},
      {30000.0 / 1001.0, {30000, 1001}},
      {29.97, {30000, 1001}},
      {2 * 1e7 / 333333, {60, 1}},
      {7.3, {73, 10}},
      {1.0 / 3.0, {1, 3}},
      {1e7 / 333667, {30000, 1001}},
      {1e7 / 333666, {30000, 1001}},
      {1e7 / 666666, {15, 1}},
      {1e7 / 417084, {24000, 1001}},
      {1e7 / 4000000, {5, 2}},
      {1e7 / 123457, {81, 1}},
      {1e7 / 123000, {10000, 123}},
      {0.001, {1, 1000}},
      {0.0, {}},
      {-25.0, {}},
      {NAN, {}},
      {INFINITY, {}},
      {1e300, {1000000000, 1}},
  };
  for (const Case& c : values) EXPECT_EQ(RateOfValue(c.value), c.want) << c.value;
  EXPECT_EQ(RateOfFrameDuration(333334), (FrameRate{30, 1}));
  EXPECT_EQ(RateOfFrameDuration(1668333), (FrameRate{6000, 1001}));
  EXPECT_EQ(RateOfFrameDuration(0), FrameRate{});
  EXPECT_TRUE(RateOfFrameDuration(std::int64_t{1} << 62).Valid());

  // Nothing overflows at the far ends of positions and rates.
  const ArrayClock far(RateOfValue(1e-300), RateOfValue(1e300), Rule::OnScreen);
  ASSERT_TRUE(far.Valid());
  EXPECT_EQ(far.FileFrameStartMs(std::int64_t{1} << 62), 2147483647);
  EXPECT_GE(far.ArrayFrameAt(std::int64_t{1} << 62), 0);
  EXPECT_GE(far.OnScreen(std::int64_t{1} << 62), 0);
  EXPECT_EQ(far.FileFrameAtMs(-5), 0);
  EXPECT_FALSE(ArrayClock(0.0, 25.0, Rule::OnScreen).Valid());
  EXPECT_TRUE(ArrayClock(0.0, 25.0, Rule::OnScreen).Plan(10, 10, 0, 10).empty());
}

}  // namespace
}  // namespace kolvat::test
