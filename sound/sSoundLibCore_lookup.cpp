// Looking words up: search-text normalisation, lookup of 8-bit and UTF-16
// texts, the syllable split of Chinese bases and the text of a word number.
#include <cstring>

#include "sound/SoundInternal.h"

namespace trv::sound {
namespace {

// Rewrites text in place into the form testWord compares with the stored words. Outside Chinese
// bases a byte is replaced by the second byte of its three-byte table entry, '(' ends the text,
// and digits and ?!,.;: become spaces; in Chinese bases just A to Z change and digits stay. With a
// table that maps these characters to themselves, " cat, (x)" becomes "cat".
void preprocess(const GlobalContext *ctx, uint8_t *text, const uint8_t *table) {
  uint8_t *p = text;
  if (!ctx->isChinese) {
    const uint8_t *lower = charTableOr(table) + 1;
    for (; *p; ++p) {
      uint8_t c = lower[3 * *p];
      if (c == '(') break;
      // strchr also matches the terminator, so without the zero test a byte mapped to 0 would turn
      // into a space.
      if ((c >= '0' && c <= '9') || (c != 0 && std::strchr("?!,.;:", c) != nullptr)) c = ' ';
      *p = c;
    }
    *p = 0;
  } else {
    for (; *p; ++p)
      if (*p >= 'A' && *p <= 'Z') *p = uint8_t(*p + 32);
  }
  // Here p is at the terminator.
  while (p > text && p[-1] == ' ') --p;
  *p = 0;
  uint8_t *first = text;
  while (*first == ' ') ++first;
  if (first != text) MemMove(text, first, uint32_t(p - first) + 1);
}

// The syllable split, depth first and shortest syllable first. Both the
// lookups and the failures are remembered per text position, so a text that
// almost splits costs a few hundred lookups rather than an exponential walk;
// the split found is the one the plain walk finds.
class SyllableSplit {
 public:
  static constexpr uint32_t kLongest = 5;
  static constexpr uint32_t kMaxText = kLongest * TRV_SOUND_CHINESE_RESULTS;

  SyllableSplit(GlobalContext *ctx, const uint16_t *text, uint32_t length) : ctx_(ctx), text_(text), len_(length) {
    for (auto &row : found_)
      for (int32_t &n : row) n = kUnknown;
    MemSet(failedFrom_, sizeof failedFrom_, 0xFF);
  }

  // Tries the syllables at pos, then recurses on the rest. In "nihao", "n" is skipped as all
  // consonants, "ni" is looked up, and "ha" is tried before "hao"; if "ha" is a word but "o" does
  // not split, its slot is cleared and "hao" gets its turn.
  bool split(uint32_t pos, int depth, int32_t *results) {
    // Tested before the end of the text, so a split from depth 0 fills at most
    // TRV_SOUND_CHINESE_RESULTS - 1 slots and a -1 the caller put in the last slot survives as end
    // mark.
    if (depth >= TRV_SOUND_CHINESE_RESULTS) return false;
    if (pos == len_) return true;
    if (depth >= failedFrom_[pos]) return false;  // failed before with more room
    for (uint32_t l = 1; l <= kLongest && pos + l <= len_; ++l) {
      if (allConsonants(text_ + pos, l)) continue;
      results[0] = lookup(pos, l);
      if (results[0] != -1 && split(pos + l, depth + 1, results + 1)) return true;
      results[0] = -1;
    }
    // A call gets here only with a smaller depth than the stored one, so the value can only fall;
    // the initial 0xFF means no failure yet.
    failedFrom_[pos] = uint8_t(depth);
    return false;
  }

 private:
  static constexpr int32_t kUnknown = INT32_MIN;

  static bool allConsonants(const uint16_t *s, uint32_t l) {
    for (uint32_t i = 0; i < l; ++i)
      if (s[i] > 0x7F || s[i] == 0 || std::strchr("bcdfghklmnpqrstvwxz", int(s[i])) == nullptr) return false;
    return true;
  }

  // Needs l from 1 to kLongest. An unknown syllable and a failed test are both cached as -1;
  // kUnknown marks the pairs not tried yet.
  int32_t lookup(uint32_t pos, uint32_t l) {
    int32_t &n = found_[pos][l - 1];
    if (n == kUnknown) {
      uint16_t syllable[kLongest + 1] = {};
      MemMove(syllable, text_ + pos, l * 2);
      int32_t number = -1;
      const int rc = withByteText(ctx_, syllable, [&](const char *b) { return testWord(ctx_, b, &number); });
      n = rc == kTrvOk ? number : -1;
    }
    return n;
  }

