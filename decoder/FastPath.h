// The decoder's fast paths, beside the plain paths they stand in for.
//
// A context opened by ExtractorInit carries a FastState: the database file
// mapped read-only with its directory indexed (support/mapped_db.h), from
// which stream pages are lent instead of read and copied on every jump, and
// the dense sample points of the word list and the secondary index when the
// file has them ("Qsub", "Isub": decoder/DictFormat.h), so that a search
// decodes a few words after the nearest point instead of up to a whole
// quick-access interval. The state hangs in front of the "QIDX" block (the
// packed context has no field for it), so it moves with the context when
// ExtractorSwitchDictionaries exchanges two.
//
// Each fast path takes the call only when its preconditions hold, and then
// gives what the plain path gives: the same word, counters, stream
// positions, delivered translations, recorded errors and codes. Otherwise it
// returns kDeclined having changed nothing, and the plain path runs. The
// dense points are the compiler's promise about the file (every point's key
// sorts after the word before it, words in order); on a file that breaks it
// (damaged, or made by hand) the fast paths stay within their blocks and
// end, but may answer another word than the plain paths.
#ifndef TARVIK_DECODER_FAST_PATH_H
#define TARVIK_DECODER_FAST_PATH_H

#include "decoder/DecoderInternal.h"
#include "support/mapped_db.h"

namespace trv::decoder {

// The result of a fast path that does not apply: nothing was changed.
constexpr int kDeclined = -0x7F7F;

// The dense points of one list, lent out of the mapping and checked whole
// where that costs nothing per point: the header, the starts, the length
// of every page.
struct DenseList {
  const uint8_t *header = nullptr;  // null: the list has none
  const uint8_t **pages = nullptr;  // entries of page k at pages[k] (resource k + 1)
  uint32_t entries = 0, perPage = 1, size = 0, flags = 0, quick = 0;

  bool present() const { return header != nullptr; }
  // The first entry after quick-access entry j - 1, j from 0 to quick.
  uint32_t start(uint32_t j) const { return be32(header + dense::kStarts + 4 * j); }
  const uint8_t *entry(uint32_t i) const { return pages[i / perPage] + (i % perPage) * size; }
  uint32_t number(uint32_t i) const { return be32(entry(i) + dense::kNumber); }
  uint32_t first(uint32_t i) const { return be32(entry(i) + 4); }
  uint32_t second(uint32_t i) const { return be32(entry(i) + 8); }
  // The key, terminated.
  void key(uint32_t i, uint8_t out[dense::kKeyBytes + 1]) const {
    std::memcpy(out, entry(i) + dense::keyOffset(size), dense::kKeyBytes);
    out[dense::kKeyBytes] = 0;
  }
};

struct FastState {
  bool enabled = true;
  uint32_t taken = 0;  // searches a fast path answered (for the tests)
  // The merge's sort table this dictionary was found to order its words by
  // (kept by the merger, decoder/FastPath.h orderedBy).
  const void *orderedBy = nullptr;
  // The compare table in the direct lookup mode, made on first use; null
  // when none could be made within its allowance.
  void *directTable = nullptr;
  bool directTried = false;
  MappedDatabase db;
  DenseList main, secondary;
  ~FastState();
};

// The state of ctx when its fast paths are on, else null.
FastState *fastState(const ExtractorContext *ctx);

// ---- Open and close (trv_Decoder_fast.cpp) -----------------------------------

// Maps the database of ctx and loads "QIDX" 0 into ctx->quickIndex as the
// container would, in a block that carries the new state. kDeclined when no
// state can be made: the caller then loads "QIDX" plainly.
int openFastState(ExtractorContext *ctx);
// Loads a resource at open as trvGetResource does (a heap block of its own),
// through the mapping when ctx has one.
int loadResource(ExtractorContext *ctx, ResourceHandle *h, uint32_t type, int number);
// Takes up "Qsub" and "Isub" once the quick-access tables are loaded; a list
// whose header or pages do not fit is left out.
void attachDenseLists(ExtractorContext *ctx);
// Detaches the state of ctx (null when it has none); free it with
// releaseFastState once every page it lent is released.
FastState *detachFastState(ExtractorContext *ctx);
void releaseFastState(FastState *state);

// ---- Pages ---------------------------------------------------------------------

// Page `page` of a stream into `into` as trvGetResource would load it, lent
// out of the mapping. kDeclined: load it with the container.
int lendPage(ExtractorContext *ctx, uint32_t type, uint32_t page, ResourceHandle *into);
// The length a load of the page would give without loading it: 0 with
// length set, kTrvErrNoResource, or kDeclined.
int pageLength(const ExtractorContext *ctx, uint32_t type, uint32_t page, uint32_t &length);

// The wide compare table the searches of ctx collate with: while its fast
// paths are on, a copy of compareTable in the direct lookup mode (one
// lookup a unit instead of a binary search; every mass the same, so every
// comparison gives the same result), made on first use when it costs at
// most kDirectAllowance or 1% of the file; else compareTable itself.
const void *searchTable(const ExtractorContext *ctx);
constexpr uint32_t kDirectAllowance = 64 * 1024;

// ---- Searches (trv_Decoder_fastsearch.cpp) -------------------------------------

// Word a by number, from the quick-access jump on (wordByIndex's steps after
// its current-word shortcuts): the jump to the nearest dense point, then the
// same walk.
int fastWordByIndex(ExtractorContext *ctx, int32_t a, int32_t type, bool wide);
// The first word not before the text (exactly one of text, textW), from
// quick-access entry k (-1: the list's start) as the plain search would walk
// it, article as jumpMain takes it.
int fastSearchText(ExtractorContext *ctx, int32_t k, bool article, const uint8_t *text, const uint16_t *textW);
// Secondary item a by number: entry is the "Iqat" entry the plain search
// chose (-1 none), walkOn whether it would step on from the current item.
int fastSecondaryByIndex(ExtractorContext *ctx, int32_t a, int32_t entry, bool walkOn);
// The first secondary item not before text, from "Iqat" entry `entry`.
int fastSecondaryByText(ExtractorContext *ctx, const uint16_t *text, int32_t entry);

// For the merger: ctx stands just after entry i of its active list (the
// secondary index when `secondary`; i = -1 before the first). Jumps to
// just before the last dense point after entry i + 1 whose key is not after
// the text (exactly one of text, textW) under `table`, so that walking on
// from there reaches the first entry not before the text that walking on
// from i reaches, when the list is ordered by that table. Leaves ctx as it
// is when no point lies nearer. Returns 0, a jump's failure, or kDeclined.
int skipTowardText(ExtractorContext *ctx, bool secondary, const void *table, const uint8_t *text,
                   const uint16_t *textW);
// Whether the merger found ctx ordered by `table` (see FastState), and
// setting it.
bool orderedBy(const ExtractorContext *ctx, const void *table);
void setOrderedBy(ExtractorContext *ctx, const void *table);

// ---- Tests ------------------------------------------------------------------------

// Turns the fast paths of ctx off (plain paths only) or on again. No effect
// on a context without a state.
void setFastPaths(ExtractorContext *ctx, bool on);
// The searches its fast paths answered since open; -1 without a state.
int64_t fastSearchesTaken(const ExtractorContext *ctx);
// Whether ctx took up the dense points of its word list (or secondary index).
bool hasDensePoints(const ExtractorContext *ctx, bool secondary);

}  // namespace trv::decoder

#endif
