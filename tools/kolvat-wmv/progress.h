#pragma once
// A progress bar on standard error for long work: items done of the total,
// the rate and the time left. Silent when standard error is not a terminal,
// so scripts and logs see nothing of it.
#include <chrono>
#include <string>

namespace kolvat::cli {

class Progress {
 public:
  // `unit` names what is counted ("frames", "samples"); total 0 or less
  // means unknown (no bar, no time left).
  Progress(std::string label, long total, std::string unit = "frames");
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void Update(long done);
  // Draws the last state and ends the line.
  void Finish();

 private:
  void Draw(bool final);

  std::string title, unitName;
  long expected, completed = 0;
  bool active, finished = false;
  std::chrono::steady_clock::time_point start, lastDraw;
};

}  // namespace kolvat::cli
