// Pinyin readings: tone numbers and tone marks, search keys, sound forms.
// Marks are put on and taken off as combining characters, with ICU's
// normalisation composing and decomposing them.
#include "tools/pinyin/Pinyin.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace trvtools::pinyin {

namespace {

constexpr char16_t kUmlautU = u'\u00FC';
constexpr char16_t kDiaeresis = u'\u0308';
// Combining marks of tones 1 to 4.
constexpr char16_t kToneMarks[] = {u'\u0304', u'\u0301', u'\u030C', u'\u0300'};
// Zhuyin tone letters of tones 1 to 5: the end of every stored syllable.
constexpr char16_t kToneLetters[] = {u'\u02C9', u'\u02CA', u'\u02C7', u'\u02CB', u'\u02D9'};

const char kUmlautUtf8[] = "\xC3\xBC";  // ü

std::string utf8(const icu::UnicodeString &u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

// Composes to NFC or decomposes to NFD. When ICU fails, the text comes back unchanged, so callers
// need no error path.
icu::UnicodeString normalised(const icu::UnicodeString &u, bool compose) {
  UErrorCode st = U_ZERO_ERROR;
  const icu::Normalizer2 *n = compose ? icu::Normalizer2::getNFCInstance(st) : icu::Normalizer2::getNFDInstance(st);
  if (U_FAILURE(st)) return u;
  icu::UnicodeString out = n->normalize(u, st);
  return U_FAILURE(st) ? u : out;
}

// Gives 1 to 4 for a combining tone mark and 0 for any other unit, which lets callers use the
// result as a condition.
int toneOfMark(char16_t c) {
  for (int t = 0; t < 4; ++t)
    if (kToneMarks[t] == c) return t + 1;
  return 0;
}

bool isVowel(char16_t c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == kUmlautU; }

// The search resumes after the inserted text, so a replacement is never scanned again. The text to
// replace must not be empty: it would match everywhere and the loop would not end.
std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

std::string lowerAscii(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

// Letters of a syllable as typed: ASCII letters, "u:" and "ü" (either case),
// v for ü. Lower case, with ü; capital tells whether the first was upper case.
bool syllableLetters(std::string_view s, Syllable &out) {
  out.letters.clear();
  out.capital = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const bool first = out.letters.empty();
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      // The character is known to be an ASCII letter here, and capitals sort below small letters,
      // so this one comparison tells the case.
      if (first) out.capital = c <= 'Z';
      const char lower = char(c | 0x20);
      // The colon belongs to the letter before it and is skipped with it: "lu:" becomes "lü". A
      // colon anywhere else ends in the refusal below.
      if ((lower == 'u' || lower == 'v') && i + 1 < s.size() && s[i + 1] == ':') {
        out.letters += kUmlautUtf8;
        ++i;
      } else if (lower == 'v') {
        out.letters += kUmlautUtf8;
      } else {
        out.letters += lower;
      }
    } else if (s.substr(i, 2) == "\xC3\xBC" || s.substr(i, 2) == "\xC3\x9C") {
      if (first) return false;  // no syllable starts with ü
      out.letters += kUmlautUtf8;
      ++i;
    } else {
      return false;
    }
  }
  // An empty word is no syllable. After a refusal out may hold the letters read so far, so it is
  // only meaningful when this returns true.
  return !out.letters.empty();
}

// A word that is letters and a tone number: "Huang2", "lu:4".
bool numberedSyllable(std::string_view word, Syllable &out) {
  // At least one letter must stand before the digit, so "5" alone is refused, as are the digits 0
  // and 6 to 9. For "lu:4" the letters are "lu:" and the tone is 4.
  if (word.size() < 2 || word.back() < '1' || word.back() > '5') return false;
  if (!syllableLetters(word.substr(0, word.size() - 1), out)) return false;
  out.tone = word.back() - '0';
  return true;
}

// A word of letters with at most one tone mark: "nǐ", "Xī", "ma".
bool markedSyllable(std::string_view word, Syllable &out, std::string &why) {
  // Decomposed, "lǜ" is l, u, diaeresis, grave. The diaeresis turns the u into v and the grave
  // sets tone 4, so the letters handed on are "lv", which syllableLetters reads as "lü".
  const icu::UnicodeString d = normalised(icu::UnicodeString::fromUTF8(word), false);
  std::string letters;
  int tone = 0;
  for (int32_t i = 0; i < d.length(); ++i) {
    const char16_t c = d[i];
    if (const int t = toneOfMark(c)) {
      if (tone != 0) {
        why = "'" + std::string(word) + "' has more than one tone mark: give one syllable a word, or tone numbers";
        return false;
      }
      tone = t;
    } else if (c == kDiaeresis && !letters.empty() && (letters.back() | 0x20) == 'u') {
      letters.back() = 'v';  // read as ü below
    } else if (c < 0x80) {
      // ASCII is taken unchecked here; syllableLetters then refuses whatever is not a letter, so
      // "ni3" fails in this function.
      letters += char(c);
    } else {
      why = "'" + std::string(word) + "' is not pinyin";
      return false;
    }
  }
  if (!syllableLetters(letters, out)) {
    why = "'" + std::string(word) + "' is not pinyin";
    return false;
  }
  // A word without a mark is of the neutral tone: "ma" gets 5.
  out.tone = tone == 0 ? 5 : tone;
  return true;
}

// Tells whether a separator starts at byte i, and sets length to its bytes only if so. The length
// varies: "·" takes two bytes and the curly apostrophe three, so callers must advance by it and
// not by one.
bool isSeparator(std::string_view s, size_t i, size_t &length) {
  static constexpr std::string_view kSeparators[] = {" ", "\t", "'", "-", ",", "\xC2\xB7", "\xE2\x80\x99"};
  for (const std::string_view sep : kSeparators)
    if (s.substr(i, sep.size()) == sep) {
      length = sep.size();
      return true;
    }
  return false;
}

// The words of a reading that are no syllable and no letter: "," and "·".
bool isPause(std::string_view word) { return word == "," || word == "\xC2\xB7"; }

}  // namespace

