/*
 * Keeps one status line on standard error and redraws it in place after a carriage return. The
 * constructor fixes the start time and whether standard error is a terminal; Update stores the
 * count and goes on to Draw at most ten times a second. Finish, called directly or by the
 * destructor, draws the last state once and ends the line.
 */
#include "progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace kolvat::cli {
namespace {

std::string Clock(double seconds) {
  // Adding 0.5 rounds to whole seconds before the split, so 59.6 shows as 1:00 and 3725 as
  // 1:02:05.
  long s = static_cast<long>(seconds + 0.5);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

}  // namespace

Progress::Progress(std::string label, long total, std::string unit)
    : title(std::move(label)), unitName(std::move(unit)), expected(total), active(isatty(STDERR_FILENO) == 1),
      start(std::chrono::steady_clock::now()), lastDraw(start) {}

Progress::~Progress() { Finish(); }

void Progress::Update(long done) {
  completed = done;
  if (!active) return;
  auto now = std::chrono::steady_clock::now();
  // The count is already stored, so a skipped redraw loses nothing. lastDraw begins at start, so
  // work shorter than 100 ms is drawn only by Finish.
  if (now - lastDraw < std::chrono::milliseconds(100)) return;
  lastDraw = now;
  Draw(false);
}

void Progress::Finish() {
  if (!active || finished) return;
  finished = true;
  Draw(true);
  std::fputc('\n', stderr);
}

void Progress::Draw(bool final) {
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double rate = elapsed > 0 ? completed / elapsed : 0.0;
  std::string line = "\r" + title + " ";
  if (expected > 0) {
    constexpr int kWidth = 24;
    // The cap at 1.0 keeps kWidth - filled from going negative when more items come than expected;
    // 50 of 200 fills 6 of the 24 cells.
    const int filled = static_cast<int>(std::min(1.0, static_cast<double>(completed) / expected) * kWidth);
    line += "[" + std::string(filled, '#') + std::string(kWidth - filled, '-') + "] ";
  }
  char text[160];
  if (expected > 0)
    std::snprintf(text, sizeof text, "%ld/%ld %s  %.1f/s", completed, expected, unitName.c_str(), rate);
  else
    std::snprintf(text, sizeof text, "%ld %s  %.1f/s", completed, unitName.c_str(), rate);
  line += text;
  if (final)
    line += "  " + Clock(elapsed) + " total";
  else if (expected > 0 && rate > 0)
    line += "  " + Clock(std::max(0L, expected - completed) / rate) + " left";
  line += "\x1b[K";  // clear what a longer earlier line left behind
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace kolvat::cli
