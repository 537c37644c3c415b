/*
 * Turns a running count into a status line on standard error. Calls that come in the first second
 * or too soon after the last print are dropped, so a caller may report after each item. The clock
 * starts in the constructor, and finish, which the destructor also calls, wipes a drawn terminal
 * line.
 */
#include "tools/tarvik/Progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarvik {

namespace {

constexpr double kQuietSeconds = 1.0;     // nothing for steps shorter than this
constexpr double kRedrawSeconds = 0.25;   // on a terminal
constexpr double kLineSeconds = 5.0;      // in a log

}  // namespace

std::string durationText(double s) {
  char buf[48];
  if (s < 10) {
    std::snprintf(buf, sizeof buf, "%.1f s", s);
  } else if (s < 60) {
    std::snprintf(buf, sizeof buf, "%.0f s", s);
  } else {
    // Rounding before the split keeps the seconds below 60: 119.7 becomes 120 and gives "2 min 0
    // s".
    const long total = std::lround(s);
    if (total < 3600)
      std::snprintf(buf, sizeof buf, "%ld min %ld s", total / 60, total % 60);
    else
      std::snprintf(buf, sizeof buf, "%ld h %ld min", total / 3600, total / 60 % 60);
  }
  return buf;
}

Progress::Progress(bool enabled, std::string what, size_t total)
    : enabled_(enabled),
      terminal_(isatty(STDERR_FILENO) != 0),
      what_(std::move(what)),
      total_(total),
      start_(std::chrono::steady_clock::now()),
      lastPrint_(start_) {}

void Progress::update(size_t done) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  const double elapsed = seconds(now - start_);
  if (elapsed < kQuietSeconds || seconds(now - lastPrint_) < (terminal_ ? kRedrawSeconds : kLineSeconds)) return;
  lastPrint_ = now;
  const double rate = double(done) / elapsed;
  // done is capped because the unsigned subtraction would wrap. At 200 of 1000 and 50 words/s, 16
  // s are left.
  const std::string left = rate > 0 ? durationText(double(total_ - std::min(done, total_)) / rate) + " left" : "";
  std::fprintf(stderr, "%s%s: %zu of %zu words, %.0f words/s, %s%s", terminal_ ? "\r" : "", what_.c_str(), done,
               total_, rate, left.c_str(), terminal_ ? "\033[K" : "\n");
  std::fflush(stderr);
  drawn_ = true;
}

void Progress::finish() {
  if (enabled_ && drawn_ && terminal_) std::fputs("\r\033[K", stderr);
  enabled_ = false;
}

}  // namespace tarvik
