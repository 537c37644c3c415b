#include "jni/wav_collector.h"

#include "sound/SoundFormat.h"
#include "tarvik/errors.h"
#include "tarvik/support.h"

namespace trv {

using sound::format::kWavHeaderSize;

void releaseWavCollector(WavCollector *c) {
  MemPtrFree(c->buffer);
  c->buffer = nullptr;
  c->used = c->capacity = 0;
}

// Room for count more bytes. The capacity doubles, so a recording costs time
// in proportion to its length however many chunks it comes in.
static bool reserve(WavCollector *c, uint32_t count) {
  if (c->capacity - c->used >= count) return true;
  if (count > UINT32_MAX - c->used) return false;
  uint32_t capacity = c->capacity;
  while (capacity - c->used < count) {
    if (capacity > UINT32_MAX / 2) return false;
    capacity *= 2;
  }
  auto *grown = static_cast<uint8_t *>(MemPtrNew(capacity));
  if (!grown) return false;
  MemMove(grown, c->buffer, c->used);
  MemPtrFree(c->buffer);
  c->buffer = grown;
  c->capacity = capacity;
  return true;
}

int16_t CallBackSpeex(const int16_t *samples, int16_t byteCount, int16_t sampleRate, int16_t last,
                      int32_t /*position*/, void *collector) {
  auto *c = static_cast<WavCollector *>(collector);
  if (!c) return kTrvErrNullArg;
  if (c->used == 0) {
    c->used = kWavHeaderSize;
    c->capacity = 1024;
    c->buffer = static_cast<uint8_t *>(MemPtrNew(c->capacity));
  }
  if (!c->buffer) return kTrvErrNoMemory;
  const uint32_t count = byteCount > 0 ? uint32_t(byteCount) : 0;
  if (!reserve(c, count)) return kTrvErrNoMemory;
  if (count) MemMove(c->buffer + c->used, samples, count);
  c->used += count;
  if (!last) return 0;

  // The rate is the header's unsigned 16-bit field, whatever its sign here.
  sound::format::putWavHeader(c->buffer, uint16_t(sampleRate), c->used - kWavHeaderSize);
  const size_t wanted = c->used;
  const size_t written = fwrite(c->buffer, 1, wanted, c->file);
  releaseWavCollector(c);
  return written == wanted ? 0 : kTrvErrSoundCreateFile;
}

}  // namespace trv
