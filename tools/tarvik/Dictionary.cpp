/*
 * Wraps the C decoder of one dictionary so that its codes become exceptions, its UTF-16 words
 * become UTF-8 and its streamed translations become Article values. The methods share one decoder
 * context with a current position, which searches and reads move, so results are copied out at
 * once. Translations arrive during a decoder call: collect finds the object through callbackData
 * and adds the pieces to gathered_, which the calling method clears before and after use. Failed
 * calls mostly pass through check, which adds the file name and what was being done and leaves the
 * choice of exception to throwDictCode.
 */
#include "tools/tarvik/Dictionary.h"

#include <cstring>

#include "tarvik/collation.h"
#include "tarvik/errors.h"
#include "tarvik/locale.h"
#include "tools/tarvik/Cli.h"

namespace tarvik {


// Codes without a text of their own here go to describeCode, which appends the code itself; that
// is why the default case returns at once instead of reaching the formatting at the end.
std::string describeDictCode(int code) {
  const char *what = nullptr;
  switch (code) {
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
    case kTrvErrPatternTooLong:
      what = "the pattern is 63 characters or longer";
      break;
    // The three inflate codes share one text, so only the number in brackets tells them apart.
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
      what = "the merge is not ready (this build's merger does not do it yet)";
      break;
    default:
      return describeCode(code);
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", unsigned(code));
  return std::string(what) + " (code " + buf + ")";
}

// Sorts codes for throwDictCode: true leads to the exit status kStatusDamaged, false to a plain
// Failure. The list is separate from the texts of describeDictCode, so a new damage code has to be
// added in both places. A missing pair dictionary or an overlong pattern is no damage and stays
// false.
bool isDictDamageCode(int code) {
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
    case kTrvErrInflateData:  // the packed word list, corrupt or cut short
    case kTrvErrInflateOutput: return true;
    default: return false;
  }
}

// Throws whatever the code is, 0 included, so callers test for success first.
void throwDictCode(const std::string &what, int code) {
  const std::string text = what + ": " + describeDictCode(code);
  if (isDictDamageCode(code)) throw StatusFailure(kStatusDamaged, text);
  throw Failure(text);
}

// Decodes by the lead byte: it gives the length n and the first bits, and each following byte adds
// six more. For C3 A9, 0xC3 & 0x1F is 3, and 3 << 6 | 0x29 is 0xE9, one unit. Empty text gives an
// empty result.
std::u16string toUnits(std::string_view s, std::string_view what) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const uint8_t b = uint8_t(s[i]);
    uint32_t c = 0;
    size_t n = 0;
    if (b < 0x80) {
      c = b, n = 1;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F, n = 2;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F, n = 3;
    } else {
      throw Failure(std::string(what) + " is not UTF-8 text of the Basic Multilingual Plane");
    }
    // Has to come before the loop below, which would otherwise read past the end of s when the
    // last character is cut short.
    if (i + n > s.size()) throw Failure(std::string(what) + " is not UTF-8 text");
    for (size_t k = 1; k < n; ++k) {
      const uint8_t t = uint8_t(s[i + k]);
      if ((t & 0xC0) != 0x80) throw Failure(std::string(what) + " is not UTF-8 text");
      c = c << 6 | (t & 0x3F);
    }
    // Refuses overlong forms, where a character is spelt with more bytes than it needs: C0 80
    // decodes to 0 with n == 2, and 0 is below 0x80.
    if ((n == 2 && c < 0x80) || (n == 3 && c < 0x800)) throw Failure(std::string(what) + " is not UTF-8 text");
    out.push_back(char16_t(c));
    i += n;
  }
  return out;
}

std::string codeLetters(uint32_t code) {
  std::string s;
  for (int k = 0; k < 4; ++k) {
    const char c = char(code >> (8 * k));
    s.push_back(c > ' ' && c < 127 ? c : '?');
  }
  return s;
}

