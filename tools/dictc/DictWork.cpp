// Sharing a stage's entries among threads, and telling its progress.
#include <algorithm>
#include <atomic>
#include <thread>

#include "tools/dictc/DictInternal.h"

namespace trvtools::dictc {

// Tells how far a stage has come and deals out its chunks to threads. The two halves do not know
// each other: a work function run by forChunks() has to call advance() itself. advance() takes a
// lock and may run on several threads at once; finish() takes none and belongs after they are
// done.
StageProgress::StageProgress(const DictOptions &opt, const char *stage, size_t total)
    : opt_(opt), stage_(stage), total_(total) {
  if (opt_.progress) opt_.progress(stage_, 0, total_);
}

void StageProgress::advance(size_t entries) {
  if (!opt_.progress) return;
  const std::lock_guard<std::mutex> hold(lock_);
  done_ = std::min(total_, done_ + entries);
  // The total is left to finish(), so that it is told once.
  if (done_ - told_ >= 4096 && done_ < total_) {
    told_ = done_;
    opt_.progress(stage_, done_, total_);
  }
}

void StageProgress::finish() {
  if (finished_) return;
  finished_ = true;
  if (opt_.progress && told_ < total_) opt_.progress(stage_, total_, total_);
}

void forChunks(const DictOptions &opt, size_t count, size_t size,
               const std::function<void(size_t chunk, size_t begin, size_t end)> &fn) {
  const size_t chunks = chunkCount(count, size);
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t threads = std::min<size_t>(chunks, opt.threads ? opt.threads : cores);
  std::atomic<size_t> next{0};
  // Threads draw chunk numbers from one counter, so a slow chunk holds up only its own thread. 10
  // items in chunks of 4 give [0, 4), [4, 8) and [8, 10).
  const auto work = [&] {
    for (size_t k; (k = next++) < chunks;) fn(k, k * size, std::min(count, (k + 1) * size));
  };
  if (threads <= 1) return work();
  std::vector<std::thread> pool;
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread &t : pool) t.join();
}

}  // namespace trvtools::dictc
