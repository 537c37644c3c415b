/*
 * Wraps the engine's C interface: turns its codes into messages and statuses, and reads one open
 * dictionary's word lists, articles, information texts and header strings. open() must succeed
 * before the reading methods are used. They share one decoder context with a current position, so
 * one call changes where the next starts, and reading in ascending order is cheapest. Decoded text
 * reaches the callback collect(), which gathers it for the calling method to take.
 */
#include "tools/query/Engine.h"

#include <cstdio>
#include <cstring>

#include "tarvik/errors.h"
#include "tarvik/locale.h"
#include "tools/query/Text.h"

namespace tarvik::query {

// Related codes share a sentence and an unlisted one gets a general sentence; the number is
// appended so the exact code is not lost.
std::string describeCode(int code) {
  const char *what = nullptr;
  switch (code) {
    case kTrvErrNoMemory:
      what = "out of memory";
      break;
    case kTrvErrNullArg:
    case kTrvErrNullArgument:
      what = "a required argument is missing";
      break;
    case kTrvErrCannotOpen:
      what = "the file cannot be opened";
      break;
    case kTrvErrNoResource:
      what = "a resource the dictionary needs is missing (not a dictionary, or damaged)";
      break;
    case kTrvErrIdMismatch:
      what = "the file's identifier differs from its name (not this dictionary)";
      break;
    case kTrvErrDictVersion:
      what = "the format version is not 610 to 618 (not a dictionary?)";
      break;
    case kTrvErrNoPair:
      what = "the pair dictionary is not open";
      break;
    case kTrvErrBadJump:
      what = "the quick-access index points past its page (damaged dictionary)";
      break;
    case kTrvErrDictShortResource:
      what = "a resource is shorter than its layout (damaged dictionary)";
      break;
    case kTrvErrDictBadHeader:
      what = "the header is damaged";
      break;
    case kTrvErrDictBadTree:
      what = "a decoding tree is damaged";
      break;
    case kTrvErrDictBadFastTable:
      what = "a fast decoding table is damaged";
      break;
    case kTrvErrDictBadQuickIndex:
      what = "the quick-access index is damaged";
      break;
    case kTrvErrDictBadCompareData:
      what = "the compare data is damaged";
      break;
    case kTrvErrDictTextOverflow:
      what = "a decoded text does not fit its buffer (damaged dictionary)";
      break;
    case kTrvErrDictBadTreeNumber:
      what = "a translation names a tree the dictionary lacks (damaged)";
      break;
    case kTrvErrDictBadPrefix:
      what = "a word shares more than the previous word holds (damaged dictionary)";
      break;
    case kTrvErrDictBadAddress:
      what = "a stream points past its page (damaged dictionary)";
      break;
    case kTrvErrNestingDepth:
      what = "translations nest too deep (damaged dictionary)";
      break;
    case kTrvErrIndexRange:
      what = "a number lies outside the list (damaged dictionary?)";
      break;
    case kTrvErrNoSecondaryIndex:
      what = "the dictionary has no secondary index";
      break;
    case kTrvErrInflateData:
    case kTrvErrInflateOutput:
    case kTrvErrInflateState:
      what = "the packed word list is damaged";
      break;
    case kTrvErrLanguageMismatch:
      what = "its languages differ from the other dictionaries'";
      break;
    case kTrvErrNoPairMatch:
      what = "no dictionary has exactly the language pair of the merge";
      break;
    case kTrvErrUnicodeDict:
      what = "a Unicode dictionary cannot join a single-byte merge";
      break;
    case kTrvErrMergeNotReady:
      what = "the merge is not ready";
      break;
    default:
      what = "the engine failed";
      break;
  }
  // "0x", at most eight digits and the terminator take 11 bytes. A negative code prints as its bit
  // pattern.
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", unsigned(code));
  return std::string(what) + " (code " + buf + ")";
}

// engineStatus() builds its fault on this, so a new damage code must be listed here as well as
// described above.
bool isDamage(int code) {
  switch (code) {
    case kTrvErrNoResource:
    case kTrvErrIdMismatch:
    case kTrvErrDictVersion:
    case kTrvErrBadJump:
    case kTrvErrDictShortResource:
    case kTrvErrDictBadHeader:
    case kTrvErrDictBadTree:
    case kTrvErrDictBadFastTable:
    case kTrvErrDictBadQuickIndex:
    case kTrvErrDictBadCompareData:
    case kTrvErrDictTextOverflow:
    case kTrvErrDictBadTreeNumber:
    case kTrvErrDictBadPrefix:
    case kTrvErrDictBadAddress:
    case kTrvErrNestingDepth:
    case kTrvErrIndexRange:
    case kTrvErrInflateData:  // the packed word list, corrupt or cut short
    case kTrvErrInflateOutput:
    case kTrvErrInflateState:
      return true;
    default:
      return false;
  }
}

Status engineStatus(const std::string &what, int code) {
  const Fault f = isDamage(code)              ? Fault::kDamaged
                  : code == kTrvErrCannotOpen ? Fault::kCannotOpen
                                              : Fault::kUnavailable;
  return {f, code, what + ": " + describeCode(code)};
}

// ---- OpenDictionary ----------------------------------------------------------------

OpenDictionary::~OpenDictionary() { ExtractorClose(&ctx_); }

// info, its folder string and masses are kept by pointer and must outlive this object. Open an
// object once: the memset forgets an earlier context without closing it.
int OpenDictionary::open(const DictionaryInfo &info, const uint16_t *masses) {
  info_ = &info;
  std::memset(static_cast<void *>(&ctx_), 0, sizeof ctx_);
  // The folder string outlives the context: it is the catalogue's.
  if (const int code = ExtractorInit(&ctx_, info.identifier, collect, this, info.folder.c_str())) return code;
  // Reads the compare table in place, without a copy, so it depends on the context staying open.
  folder_ = Folder(ctx_.compareTable, masses);
  // The main dictionary opened, so a failing pair leaves a message and open() still returns 0.
  if (ctx_.pairDictId != 0)
    if (const int pair = ExtractorInitTranslations(&ctx_))
      pairProblem_ = "the pair dictionary " + info.folder + codeLetters(ctx_.pairDictId) +
                     ".prc cannot be opened: " + describeCode(pair);
  return 0;
}

// Called by the engine during decoding. A start code begins a record with its word; a code from 0
// up is the style of a piece for the latest record, or for a wordless one if none has begun. Other
// negative codes are dropped.
int OpenDictionary::collect(ExtractorContext *ctx, const void *text, int32_t code) {
  auto &gathered = static_cast<OpenDictionary *>(ctx->callbackData)->gathered_;
  const auto *units = static_cast<const uint16_t *>(text);
  if (code == TRV_TRANSLATION_START) {
    gathered.push_back({unitsOf(units), {}});
  } else if (code >= 0) {
    if (gathered.empty()) gathered.emplace_back();
    gathered.back().pieces.push_back({code, toUtf8(units)});
  }
  return 0;
}

int OpenDictionary::lowerBound(const std::u16string &text, int32_t &at) {
  at = 0;
  if (wordCount() <= 0) return 0;
  const uint16_t *w = nullptr;
  if (const int code = ExtractorGetWordByTextW(&ctx_, raw(text), TRV_DECODE_WORD_ONLY, &w)) return code;
  // In a list of five, a text after the last word leaves wordIndex at 4; the comparison below
  // finds word 4 before the text and moves at to 5, the list's size.
  at = ctx_.wordIndex;
  // The last word stands for "every word is before the text" too.
  if (at == wordCount() - 1 && int16_t(StrWCMP(w, raw(text), ctx_.compareTable)) < 0) at = wordCount();
  return 0;
}

// Takes the cheapest way to word i: the one already decoded, as after lowerBound(), then a step
// forward, then a jump by index.
int OpenDictionary::word(int32_t i, std::u16string &out) {
  const uint16_t *w = nullptr;
  int code = 0;
  if (i == ctx_.wordIndex && ctx_.wordW != nullptr) {
    w = ctx_.wordW;
  } else if (i == ctx_.wordIndex + 1) {
    code = ExtractorDecodeNextWordW(&ctx_, TRV_DECODE_WORD_ONLY, &w);
  } else {
    code = ExtractorGetWordByIndexW(&ctx_, i, TRV_DECODE_WORD_ONLY, &w);
  }
  if (code != 0) return code;
  assignUnits(out, w);
  return 0;
}

// headword and pieces are written once decoding has succeeded; on failure they keep their old
// contents.
int OpenDictionary::article(int32_t i, std::u16string &headword, std::vector<Piece> &pieces) {
  if (i < 0 || i >= wordCount()) return kTrvErrIndexRange;
  const uint16_t *w = nullptr;
  // Only its own translation is decoded: stand just before the word with
  // the translation stream in step (records before it skipped whole).
  if (i != ctx_.wordIndex + 1 || ctx_.articleIndex != ctx_.wordIndex) {
    // For i = 8 this moves to word 7, and the decode below yields 8. Word 0 has no predecessor,
    // hence the reset.
    if (i == 0) {
      ExtractorPositionReset(&ctx_);
    } else if (const int code = ExtractorGetWordByIndexW(&ctx_, i - 1, TRV_DECODE_SKIP, &w)) {
      return code;
    }
  }
  gathered_.clear();
  const int code = ExtractorDecodeNextWordW(&ctx_, TRV_DECODE_TRANSLATION, &w);
  if (code != 0) {
    gathered_.clear();
    return code;
  }
  headword = unitsOf(w);
  // If several translations began during the decode, the last one's pieces are taken; if none did,
  // the article is empty.
  pieces = gathered_.empty() ? std::vector<Piece>{} : std::move(gathered_.back().pieces);
  gathered_.clear();
  return 0;
}

// Works like lowerBound(), but on the secondary index. Without other forms the answer is 0, which
// is also otherFormCount().
int OpenDictionary::otherFormLowerBound(const std::u16string &text, int32_t &at) {
  at = 0;
  if (!hasOtherForms()) return 0;
  if (const int code = ExtractorGetSIByText(&ctx_, raw(text))) return code;
  const uint16_t *item = nullptr;
  if (const int code = ExtractorGetCurrentSI(&ctx_, &at, &item, nullptr)) return code;
  if (at == otherFormCount() - 1 && int16_t(StrWCMP(item, raw(text), ctx_.compareTable)) < 0) at = otherFormCount();
  return 0;
}

// However it is reached, item i is the engine's current one afterwards; otherFormTargets() relies
// on this.
int OpenDictionary::otherForm(int32_t i, std::u16string &out) {
  int code = 0;
  if (i == ctx_.secondaryIndex + 1)
    code = ExtractorGetNextSI(&ctx_);
  else if (i != ctx_.secondaryIndex)
    code = ExtractorGetSIByIndex(&ctx_, i);
  if (code != 0) return code;
  const uint16_t *item = nullptr;
  if ((code = ExtractorGetCurrentSI(&ctx_, nullptr, &item, nullptr)) != 0) return code;
  assignUnits(out, item);
  return 0;
}

// otherForm() is called for its move to item i, not for the text. After a failure words may hold
// the targets read so far.
int OpenDictionary::otherFormTargets(int32_t i, std::vector<int32_t> &words) {
  words.clear();
  std::u16string ignored;
  if (const int code = otherForm(i, ignored)) return code;
  int32_t count = 0;
  if (const int code = ExtractorGetCurrentSI(&ctx_, nullptr, nullptr, &count)) return code;
  for (int32_t k = 0; k < count; ++k) {
    int32_t w = -1;
    if (const int code = ExtractorGetCurrentSIValue(&ctx_, k, &w)) return code;
    // Targets come from the file: in a list of 500 words, 500 is already out of range.
    if (w < 0 || w >= wordCount()) return kTrvErrIndexRange;
    words.push_back(w);
  }
  return 0;
}

int OpenDictionary::infoText(int32_t n, InfoText &out) {
  out = {};
  if (const int code = ExtractorGetInfoNameW(&ctx_, n)) return code;
  out.name = toUtf8(ctx_.wordW);
  gathered_.clear();
  const int code = ExtractorGetInfoTextW(&ctx_, n);
  // A long text comes in parts of at most 4091 bytes: one piece again.
  for (Gathered &g : gathered_)
    for (Piece &p : g.pieces) {
      // Neighbours of one style are joined, across records too: "ab" and "cd" in style 1, then
      // "ef" in style 2, give "abcd" and "ef".
      if (!out.pieces.empty() && out.pieces.back().style == p.style)
        out.pieces.back().text += p.text;
      else
        out.pieces.push_back(std::move(p));
    }
  gathered_.clear();
  // Returned after the joining, so out keeps the parts that arrived before a failure.
  return code;
}

std::string OpenDictionary::headerString(uint32_t kind) {
  uint8_t buf[TRV_DICT_STRING_BYTES] = {};
  if (ExtractorGetDictString(&ctx_, kind, buf) != 0) return "";
  // Header strings are bytes of the dictionary's text: read through it.
  uint16_t units[TRV_DICT_STRING_BYTES + 1] = {};
  // units has room for one unit per byte plus a terminator and starts zeroed. Its size is passed
  // in bytes, not units.
  ExtractorStr2UTF16(&ctx_, buf, units, sizeof units);
  return toUtf8(units);
}

}  // namespace tarvik::query
