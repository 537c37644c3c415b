// Words to the text a Chinese syllable base speaks: pinyin directly, words in
// characters through a dictionary's readings.
#include "tools/pinyin/ChineseSound.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "tools/dictimport/DictImport.h"

namespace trvtools::pinyin {

namespace {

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
    // After decomposition an accented Latin letter is its plain letter followed by combining
    // marks, so testing single UTF-16 units is enough.
    const char16_t c = d[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      const char l = char(c | 0x20);
      // A typed v counts as ü, and ü loses its diaeresis below, so "lv4", "lü" and "lǜ" all come
      // out as "lu" and compare equal.
      out += l == 'v' ? 'u' : l;
    } else if (c >= 0x0300 && c <= 0x036F) {
      continue;  // tone marks and the diaeresis of ü
    } else if (c >= 0x80) {
      // One Han character empties the whole result. ASCII digits, spaces, colons and punctuation
      // match no branch and are just left out.
      return "";
    }
  }
  return out;
}

// Joins the syllables without separators, the shape tonelessLetters gives a whole text: "nǐ hǎo"
// and "nihao" both become "nihao".
std::string lettersOf(const std::vector<Syllable> &reading) {
  std::string out;
  for (const Syllable &s : reading) out += tonelessLetters(s.letters);
  return out;
}

}  // namespace

bool readingsOf(const ReadingDictionary &dict, std::string_view text, std::vector<std::vector<Syllable>> &readings,
                std::string &why) {
  readings.clear();
  if (dict.session == nullptr) {
    why = "no dictionary";
    return false;
  }
  if (text.empty()) {
    why = "an empty word";
    return false;
  }
  tarvik::query::Definition found;
  if (const tarvik::query::Status s = dict.session->define(dict.scope, text, 1, found); !s.ok()) {
    why = s.message;
    return false;
  }
  if (found.articles.empty()) {
    why = "'" + tarvik::query::shown(text) + "' is not in the dictionary";
    return false;
  }
  const std::vector<tarvik::query::Piece> &pieces = found.articles.front().pieces;
  const std::string wanted = tonelessLetters(text);
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].style != int32_t(dictimport::kPronunciation)) continue;
    // Pronunciation inside a line, such as in an example or a cross reference, is not a reading of
    // the headword; the piece before it must end a line.
    if (i > 0 && (pieces[i - 1].text.empty() || pieces[i - 1].text.back() != '\n')) continue;
    std::string shown;
    // A reading may be split over neighbouring pieces, so they are joined first. This leaves i on
    // the first piece of another style, which the outer ++i can pass over without losing a
    // reading.
    for (; i < pieces.size() && pieces[i].style == int32_t(dictimport::kPronunciation); ++i) shown += pieces[i].text;
    std::vector<Syllable> reading;
    std::string bad;
    // A reading that does not parse is dropped and the search goes on, so one odd line does not
    // cost the word its other readings.
    if (parseMarkedReading(shown, reading, bad)) readings.push_back(std::move(reading));
  }
  // Being stable, this keeps article order within both groups. For Han text wanted is empty,
  // nothing matches and the order is unchanged; for "nihao" the readings spelt that way move to
  // the front.
  std::stable_partition(readings.begin(), readings.end(),
                        [&](const std::vector<Syllable> &r) { return !wanted.empty() && lettersOf(r) == wanted; });
  if (readings.empty()) {
    why = "the entry of '" + tarvik::query::shown(text) + "' gives no reading";
    return false;
  }
  return true;
}

bool chineseSoundText(const ReadingDictionary *dict, std::string_view text, std::u16string &out, std::string &why) {
  out.clear();
  std::vector<Syllable> syllables;
  // Toneless "nihao" fails here for want of a tone and so reaches the dictionary as a word.
  if (parsePinyin(text, syllables, why)) {
    out = soundText(syllables);
    return true;
  }
  // Without a dictionary, why still holds the reason parsePinyin gave.
  if (dict == nullptr) return false;
  std::vector<std::vector<Syllable>> readings;
  if (!readingsOf(*dict, text, readings, why)) return false;
  // front() is valid because readingsOf returns true only with at least one reading.
  out = soundText(readings.front());
  return true;
}

}  // namespace trvtools::pinyin
