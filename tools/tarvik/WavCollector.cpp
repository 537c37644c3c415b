#include "tools/tarvik/WavCollector.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "sound/SoundFormat.h"
#include "tarvik/errors.h"

namespace tarvik {

namespace {

constexpr size_t kHeaderSize = trv::sound::format::kWavHeaderSize;

}  // namespace

int16_t WavCollector::callback(const int16_t *samples, int16_t byteCount, int16_t sampleRate, int16_t last,
                               int32_t /*position*/, void *userData) {
  return static_cast<WavCollector *>(userData)->add(samples, byteCount, sampleRate, last != 0);
}

int16_t WavCollector::add(const int16_t *samples, int16_t byteCount, int16_t sampleRate, bool last) {
  // A chunk after the last one, or of a negative size, is none the engine
  // sends; the Java binding fails such a call as out of memory.
  if (complete_ || byteCount < 0) return kTrvErrNoMemory;
  try {
    if (image_.empty()) image_.resize(kHeaderSize);
    const size_t at = image_.size();
    image_.resize(at + size_t(byteCount));
    if (byteCount > 0) std::memcpy(image_.data() + at, samples, size_t(byteCount));
  } catch (const std::bad_alloc &) {
    return kTrvErrNoMemory;
  }
  if (!last) return 0;

  // The rate arrives in 16 signed bits; the file holds it unsigned.
  const uint32_t rate = uint16_t(sampleRate);
  trv::sound::format::putWavHeader(image_.data(), rate, uint32_t(image_.size() - kHeaderSize));
  complete_ = true;
  return 0;
}

bool WavCollector::silent() const {
  constexpr int kSilencePeak = 32;
  int peak = 0;
  for (size_t at = kHeaderSize; at + 1 < image_.size(); at += 2)
    peak = std::max(peak, std::abs(int(int16_t(uint16_t(image_[at] | image_[at + 1] << 8)))));
  return peak <= kSilencePeak;
}

}  // namespace tarvik
