// Shared pieces of the sound base reader: header fields, the block index, the
// word-list page cache and the guards that release what a call took.
#ifndef TARVIK_SOUND_INTERNAL_H
#define TARVIK_SOUND_INTERNAL_H

#include <array>
#include <cstdint>

#include "sound/SoundFormat.h"
#include "support/byte_order.h"
#include "support/held.h"
#include "tarvik/container.h"
#include "tarvik/errors.h"
#include "tarvik/locale.h"
#include "tarvik/sound.h"
#include "tarvik/support.h"

namespace trv::sound {

using trv::HeldBlock;
using trv::HeldResource;

// The public record holds what the format allows.
static_assert(TRV_SOUND_HEADER_SIZE == format::kHeaderSize);
static_assert(TRV_SOUND_TREE_SIZE == format::kMaxTreeSize + 1);
static_assert(TRV_SOUND_WORD_SIZE == format::kMaxWordBytes + 1);

// The character table of InitASCIItable: (class, lower, upper) per byte.
extern const std::array<uint8_t, TRV_SOUND_ASCII_TABLE_SIZE> kCharTable;
inline const uint8_t *charTableOr(const uint8_t *table) { return table ? table : kCharTable.data(); }

inline bool isOpen(const GlobalContext *ctx) { return ctx != nullptr && ctx->isOpen == 1; }
inline uint32_t version(const GlobalContext *ctx) { return le32(ctx->header + format::head::kVersion); }
inline bool pagedStream(const GlobalContext *ctx) { return format::isPaged(version(ctx)); }
inline uint32_t langCode(const GlobalContext *ctx) { return le32(ctx->header + format::head::kLangCode); }
inline int quality(const GlobalContext *ctx) { return ctx->header[format::head::kQuality]; }

// The block index: the records as stored, a sentinel, then one 32-bit
// number per record (and the sentinel) giving the number of the block's
// first word, summed once at open so seeks need not walk the index.
struct BlockIndex {
  const uint8_t *records;
  uint32_t count;
  uint32_t recordSize;
  uint32_t keySize;
  const int32_t *firstWord;

  static BlockIndex of(const GlobalContext *ctx);
  static uint32_t bytesFor(uint32_t count, uint32_t recordSize) { return (count + 1) * (recordSize + 4); }

  // The plain position word of record k.
  uint32_t position(uint32_t k, uint32_t indexKey) const {
    const uint32_t stored = le32(records + k * recordSize + keySize);
    return format::unscramble(stored, indexKey);
  }
  const uint8_t *key(uint32_t k) const { return records + k * recordSize; }
};

// Makes `page` the loaded word-list page. Returns 0 or the container's code
// (loadedPage is then -1).
int loadPage(GlobalContext *ctx, uint32_t page);

// The word list (context open, arguments checked). Each returns 0 or a code.
int goToNearText(GlobalContext *ctx, const char *text);
int goToNearIndex(GlobalContext *ctx, int32_t number);
int nextWord(GlobalContext *ctx, const uint8_t *table);
int testWord(GlobalContext *ctx, const char *text, int32_t *number);

// A cleared MemPtrNew record that is closed with close() and freed on every
// path unless released (the database handle, a heap resource handle).
template <class T, int (*close)(T *)>
class HeapRecord {
 public:
  HeapRecord() : p_(static_cast<T *>(MemPtrNew(sizeof(T)))) {
    if (p_) MemSet(p_, sizeof(T), 0);
  }
  HeapRecord(const HeapRecord &) = delete;
  HeapRecord &operator=(const HeapRecord &) = delete;
  ~HeapRecord() {
    if (p_) {
      close(p_);
      MemPtrFree(p_);
    }
  }
  T *get() const { return p_; }
  T *release() {
    T *p = p_;
    p_ = nullptr;
    return p;
  }

 private:
  T *p_;
};
using HeldDatabase = HeapRecord<DatabaseHandle, trvCloseDictionary>;
using HeapResource = HeapRecord<ResourceHandle, trvCloseResource>;

// Locates the recording of word n: loads its "WAVE" into res and points
// data/length at the recording inside it. Returns 0, the container's code or
// kTrvErrSoundBadWave.
int locateRecording(GlobalContext *ctx, int32_t n, ResourceHandle *res, const uint8_t **data, uint32_t *length);

// Converts a UTF-16 text to the base's 8-bit form (three bytes a unit at
// most, for UTF-8) in a MemPtrNew buffer and returns use(bytes); the buffer
// is released afterwards. A conversion failure is returned instead.
template <class Use>
int withByteText(const GlobalContext *ctx, const uint16_t *text, Use use) {
  const uint64_t bytes = 3 * uint64_t(StrWLen(text)) + 3;
  if (bytes > UINT32_MAX) return kTrvErrNoMemory;
  HeldBlock<uint8_t> buffer(static_cast<uint32_t>(bytes));
  if (!buffer) return kTrvErrNoMemory;
  const int rc = StrUnicode2ASCIIByLanguage(text, buffer.get(), langCode(ctx));
  if (rc != kTrvOk) return rc;
  return use(reinterpret_cast<const char *>(buffer.get()));
}

}  // namespace trv::sound

#endif
