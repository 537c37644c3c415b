// The packed "WLST" word list: zlib's inflateBack pulls the resources in
// turn through FuzzyIn and pushes each window of inflated bytes to FuzzyOut
// or FuzzyOutW, which assemble the front-coded words in place and offer them
// as candidates. The reader keeps a word that runs past the end of a chunk.
#define ZLIB_CONST
#include <zlib.h>

#include <cstddef>
#include <cstring>

#include "decoder/DictFormat.h"
#include "tarvik/decoder.h"
#include "tarvik/errors.h"
#include "tarvik/fuzzy.h"
#include "tarvik/support.h"

namespace trv::fuzzy {
namespace {

constexpr uint32_t kWindowBytes = 32768;  // window bits 15
constexpr uint32_t kZlibHeaderBytes = 2;
constexpr uint32_t kWordRoom = TRV_FUZZY_READER_UNITS;  // characters and terminator

// The reader's packed fields at their byte offsets (any alignment).
uint8_t *at(FuzzyReader *r, size_t offset) { return reinterpret_cast<uint8_t *>(r) + offset; }

template <class Unit>
Unit load(const uint8_t *p) {
  Unit u;
  std::memcpy(&u, p, sizeof u);
  return u;
}
template <class Unit>
void put(uint8_t *p, Unit u) {
  std::memcpy(p, &u, sizeof u);
}

// Steps through the current chunk of bytes or units; returns 1 for a word
// completed into the word buffer, 0 at the end of the chunk, -1 for a corrupt
// word. Every write is checked against the buffer's room.
template <class Unit>
int assemble(FuzzyReader *r) {
  constexpr bool kWide = sizeof(Unit) == 2;
  uint8_t *const word = at(r, kWide ? offsetof(FuzzyReader, wordW) : offsetof(FuzzyReader, word));
  const auto *const chunk = reinterpret_cast<const uint8_t *>(kWide ? static_cast<void *>(r->chunkW) : r->chunk);
  auto *pos = reinterpret_cast<const uint8_t *>(kWide ? static_cast<void *>(r->positionW) : r->position);
  if (!chunk || !pos) return 0;
  const uint8_t *const end = chunk + size_t(r->chunkLength) * sizeof(Unit);
  if (pos < chunk || pos > end) return -1;
  auto save = [&] {
    if constexpr (kWide) {
      r->positionW = reinterpret_cast<uint16_t *>(const_cast<uint8_t *>(pos));
    } else {
      r->position = const_cast<uint8_t *>(pos);
    }
  };
  if (pos == end) return 0;
  uint32_t n;
  if (r->resume) {
    r->resume = 0;
    n = r->wordLength;
    if (n >= kWordRoom) return -1;
  } else {
    const uint32_t prefix = load<Unit>(pos);
    pos += sizeof(Unit);
    // A word keeps at most the whole previous word (wordLength is its length
    // + 1, 0 before the first); more would take in its terminator.
    const uint32_t previous = r->wordLength ? r->wordLength - 1 : 0;
    if (prefix == 0 || prefix - 1 > previous || prefix > kWordRoom) {
      save();
      return -1;
    }
    n = prefix - 1;  // the characters kept from the previous word
  }
  for (;;) {
    if (pos == end) {
      r->wordLength = n;
      r->resume = 1;
      save();
      return 0;
    }
    const Unit c = load<Unit>(pos);
    pos += sizeof(Unit);
    if (n >= kWordRoom - 1 && c != 0) {  // no room left for the terminator
      save();
      return -1;
    }
    put<Unit>(word + n * sizeof(Unit), c);
    if (c == 0) {
      r->wordLength = n + 1;
      save();
      return 1;
    }
    ++n;
  }
}

// The byte word of a single-byte dictionary into wordW through the first
// unit of each "UNIC" 0 entry (bytes as they are without a full table).
void widen(FuzzyReader *r) {
  const ExtractorContext *d = r->dictionary;
  const uint8_t *table = d && d->codePages[0].block && d->codePages[0].length >= 1024 ? d->codePages[0].data : nullptr;
  uint8_t *wide = at(r, offsetof(FuzzyReader, wordW));
  const uint32_t length = r->wordLength;  // a value: the field is packed
  const uint32_t n = length <= kWordRoom ? length : kWordRoom;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t b = r->word[i];
    const uint16_t u = table ? uint16_t(table[4 * b] | table[4 * b + 1] << 8) : b;
    put<uint16_t>(wide + 2 * i, b ? u : uint16_t(0));
  }
}

// The state inflateBack's callbacks share.
struct Walk {
  FuzzyInput input{};
  FuzzyReader reader{};
  uint32_t skip = kZlibHeaderBytes;
  int inCode = kTrvOk;
  int outCode = kTrvOk;
  bool wide = false;
  bool started = false;  // some input was handed to the inflater
};

unsigned pullInput(void *desc, const unsigned char **buf) {
  Walk &w = *static_cast<Walk *>(desc);
  for (;;) {
    const uint8_t *data = nullptr;
    uint32_t length = 0;
    w.inCode = FuzzyIn(&w.input, &data, &length);
    if (w.inCode != kTrvOk || length == 0 || !data) return 0;  // the end of the input
    w.started = true;
    const uint32_t s = w.skip < length ? w.skip : length;
    w.skip -= s;
    if (length > s) {
      *buf = data + s;
      return length - s;
    }
  }
}

int pushOutput(void *desc, unsigned char *buf, unsigned len) {
  Walk &w = *static_cast<Walk *>(desc);
  w.outCode = w.wide ? FuzzyOutW(&w.reader, buf, len) : FuzzyOut(&w.reader, buf, len);
  return w.outCode != kTrvOk;
}

int inflaterCode(int z) {
  switch (z) {
    case Z_DATA_ERROR:
      return kTrvErrInflateData;
    case Z_MEM_ERROR:
      return kTrvErrInflateMemory;
    case Z_VERSION_ERROR:
      return kTrvErrInflateVersion;
    default:
      return kTrvErrInflateState;
  }
}

}  // namespace
}  // namespace trv::fuzzy

