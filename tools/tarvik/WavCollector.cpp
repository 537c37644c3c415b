#include "tools/tarvik/WavCollector.h"

#include <cstring>
#include <new>

#include "tarvik/errors.h"

namespace tarvik {

namespace {

constexpr size_t kHeaderSize = 44;

void put16(uint8_t *p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(uint8_t *p, uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}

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
  const uint32_t used = uint32_t(image_.size());
  uint8_t *h = image_.data();
  std::memcpy(h, "RIFF", 4);
  put32(h + 4, used - 8);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);
  put16(h + 20, 1);
  put16(h + 22, 1);
  put32(h + 24, rate);
  put32(h + 28, rate * 2);
  put16(h + 32, 2);
  put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, used - uint32_t(kHeaderSize));
  complete_ = true;
  return 0;
}

}  // namespace tarvik
