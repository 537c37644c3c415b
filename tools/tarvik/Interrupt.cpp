#include "tools/tarvik/Interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "tools/tarvik/Cli.h"

namespace tarvik {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};
constexpr size_t kMaxPaths = 8, kMaxPath = 4096;

// Filled before the handlers go in: the handler only reads them and calls
// async-signal-safe functions.
char gPaths[kMaxPaths][kMaxPath];
volatile sig_atomic_t gPathCount = 0;
struct sigaction gPrevious[2], gPreviousFileSize;

extern "C" void removeAndRaise(int sig) {
  for (sig_atomic_t i = 0; i < gPathCount; ++i) unlink(gPaths[i]);
  // The signal is blocked while its handler runs, so the raised one waits and the default action
  // ends the process on return.
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

std::string temporaryFileOf(const std::string &path) { return path + ".tmp-" + std::to_string(getpid()); }

RemoveOnInterrupt::RemoveOnInterrupt(const std::vector<std::string> &paths) {
  if (paths.size() > kMaxPaths) throw Failure("too many files to guard against an interruption");
  gPathCount = 0;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (paths[i].size() >= kMaxPath) throw Failure("the output path is too long: " + paths[i]);
    std::memcpy(gPaths[i], paths[i].c_str(), paths[i].size() + 1);
  }
  gPathCount = sig_atomic_t(paths.size());
  struct sigaction sa {};
  sa.sa_handler = removeAndRaise;
  sigemptyset(&sa.sa_mask);
  for (size_t i = 0; i < 2; ++i) {
    sigaction(kSignals[i], nullptr, &gPrevious[i]);
    // A signal the caller ignores (a background job's SIGINT) stays ignored.
    if (gPrevious[i].sa_handler != SIG_IGN) sigaction(kSignals[i], &sa, nullptr);
  }
  // A write past the file-size limit (ulimit -f) then fails with EFBIG, and
  // the writer removes its file and says why, instead of a kill by SIGXFSZ.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &gPreviousFileSize);
}

RemoveOnInterrupt::~RemoveOnInterrupt() {
  for (size_t i = 0; i < 2; ++i) sigaction(kSignals[i], &gPrevious[i], nullptr);
  sigaction(SIGXFSZ, &gPreviousFileSize, nullptr);
  gPathCount = 0;
}

}  // namespace tarvik
