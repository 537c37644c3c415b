// Words to the text a Chinese syllable base speaks: pinyin directly, words in
// characters through a dictionary's readings.
#include "tools/pinyin/ChineseSound.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "tarvik/collation.h"
#include "tarvik/errors.h"
#include "tools/common/Article.h"
#include "tools/dictimport/DictImport.h"

namespace trvtools::pinyin {

namespace {

// The dictionary as the host left it, on every path out: the filter state
// (the lookups here need the main list) and the translation callback.
class HeldState {
 public:
  explicit HeldState(ExtractorContext *ctx)
      : ctx_(ctx), filter_(ctx->filterState), callback_(ctx->callback), data_(ctx->callbackData) {
    const int32_t mainList = 0;
    ExtractorSetFilterState(ctx, &mainList);
  }
  ~HeldState() {
    ExtractorSetFilterState(ctx_, &filter_);
    ctx_->callback = callback_;
    ctx_->callbackData = data_;
  }
  HeldState(const HeldState &) = delete;
  HeldState &operator=(const HeldState &) = delete;

 private:
  ExtractorContext *ctx_;
  int32_t filter_;
  TranslationCallback callback_;
  void *data_;
};

int gather(ExtractorContext *ctx, const void *text, int32_t code) {
  tarvik::gatherPiece(*static_cast<std::vector<tarvik::Article> *>(ctx->callbackData), text, code);
  return 0;
}

bool failed(int code, const char *what, std::string &why) {
  if (code == kTrvOk) return false;
  why = std::string("the dictionary's ") + what + " failed (code " + std::to_string(code) + ")";
  return true;
}

bool equal(ExtractorContext *ctx, const uint16_t *a, const std::u16string &b) {
  return int16_t(StrWCMP(a, reinterpret_cast<const uint16_t *>(b.c_str()), ctx->compareTable)) == 0;
}

// The number of the word the text names: a headword, else the first word of
// an equal secondary key; -1 when there is none.
bool entryOf(ExtractorContext *ctx, const std::u16string &text, int32_t &number, std::string &why) {
  number = -1;
  const uint16_t *t = reinterpret_cast<const uint16_t *>(text.c_str());
  if (ctx->wordCount > 0) {
    const uint16_t *word = nullptr;
    if (failed(ExtractorGetWordByTextW(ctx, t, TRV_DECODE_WORD_ONLY, &word), "search", why)) return false;
    if (equal(ctx, word, text)) {
      number = ctx->wordIndex;
      return true;
    }
  }
  if (!ctx->hasSecondaryIndex || ctx->secondaryCount == 0) return true;
  if (failed(ExtractorGetSIByText(ctx, t), "secondary search", why)) return false;
  const uint16_t *item = nullptr;
  int32_t count = 0;
  if (failed(ExtractorGetCurrentSI(ctx, nullptr, &item, &count), "secondary search", why)) return false;
  if (count > 0 && equal(ctx, item, text) &&
      failed(ExtractorGetCurrentSIValue(ctx, 0, &number), "secondary search", why))
    return false;
  return true;
}

// The text's letters without tones, u for ü; empty when it holds anything
// but Latin letters, tone marks, tone numbers and separators.
std::string tonelessLetters(std::string_view text) {
  UErrorCode st = U_ZERO_ERROR;
  const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(st);
  if (U_FAILURE(st)) return "";
  const icu::UnicodeString d = nfd->normalize(icu::UnicodeString::fromUTF8(text), st);
  if (U_FAILURE(st)) return "";
  std::string out;
  for (int32_t i = 0; i < d.length(); ++i) {
    const char16_t c = d[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      const char l = char(c | 0x20);
      out += l == 'v' ? 'u' : l;
    } else if (c >= 0x0300 && c <= 0x036F) {
      continue;  // tone marks and the diaeresis of ü
    } else if (c >= 0x80) {
      return "";
    }
  }
  return out;
}

std::string lettersOf(const std::vector<Syllable> &reading) {
  std::string out;
  for (const Syllable &s : reading) out += tonelessLetters(s.letters);
  return out;
}

}  // namespace

bool readingsOf(ExtractorContext *dict, std::string_view text, std::vector<std::vector<Syllable>> &readings,
                std::string &why) {
  readings.clear();
  if (dict == nullptr || dict->compareTable == nullptr) {
    why = "no open dictionary";
    return false;
  }
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  const std::u16string units(u.getBuffer(), size_t(u.length()));
  if (units.empty()) {
    why = "an empty word";
    return false;
  }
  const HeldState held(dict);
  int32_t number = -1;
  if (!entryOf(dict, units, number, why)) return false;
  if (number < 0) {
    why = "'" + std::string(text) + "' is not in the dictionary";
    return false;
  }
  std::vector<tarvik::Article> articles;
  dict->callback = gather;
  dict->callbackData = &articles;
  const uint16_t *word = nullptr;
  if (failed(ExtractorGetWordByIndexW(dict, number, TRV_DECODE_TRANSLATION, &word), "translation", why)) return false;
  if (articles.empty()) {
    why = "the dictionary delivered no article for '" + std::string(text) + "'";
    return false;
  }
  // A move back decodes from a quick-access point: the article asked for is
  // the last one delivered. Its readings open it and its lines.
  const tarvik::Article &a = articles.back();
  const std::string wanted = tonelessLetters(text);
  for (size_t i = 0; i < a.pieces.size(); ++i) {
    if (a.pieces[i].style != int32_t(dictimport::kPronunciation)) continue;
    if (i > 0 && (a.pieces[i - 1].text.empty() || a.pieces[i - 1].text.back() != '\n')) continue;
    std::string shown;
    for (; i < a.pieces.size() && a.pieces[i].style == int32_t(dictimport::kPronunciation); ++i)
      shown += a.pieces[i].text;
    std::vector<Syllable> reading;
    std::string bad;
    if (!parseMarkedReading(shown, reading, bad)) continue;
    readings.push_back(std::move(reading));
  }
  std::stable_partition(readings.begin(), readings.end(),
                        [&](const std::vector<Syllable> &r) { return !wanted.empty() && lettersOf(r) == wanted; });
  if (readings.empty()) {
    why = "the entry of '" + std::string(text) + "' gives no reading";
    return false;
  }
  return true;
}

bool chineseSoundText(ExtractorContext *dict, std::string_view text, std::u16string &out, std::string &why) {
  out.clear();
  std::vector<Syllable> syllables;
  if (parsePinyin(text, syllables, why)) {
    out = soundText(syllables);
    return true;
  }
  if (dict == nullptr) return false;
  std::vector<std::vector<Syllable>> readings;
  if (!readingsOf(dict, text, readings, why)) return false;
  out = soundText(readings.front());
  return true;
}

}  // namespace trvtools::pinyin