// The forms without a vowel must match the whole syllable, so "ng" passes while "xx" does not. No
// test for v is needed, since parsed letters hold ü in its place.
bool isSpeakable(const Syllable &s) {
  static constexpr std::string_view kWithoutVowel[] = {"m", "n", "ng", "hm", "hng", "r"};
  for (const std::string_view w : kWithoutVowel)
    if (s.letters == w) return true;
  return s.letters.find_first_of("aeiou") != std::string::npos || s.letters.find(kUmlautUtf8) != std::string::npos;
}

std::vector<Token> readingTokens(std::string_view reading) {
  std::vector<Token> out;
  size_t from = 0;
  // The bound may equal the size because a reading ending in a space leaves from there; the last
  // word then moves from one past the size, which ends the loop.
  while (from <= reading.size()) {
    size_t end = reading.find(' ', from);
    if (end == std::string_view::npos) end = reading.size();
    const std::string_view word = reading.substr(from, end - from);
    if (!word.empty()) {
      Token t;
      t.text = std::string(word);
      // When this is false, syllable may be partly filled; text is the field to use then.
      t.isSyllable = numberedSyllable(word, t.syllable);
      out.push_back(std::move(t));
    }
    from = end + 1;
  }
  return out;
}

std::string withToneMark(const Syllable &s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(s.letters);
  int32_t at = -1;
  // Other tones leave at at -1, so nothing is inserted and kToneMarks is not indexed out of range.
  if (s.tone >= 1 && s.tone <= 4) {
    // The tests run in order of priority, each only when the ones before found nothing: "huang"
    // takes a, "lüe" takes e, "zhou" takes the o of ou, and "gui" and "liu" their last vowel, i
    // and u.
    at = u.indexOf(char16_t('a'));
    if (at < 0) at = u.indexOf(char16_t('e'));
    if (at < 0) at = u.indexOf(icu::UnicodeString(u"ou"));
    for (int32_t i = u.length() - 1; at < 0 && i >= 0; --i)
      if (isVowel(u[i])) at = i;
    if (at < 0) at = u.indexOf(char16_t('m'));
    if (at < 0) at = u.indexOf(char16_t('n'));
  }
  // The combining mark goes right behind its letter; composing then joins them where a single
  // character exists, so ü and a grave become ǜ.
  if (at >= 0) u.insert(at + 1, kToneMarks[s.tone - 1]);
  u = normalised(u, true);
  // After composing, the first unit carries its mark where possible, so a capital "an1" is shown
  // as "Ān".
  if (s.capital && !u.isEmpty()) u.replace(0, 1, char16_t(u_toupper(u[0])));
  return utf8(u);
}