using namespace trv::fuzzy;

TRV_API int FuzzySearchGetNextWord(FuzzyReader *reader) { return reader ? assemble<uint8_t>(reader) : -1; }

TRV_API int FuzzySearchGetNextWordW(FuzzyReader *reader) {
  if (!reader || !reader->dictionary) return -1;
  if (reader->dictionary->isUnicode) return assemble<uint16_t>(reader);
  const int rc = assemble<uint8_t>(reader);
  if (rc == 1) widen(reader);
  return rc;
}

TRV_API int FuzzyOut(FuzzyReader *reader, uint8_t *data, uint32_t length) {
  if (!reader || !reader->dictionary || (!data && length)) return kTrvErrNullArg;
  reader->chunk = data;
  reader->position = data;
  reader->chunkLength = length;
  for (;;) {
    const int got = FuzzySearchGetNextWord(reader);
    if (got < 0) return kTrvErrInflateData;
    if (got == 0) return kTrvOk;
    FuzzySearchCandidate(reader->context, reader->word, int32_t(reader->wordLength),
                         int32_t(reader->dictionary->dictId));
  }
}

TRV_API int FuzzyOutW(FuzzyReader *reader, uint8_t *data, uint32_t length) {
  if (!reader || !reader->dictionary || (!data && length)) return kTrvErrNullArg;
  if (reader->dictionary->isUnicode) {
    if (length & 1) return kTrvErrOddChunk;
    reader->chunkW = reinterpret_cast<uint16_t *>(data);
    reader->positionW = reinterpret_cast<uint16_t *>(data);
    reader->chunkLength = length / 2;
  } else {
    reader->chunk = data;
    reader->position = data;
    reader->chunkLength = length;
  }
  const uint8_t *wide = at(reader, offsetof(FuzzyReader, wordW));
  for (;;) {
    const int got = FuzzySearchGetNextWordW(reader);
    if (got < 0) return kTrvErrInflateData;
    if (got == 0) return kTrvOk;
    // Candidates of more than 63 units are never scored; an aligned copy of
    // the rest goes to the scorer.
    uint16_t word[TRV_FUZZY_WORD_UNITS];
    const uint32_t n = reader->wordLength;
    std::memcpy(word, wide, 2 * size_t(n < TRV_FUZZY_WORD_UNITS ? n : TRV_FUZZY_WORD_UNITS));
    FuzzySearchCandidateW(reader->context, word, int32_t(n), word, int32_t(n), int32_t(reader->dictionary->dictId));
  }
}

TRV_API int FuzzyIn(FuzzyInput *input, const uint8_t **data, uint32_t *length) {
  if (!input || !data || !length) return kTrvErrNullArg;
  *data = nullptr;
  *length = 0;
  if (input->resource.block) trvCloseResource(&input->resource);
  MemSet(&input->resource, sizeof input->resource, 0);
  if (!input->dictionary) return kTrvErrNullArg;
  const int rc = trvGetResource(&input->resource, &input->dictionary->database, trv::dict::kWlst,
                                int(input->nextResource & 0xFFFF));
  if (rc != kTrvOk) return rc;
  input->nextResource = input->nextResource + 1;
  *data = input->resource.data;
  *length = input->resource.length;
  return kTrvOk;
}

TRV_API int FuzzySearchByZLIBWordlist(ExtractorContext *dictionary, FuzzySearchContext *ctx) {
  if (!dictionary) return kTrvErrNullContext;
  if (!ctx) return kTrvErrNullArg;
  Walk w;
  w.input.dictionary = dictionary;
  w.reader.context = ctx;
  w.reader.dictionary = dictionary;
  w.wide = ctx->isWide != 0;
  auto *window = static_cast<unsigned char *>(MemPtrNew(kWindowBytes));
  if (!window) return kTrvErrNoMemory;
  z_stream strm;
  std::memset(&strm, 0, sizeof strm);
  int z = inflateBackInit(&strm, 15, window);
  if (z != Z_OK) {
    MemPtrFree(window);
    return inflaterCode(z);
  }
  z = inflateBack(&strm, pullInput, &w, pushOutput, &w);
  // Z_BUF_ERROR with no input pointer left: FuzzyIn had no more input, and
  // zlib has delivered the output still pending. Before any input that is a
  // dictionary without a list; after some, the resources ended inside the
  // stream: the list is cut short, damage rather than a shorter list.
  const bool inputEnded = z == Z_BUF_ERROR && strm.next_in == Z_NULL;
  inflateBackEnd(&strm);
  MemPtrFree(window);
  if (w.input.resource.block) trvCloseResource(&w.input.resource);
  if (w.outCode != kTrvOk) return w.outCode == kTrvErrInflateData ? kTrvErrInflateData : kTrvErrInflateOutput;
  if (z == Z_STREAM_END) return kTrvOk;
  if (inputEnded) {
    if (w.inCode != kTrvOk && w.inCode != kTrvErrNoResource) return w.inCode;
    return w.started ? kTrvErrInflateData : kTrvOk;
  }
  return inflaterCode(z);
}
