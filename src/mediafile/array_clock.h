#pragma once
// The array clock: which file frame each array frame shows when video is
// read at an array rate other than the file's, and back from a file frame to
// the array frames. Pure arithmetic on exact fractions, so that a rate stored
// as a whole number of 100-ns units reads as the rate it was made from
// however far into a file: 333,667 units is 30000/1001 frames per second, not
// 29.97002..., and frame 30,000 of it starts at exactly 1,001,000 ms.
//
// Two rules pick the file frame of an array frame:
// - Object: the media object's own conversion, kept for callers that depend
//   on it. A faster array repeats the last array frame until its next frame
//   ends no earlier than the next file frame; a slower one reads file frames,
//   skipping one after each, until the one read ends no earlier than the
//   array frame. Frame ends are whole milliseconds. It is a walk: each step
//   depends on where the one before left the file.
// - OnScreen: array frame k shows the file frame on screen at k / rate
//   seconds, file frame floor(k x file rate / array rate), as a display or
//   ffmpeg's fps filter picks it.
#include <cstdint>
#include <vector>

#include "platform/com/types.h"

namespace kolvat {

// Frames per second as an exact fraction, reduced; 0/1 when there is none.
struct FrameRate {
  std::int64_t num = 0, den = 1;

  bool Valid() const { return num > 0 && den > 0; }
  double Value() const { return Valid() ? static_cast<double>(num) / static_cast<double>(den) : 0.0; }
  friend bool operator==(const FrameRate&, const FrameRate&) = default;
};

// The rate a frame duration of `duration` 100-ns units was made from: a
// whole rate (1 to 1000 frames per second), a television rate (n x
// 1000/1001, n up to 240) or a half rate (2.5, 12.5, ...) whose exact
// duration lies within one unit of it (rounded, truncated or rounded up when
// it was stored); otherwise exactly 10^7 / duration.
FrameRate RateOfFrameDuration(std::int64_t duration);

// A rate given as a number: one whose duration lies within a unit of a usual
// rate's reads as that rate (a file's rate as the media object reports it,
// 10^7 over its duration; twice that; 29.97 written for 30000/1001); one that
// is 10^7 over a whole number of units as that; any other as the simplest
// fraction within a millionth of a millionth of it. 0/1 for a rate that is
// not finite and positive.
FrameRate RateOfValue(double fps);

class ArrayClock {
 public:
  enum class Rule { Object, OnScreen };

  // What a step of the object's rule hands out: `repeat` when the last array
  // frame is handed out again (nothing is read); otherwise the file frames
  // read are `from`, from + 2, ... up to `shown` (the one handed out), and
  // the next file frame is `next`.
  struct Step {
    bool repeat = false;
    std::int64_t from = 0, shown = 0, next = 0;
  };

  ArrayClock() = default;
  // Rates as RateOfValue and RateOfFrameDuration make them (their bounds keep
  // every product within 128 bits).
  ArrayClock(FrameRate file, FrameRate array, Rule rule) : file_(file), array_(array), rule_(rule) {}
  // Rates as the media object holds them (see RateOfValue).
  ArrayClock(double file, double array, Rule rule) : ArrayClock(RateOfValue(file), RateOfValue(array), rule) {}

  bool Valid() const { return file_.Valid() && array_.Valid(); }
  FrameRate FileRate() const { return file_; }
  FrameRate ArrayRate() const { return array_; }
  Rule GetRule() const { return rule_; }
  bool SameRate() const { return file_ == array_; }
  bool ArrayFaster() const;