std::string withToneMarks(std::string_view reading) {
  std::string out;
  for (const Token &t : readingTokens(reading)) {
    if (!out.empty()) out += ' ';
    out += t.isSyllable ? withToneMark(t.syllable) : t.text;
  }
  return out;
}

bool parseMarkedReading(std::string_view shown, std::vector<Syllable> &out, std::string &why) {
  out.clear();
  // Just the splitting of readingTokens is used; its isSyllable looks for tone numbers, which a
  // shown reading lacks. Latin letters pass as neutral syllables, so the "O" of "kǎ lā O K"
  // becomes "o" of tone 5.
  for (const Token &t : readingTokens(shown)) {
    if (isPause(t.text)) continue;
    Syllable s;
    // On failure out keeps the syllables before the bad word, so callers must go by the return
    // value.
    if (!markedSyllable(t.text, s, why)) return false;
    out.push_back(std::move(s));
  }
  return true;
}

std::vector<std::string> searchKeys(std::string_view reading) {
  // Forms of each word: tone numbers, toneless (both with u for ü), marked,
  // toneless with ü, and the first two with v.
  enum { kNumbered, kToneless, kMarked, kUmlaut, kVNumbered, kVToneless, kForms };
  std::vector<std::string> words[kForms];
  bool umlaut = false;
  for (const Token &t : readingTokens(reading)) {
    if (!t.isSyllable) {
      if (isPause(t.text)) continue;
      // Other text goes into every form, which keeps the forms equal in word count and in step
      // with the reading.
      for (auto &w : words) w.push_back(lowerAscii(t.text));
      continue;
    }
    const Syllable &s = t.syllable;
    const std::string tone(1, char('0' + s.tone));
    const std::string plain = replaceAll(s.letters, kUmlautUtf8, "u"), v = replaceAll(s.letters, kUmlautUtf8, "v");
    // A difference from the ü-less spelling shows that some syllable has ü; only then do the last
    // three forms add anything new.
    umlaut = umlaut || plain != s.letters;
    words[kNumbered].push_back(plain + tone);
    words[kToneless].push_back(plain);
    words[kMarked].push_back(lowerAscii(withToneMark(s)));
    words[kUmlaut].push_back(s.letters);
    words[kVNumbered].push_back(v + tone);
    words[kVToneless].push_back(v);
  }
  std::vector<std::string> keys;
  auto add = [&keys](const std::vector<std::string> &w, const char *separator) {
    std::string k;
    for (size_t i = 0; i < w.size(); ++i) k += (i ? separator : "") + w[i];
    // Repeats are dropped here: for one syllable the spaced and joined keys are the same text. A
    // reading of pauses alone gives an empty key, which is left out.
    if (!k.empty() && std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(std::move(k));
  };
  for (const int f : {kNumbered, kToneless}) {
    add(words[f], " ");
    add(words[f], "");
  }
  add(words[kMarked], " ");
  // "lu:4" gives "lu4", "lu" and "lǜ" above, then "lü", "lv4" and "lv" here.
  if (umlaut) {
    add(words[kUmlaut], " ");
    for (const int f : {kVNumbered, kVToneless}) {
      add(words[f], " ");
      add(words[f], "");
    }
  }
  return keys;
}

std::u16string soundForm(const Syllable &s) {
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(s.letters);
  std::u16string out(u.getBuffer(), size_t(u.length()));
  static constexpr std::pair<std::u16string_view, std::u16string_view> kInitials[] = {
      {u"zh", u"\u1E91"}, {u"ch", u"\u0109"}, {u"sh", u"\u015D"}};
  // A syllable has one initial, so the first match ends the search. "zhuang" of tone 4 becomes
  // "ẑuang", then "ẑuaŋ", then "ẑuaŋˋ".
  for (const auto &[from, to] : kInitials)
    if (out.starts_with(from)) {
      out.replace(0, from.size(), to);
      break;
    }
  if (out.ends_with(u"ng")) out.replace(out.size() - 2, 2, u"\u014B");
  // Clamping keeps the index inside the table even for a tone set outside 1 to 5 by a caller.
  out += kToneLetters[std::clamp(s.tone, 1, 5) - 1];
  return out;
}

std::string espeakForm(const Syllable &s) {
  return replaceAll(s.letters, kUmlautUtf8, "v") + char('0' + std::clamp(s.tone, 1, 5));
}

std::u16string soundText(const std::vector<Syllable> &syllables) {
  std::u16string out;
  for (const Syllable &s : syllables) out += soundForm(s);
  return out;
}

std::string utf8(std::u16string_view units) { return utf8(icu::UnicodeString(units.data(), int32_t(units.size()))); }

bool parsePinyin(std::string_view text, std::vector<Syllable> &out, std::string &why) {
  out.clear();
  bool toned = false;
  size_t i = 0;
  while (i < text.size()) {
    size_t sep = 0;
    if (isSeparator(text, i, sep)) {
      i += sep;
      continue;
    }
    size_t end = i;
    while (end < text.size() && !isSeparator(text, end, sep)) ++end;
    const std::string_view word = text.substr(i, end - i);
    // Moved on before the branches, since the one for tone numbers continues the loop early.
    i = end;
    // One digit commits the whole word to tone numbers; mixing in a tone mark, as in "nǐ3", is
    // then refused, because syllableLetters takes no marked letters.
    if (word.find_first_of("0123456789") != std::string_view::npos) {
      // Syllables each ending in its tone number: "ni3hao3".
      size_t from = 0;
      for (size_t k = 0; k < word.size(); ++k) {
        // Each digit closes a syllable: in "ni3hao3" the digit at index 2 takes "ni3" and the one
        // at index 6 takes "hao3". In "ni33" the second digit has no letters before it and is
        // refused.
        if (word[k] < '0' || word[k] > '9') continue;
        Syllable s;
        if (!numberedSyllable(word.substr(from, k + 1 - from), s)) {
          why = "'" + std::string(word) + "' is not pinyin with tone numbers 1 to 5";
          return false;
        }
        out.push_back(std::move(s));
        from = k + 1;
      }
      // Letters are left over when the word does not end in a digit: "ni3hao" stops with from at 3
      // and reports "hao".
      if (from != word.size()) {
        why = "'" + std::string(word.substr(from)) + "' in '" + std::string(word) + "' has no tone number";
        return false;
      }
      // A number counts as a tone even when it is 5, so "ma5" is accepted where a bare "ma" is
      // not.
      toned = true;
      continue;
    }
    Syllable s;
    if (!markedSyllable(word, s, why)) return false;
    toned = toned || s.tone != 5;
    out.push_back(std::move(s));
  }
  // At least one word must show a tone, which keeps plain Latin words from passing as pinyin: "ni
  // hao" is refused, "mā ma" is accepted. Empty text ends here too.
  if (!toned) {
    why = "'" + std::string(text) + "' has no tone numbers or tone marks";
    return false;
  }
  return true;
}

}  // namespace trvtools::pinyin