// Parses the path, checks the directory and only then starts the decoder. A pair dictionary that
// fails to open does not stop the construction: the reason is kept in pairProblem_, and check
// throws it once a call really needs the pair.
Dictionary::Dictionary(std::string_view arg) : ctx_(std::make_unique<ExtractorContext>()) {
  try {
    path_ = parseBasePath(arg);
  } catch (const UsageError &) {
    // parseBasePath words its errors for a BASE argument; the user of this class typed DICT.
    throw UsageError("DICT must name a file FOLDER/ID.prc, ID being 1 to 4 bytes, not '" + std::string(arg) + "'");
  }
  // The container reads what lies past the end of a file as zeros: a
  // dictionary cut short shows only against its directory.
  checkDirectory(path_.file(), "dictionary");
  std::memset(static_cast<void *>(ctx_.get()), 0, sizeof(ExtractorContext));
  // The context keeps this as its callback data and collect casts it back, so the object must stay
  // at its address; the deleted copy operations see to that.
  const int code = ExtractorInit(ctx_.get(), path_.identifier, collect, this, path_.folder.c_str());
  if (code != 0) {
    // A throw from a constructor skips the destructor, so what ExtractorInit had opened must be
    // closed here.
    ExtractorClose(ctx_.get());
    throwDictCode(path_.file(), code);
  }
  if (ctx_->pairDictId != 0) {
    const int pair = ExtractorInitTranslations(ctx_.get());
    if (pair != 0)
      pairProblem_ = "the pair dictionary " + path_.folder + codeLetters(ctx_->pairDictId) +
                     ".prc cannot be opened: " + describeDictCode(pair);
  }
}

Dictionary::~Dictionary() { ExtractorClose(ctx_.get()); }

// Does nothing for code 0. Otherwise the message reads file, doing, reason, for example
// "FOLDER/ID.prc: word 12: ..." with the text of describeDictCode at the end.
void Dictionary::check(int code, std::string_view doing) {
  // A link into the pair needs its file: name that file, not the code.
  if (code == kTrvErrNoPair && !pairProblem_.empty()) throw Failure(pairProblem_);
  if (code != 0) throwDictCode(path_.file() + ": " + std::string(doing), code);
}

// Static because the decoder takes a plain function pointer. One decoder call can leave several
// Articles in gathered_; translation keeps the last of them, infoText joins them all.
int Dictionary::collect(ExtractorContext *ctx, const void *text, int32_t code) {
  gatherPiece(static_cast<Dictionary *>(ctx->callbackData)->gathered_, text, code);
  return 0;
}

// The last resort, path_.id, is never empty, because parseBasePath refuses an empty identifier.
std::string Dictionary::displayName() {
  for (const uint32_t kind : {TRV_DICT_STRING_FULL_NAME, TRV_DICT_STRING_SHORT_NAME}) {
    const std::string s = headerString(kind);
    if (!s.empty()) return s;
  }
  return path_.id;
}

std::string Dictionary::wordAt(int32_t i) {
  const uint16_t *word = nullptr;
  check(ExtractorGetWordByIndexW(ctx(), i, TRV_DECODE_WORD, &word), "word " + std::to_string(i));
  return toUtf8(word);
}

// Moves the decoder to the word its search finds and reads the number from wordIndex. With five
// words, a text after all of them stops at word 4; comparing that word with the text tells this
// case from a real hit and gives 5. An empty dictionary gives 0, which is its wordCount() too.
int32_t Dictionary::lowerBound(const std::u16string &text) {
  if (wordCount() <= 0) return 0;
  std::u16string z = text;
  const uint16_t *word = nullptr;
  check(ExtractorGetWordByTextW(ctx(), reinterpret_cast<const uint16_t *>(z.c_str()), TRV_DECODE_WORD_ONLY, &word),
        "search");
  // The last word stands for "every word is before the text" too.
  const int32_t at = ctx_->wordIndex;
  if (at == wordCount() - 1 && compare(reinterpret_cast<const char16_t *>(word), text) < 0) return wordCount();
  return at;
}

