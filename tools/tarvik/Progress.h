// Progress of a long step on standard error: done and total, rate and time
// left. Quiet for the first second, so short steps print nothing; on a
// terminal one line is redrawn, elsewhere a line is added every few seconds.
#ifndef TARVIK_TOOLS_TARVIK_PROGRESS_H
#define TARVIK_TOOLS_TARVIK_PROGRESS_H

#include <chrono>
#include <cstddef>
#include <string>

namespace tarvik {

class Progress {
 public:
  // what: "reading", "encoding"; the counts are of words.
  Progress(bool enabled, std::string what, size_t total);
  ~Progress() { finish(); }
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;

  void update(size_t done);
  // Clears the redrawn line; later updates print nothing.
  void finish();

  static double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

 private:
  bool enabled_, terminal_, drawn_ = false;
  std::string what_;
  size_t total_;
  std::chrono::steady_clock::time_point start_, lastPrint_;
};

// "2 min 5 s", "40 s", "0.8 s".
std::string durationText(double seconds);

}  // namespace tarvik

#endif