  // Times in whole milliseconds, truncated (negative positions count as 0;
  // held at the top of the 32-bit range).
  LONG FileFrameStartMs(std::int64_t c) const;   // floor(c x 1000 / file rate)
  LONG ArrayFrameStartMs(std::int64_t o) const;  // floor(o x 1000 / array rate)
  LONG FileFrameEndMs(std::int64_t c) const { return FileFrameStartMs(c + 1); }
  LONG ArrayFrameEndMs(std::int64_t o) const { return ArrayFrameStartMs(o + 1); }
  // The same, exactly, in milliseconds as a double.
  double FileFrameTime(std::int64_t c) const;
  double ArrayFrameTime(std::int64_t o) const;
  // The file frame on screen at t ms: floor(t x file rate / 1000).
  LONG FileFrameAtMs(LONG t) const;
  // The file frame on screen, and the array frame whose tick has come, at a
  // time given in milliseconds as a double (0 before the start).
  std::int64_t FileFrameAtTime(double ms) const;
  std::int64_t ArrayFrameAtTime(double ms) const;

  // The file frame array frame o shows under the on-screen rule.
  std::int64_t OnScreen(std::int64_t o) const;
  // The array frame a read continues with after it has been positioned at
  // file frame c: under the object's rule the array frames that would have
  // been handed out by then, floor(c x array rate / file rate); under the
  // on-screen rule the first array frame that shows file frame c or a later
  // one, ceil(c x array rate / file rate). Under the on-screen rule this is
  // also how many array frames show the first c file frames.
  std::int64_t ArrayFrameAt(std::int64_t c) const;

  // The object's rule at file frame c and array frame o (`held`: the last
  // array frame of this position is at hand to repeat; `count`: the file's
  // frames, where reading stops).
  Step ObjectStep(std::int64_t c, std::int64_t o, bool held, std::int64_t count) const;

  // The file frame each array frame of a read from the start shows, under
  // this clock's rule, for a file of `count` frames of which the first
  // `readable` can be read: array frames [first, first + n) of it, fewer
  // where the read ends. Both rules cost the range and not what comes
  // before it: the on-screen rule is computed for the range alone, the
  // object's walk gets to `first` period by period (see PlanLength).
  std::vector<std::int64_t> Plan(std::int64_t count, std::int64_t readable, std::int64_t first,
                                 std::int64_t n) const;
  // How many array frames that read hands out. Under the object's rule the
  // walk repeats itself shifted (both millisecond grids repeat after a
  // whole number of ms), so a long read costs a few periods, not its
  // length: a header that claims two billion frames is planned at once.
  std::int64_t PlanLength(std::int64_t count, std::int64_t readable) const;
  // The same range, continuing at array frame `first` from file frame c,
  // where that read is there (as Checkpoints gives it): under the object's
  // rule the walk starts there rather than at the start.
  std::vector<std::int64_t> PlanFrom(std::int64_t c, std::int64_t first, std::int64_t count,
                                     std::int64_t readable, std::int64_t n) const;
  // The file frame that read is at before array frames 0, every, 2 x every,
  // ..., so that ranges of a long file can be planned apart. Under the
  // on-screen rule, the frames shown there.
  std::vector<std::int64_t> Checkpoints(std::int64_t count, std::int64_t readable, std::int64_t every) const;

 private:
  // The object's rule from array frame o at file frame c up to array frame
  // `until` or the end of the read: each(o, c, shown) for every array frame;
  // gives the array frame it stopped at.
  template <class Each>
  std::int64_t Walk(std::int64_t c, std::int64_t o, std::int64_t count, std::int64_t readable, std::int64_t until,
                    Each&& each) const;
  // Where the object's walk from file frame c at array frame o is at array
  // frame `until`, or where it ends before that: the same as walking there
  // step by step, but whole periods are jumped over once one has been
  // walked and found to repeat, and beyond the 32-bit milliseconds (where
  // every frame ends at the top and each array frame reads the next file
  // frame) the rest is counted at once.
  struct Position {
    std::int64_t c = 0, o = 0;
  };
  Position Advance(Position at, std::int64_t count, std::int64_t readable, std::int64_t until) const;
  // One step of that walk; false where the read ends.
  bool StepOn(Position* at, std::int64_t count, std::int64_t readable) const;

  FrameRate file_, array_;
  Rule rule_ = Rule::Object;
};

}  // namespace kolvat