// The cast reads the result as a signed 16-bit number, so 0xFFFF counts as -1 and not as 65535;
// without it "before" would turn into "after".
int Dictionary::compare(const std::u16string &a, const std::u16string &b) {
  const int r = int16_t(StrWCMP(reinterpret_cast<const uint16_t *>(a.c_str()),
                                reinterpret_cast<const uint16_t *>(b.c_str()), ctx_->compareTable));
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// Works on a bare context, so no Dictionary object is needed. A return of 0 with words empty means
// nothing was found; after a nonzero code, words may hold only part of the numbers.
int secondaryWordNumbers(ExtractorContext *ctx, const std::u16string &text, std::vector<int32_t> &words) {
  words.clear();
  if (!ctx->hasSecondaryIndex || ctx->secondaryCount == 0 || text.empty()) return 0;
  if (const int code = ExtractorGetSIByText(ctx, reinterpret_cast<const uint16_t *>(text.c_str()))) return code;
  const uint16_t *item = nullptr;
  int32_t count = 0;
  if (const int code = ExtractorGetCurrentSI(ctx, nullptr, &item, &count)) return code;
  // The search stops at an item whether or not it matches, so equality is tested here, by the
  // compare table and not unit by unit.
  if (int16_t(StrWCMP(item, reinterpret_cast<const uint16_t *>(text.c_str()), ctx->compareTable)) != 0) return 0;
  for (int32_t k = 0; k < count; ++k) {
    int32_t w = -1;
    if (const int code = ExtractorGetCurrentSIValue(ctx, k, &w)) return code;
    words.push_back(w);
  }
  return 0;
}

std::vector<int32_t> Dictionary::secondaryWords(const std::u16string &text) {
  std::vector<int32_t> words;
  check(secondaryWordNumbers(ctx(), text, words), "secondary search");
  return words;
}

// The first clear drops pieces left by an earlier call that threw before its own clearing. When
// nothing is delivered, the result carries the word and no pieces.
Article Dictionary::translation(int32_t i) {
  gathered_.clear();
  const uint16_t *word = nullptr;
  check(ExtractorGetWordByIndexW(ctx(), i, TRV_DECODE_TRANSLATION, &word), "translation of word " + std::to_string(i));
  // A move back decodes from a quick-access point: the translation asked for
  // is the last one delivered.
  Article a = gathered_.empty() ? Article{} : std::move(gathered_.back());
  a.word = toUtf8(word);
  gathered_.clear();
  return a;
}

// This call hands back no pointer: the name is left in the context's wordW and is converted before
// another call can overwrite it.
std::string Dictionary::infoName(int32_t n) {
  check(ExtractorGetInfoNameW(ctx(), n), "information " + std::to_string(n));
  return toUtf8(ctx_->wordW);
}

Article Dictionary::infoText(int32_t n) {
  gathered_.clear();
  check(ExtractorGetInfoTextW(ctx(), n), "information " + std::to_string(n));
  Article a;
  // All the Articles gathered here belong to one text, unlike in translation, so their pieces are
  // moved in order into a single Article, whose word stays empty.
  for (Article &g : gathered_)
    for (ArticlePiece &p : g.pieces) a.pieces.push_back(std::move(p));
  gathered_.clear();
  return a;
}

// A failed call gives an empty string instead of throwing, which lets displayName go on to the
// next kind. strnlen stops at the end of buf when the string fills it without a zero.
std::string Dictionary::headerString(uint32_t kind) {
  uint8_t buf[TRV_DICT_STRING_BYTES] = {};
  if (ExtractorGetDictString(ctx(), kind, buf) != 0) return "";
  return printableBytes(buf, strnlen(reinterpret_cast<const char *>(buf), sizeof buf));
}

}  // namespace tarvik