  GlobalContext *ctx_;
  const uint16_t *text_;
  uint32_t len_;
  int32_t found_[kMaxText][kLongest];
  uint8_t failedFrom_[kMaxText + 1];
};

}  // namespace

// Scans forward from the nearest block and moves the context's word position as it goes. A word
// that is not there is no error: the result is kTrvOk with *number at -1.
int testWord(GlobalContext *ctx, const char *text, int32_t *number) {
  *number = -1;
  HeldBlock<uint8_t> copy(StrLen(text) + 1);
  if (!copy) return kTrvErrNoMemory;
  StrCopy(reinterpret_cast<char *>(copy.get()), text);
  preprocess(ctx, copy.get(), nullptr);
  if (copy.get()[0] == 0 || ctx->wordCount <= 0) return kTrvOk;
  int rc = goToNearText(ctx, reinterpret_cast<const char *>(copy.get()));
  if (rc != kTrvOk) return rc;
  for (;;) {
    if ((rc = nextWord(ctx, nullptr)) != kTrvOk) return rc;
    if (ctx->wordNumber >= ctx->wordCount) return kTrvOk;
    const int order = StrCmp(ctx->currentWord, copy.get());
    // The words ascend in StrCmp order, so the first greater one proves the text absent.
    if (order > 0) return kTrvOk;
    if (order == 0) {
      *number = ctx->wordNumber;
      return kTrvOk;
    }
  }
}

}  // namespace trv::sound

using namespace trv::sound;

extern "C" {

TRV_API void sSoundStringPreprocess(GlobalContext *ctx, char *text, const uint8_t *table) {
  if (ctx != nullptr && text != nullptr) preprocess(ctx, reinterpret_cast<uint8_t *>(text), table);
}

TRV_API int sSoundTestWord(GlobalContext *ctx, const char *text, int32_t *number) {
  if (number == nullptr) return kTrvErrNullArg;
  *number = -1;
  if (text == nullptr) return kTrvErrNullArg;
  if (text[0] == 0) return kTrvOk;
  if (ctx == nullptr) return kTrvErrSoundNullContext;
  if (!isOpen(ctx)) return kTrvErrSoundNotOpen;
  return testWord(ctx, text, number);
}

TRV_API int sSoundGetIndexByTextW(GlobalContext *ctx, const uint16_t *text, int32_t *number) {
  if (!isOpen(ctx)) return kTrvErrSoundNotOpen;
  if (text == nullptr || number == nullptr) return kTrvErrNullArg;
  *number = -1;
  return withByteText(ctx, text, [&](const char *bytes) { return testWord(ctx, bytes, number); });
}

// In a Chinese base a text that splits yields wordCount, not the number of a word.
TRV_API int sSoundTestWordW(GlobalContext *ctx, const uint16_t *text, int32_t *number) {
  return sSoundPlayByTextW(ctx, text, number, 0);
}

// Returns 1 or 0, not an error code. Results are written from results[0] whatever the depth, and
// no end mark is added, so the caller fills the array with -1 first.
TRV_API int sSoundSearchChinese(GlobalContext *ctx, const uint16_t *text, int32_t *results, int depth) {
  if (!isOpen(ctx) || text == nullptr || results == nullptr) return 0;
  if (depth < 0 || depth >= TRV_SOUND_CHINESE_RESULTS) return 0;
  const uint32_t length = StrWLen(text);
  if (length == 0) return 1;
  // Fewer than 32 - depth syllables of at most five units each.
  if (length > SyllableSplit::kLongest * uint32_t(TRV_SOUND_CHINESE_RESULTS - depth)) return 0;
  SyllableSplit s(ctx, text, length);
  return s.split(0, depth, results) ? 1 : 0;
}

TRV_API int sSoundGetWordByIndexW(GlobalContext *ctx, int32_t number, uint16_t *out) {
  if (out == nullptr) return kTrvErrNullArg;
  out[0] = 0;
  if (!isOpen(ctx)) return kTrvErrSoundNotOpen;
  int rc = goToNearIndex(ctx, number);
  if (rc != kTrvOk) return rc;
  // The seek stops one word before the block, so at least one step is needed: for word 42 in a
  // block starting at 40, wordNumber goes from 39 to 42 in three steps.
  do {
    if ((rc = nextWord(ctx, nullptr)) != kTrvOk) return rc;
  } while (ctx->wordNumber < number);
  // Counts in the index that disagree with the stream.
  if (ctx->wordNumber != number) return kTrvErrSoundBadStream;
  rc = StrASCII2UnicodeByLanguage(ctx->currentWord, out, langCode(ctx));
  if (rc != kTrvOk) out[0] = 0;
  return rc;
}

}  // extern "C"
