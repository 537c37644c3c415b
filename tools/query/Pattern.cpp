/*
 * Turns a query into something that can be tested against one dictionary word at a time.
 * Pattern::parse comes first: it checks the query and reads what no collation affects, such as the
 * numbers of nprefix or a compiled regular expression. The constructor then folds that result
 * through one Folder and prepares what its strategy needs: a key range, wildcard tokens, words, a
 * Soundex code or edit-distance codes. A walk over a sorted list begins at start(), stops when
 * inRange() turns false and asks matches() about the words between. Buffers that change during
 * matching live in the caller's Scratch, so the pattern itself stays constant.
 */
#include "tools/query/Pattern.h"

#include <locale.h>
#include <regex.h>

#include <algorithm>
#include <charconv>

#include "tarvik/fuzzy.h"
#include "tools/query/Text.h"

namespace tarvik::query {

// ---- Strategies ------------------------------------------------------------------

namespace {

constexpr StrategyInfo kStrategies[] = {
    {Strategy::kExact, "exact", "Match headwords exactly"},
    {Strategy::kPrefix, "prefix", "Match prefixes"},
    {Strategy::kNPrefix, "nprefix", "Match prefixes (skip, count)"},
    {Strategy::kSubstring, "substring", "Match substring occurring anywhere in a headword"},
    {Strategy::kSuffix, "suffix", "Match suffixes"},
    {Strategy::kRegex, "re", "POSIX 1003.2 (modern) regular expressions"},
    {Strategy::kBasicRegex, "regexp", "Old (basic) regular expressions"},
    {Strategy::kSoundex, "soundex", "Match using SOUNDEX algorithm"},
    {Strategy::kLev, "lev", "Match headwords within Levenshtein distance one"},
    {Strategy::kWord, "word", "Match separate words within headwords"},
    {Strategy::kFirst, "first", "Match the first word within headwords"},
    {Strategy::kLast, "last", "Match the last word within headwords"},
    {Strategy::kWildcard, "wild", "Match with wildcards: ? one character, * any run"},
    {Strategy::kFuzzy, "fuzzy", "Match headwords within two edits, nearest first"},
    {Strategy::kBaseForm, "base", "Match the base forms of a word (Hunspell)"},
};

}  // namespace

std::span<const StrategyInfo> strategies() { return kStrategies; }

std::optional<Strategy> strategyNamed(std::string_view name) {
  for (const StrategyInfo &s : kStrategies)
    if (name == s.name) return s.strategy;
  // A second name for "wild", kept out of the table so that strategies() lists the strategy once.
  if (name == "wildcard") return Strategy::kWildcard;
  return std::nullopt;
}

// ---- Regular expressions -----------------------------------------------------------

namespace {

// Regular expressions read UTF-8 whatever the program's locale is: the
// thread takes a UTF-8 locale for the call and gives it back.
locale_t utf8Locale() {
  // Made on the first call and kept for the life of the program, so a regular expression costs no
  // locale lookup per word.
  static const locale_t kLocale = [] {
    // The first name the system knows wins. With none of them the result is null, and InLocale
    // then leaves the thread's locale alone.
    for (const char *name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
      if (locale_t l = newlocale(LC_CTYPE_MASK | LC_COLLATE_MASK, name, nullptr)) return l;
    return locale_t(nullptr);
  }();
  return kLocale;
}

// Holds the UTF-8 locale for one scope. uselocale changes the calling thread alone, so other
// threads keep theirs.
class InLocale {
 public:
  // uselocale returns the locale it replaces, which is what the destructor puts back. A null old_
  // means nothing was switched and nothing is to be restored.
  InLocale() : old_(utf8Locale() ? uselocale(utf8Locale()) : nullptr) {}
  ~InLocale() {
    if (old_) uselocale(old_);
  }
  // A copy would restore the old locale a second time, perhaps after the thread had moved on to
  // another.
  InLocale(const InLocale &) = delete;
  InLocale &operator=(const InLocale &) = delete;

 private:
  locale_t old_;
};

}  // namespace

class Regex {
 public:
  ~Regex() {
    // regcomp leaves re_ undefined when it fails, so it is freed only after a successful compile.
    if (compiled_) regfree(&re_);
  }
  // 0, or the text of the compiler's complaint.
  std::string compile(const std::string &pattern, bool extended) {
    InLocale utf8;
    // The text is matched as written, not folded, so REG_ICASE supplies the case folding.
    // REG_NOSUB fits because matches() wants a yes or no and no positions.
    const int r = regcomp(&re_, pattern.c_str(), (extended ? REG_EXTENDED : 0) | REG_ICASE | REG_NOSUB);
    if (r == 0) {
      compiled_ = true;
      return "";
    }
    char why[256] = {};
    regerror(r, &re_, why, sizeof why);
    return why;
  }
  bool matches(const std::string &text) const {
    InLocale utf8;
    // Finds the expression anywhere in the text unless it is anchored. An error during matching
    // counts as no match.
    return regexec(&re_, text.c_str(), 0, nullptr, 0) == 0;
  }

 private:
  regex_t re_{};
  bool compiled_ = false;
};

// ---- Soundex ----------------------------------------------------------------------

std::string soundex(std::u16string_view text) {
  // Soundex as dictd codes its keys: the first character as it stands (a
  // letter upper-cased), then the digits of the consonants of ASCII letters,
  // three in all. A consonant's digit again is left out unless a vowel, h, w
  // or y stands between; other characters are passed over.
  //                            abcdefghijklmnopqrstuvwxyz
  static constexpr char kCodes[] = "01230120022455012623010202";
  // Example: "Robert" keeps R, then b gives 1, r gives 6 and t gives 3, so the code is "R163".
  if (text.empty()) return "";
  const char16_t first = text[0] >= 'a' && text[0] <= 'z' ? char16_t(text[0] - 'a' + 'A') : text[0];
  std::string code = toUtf8(std::u16string_view(&first, 1)), digits;
  // The first letter's own digit counts as the previous one: in "Pfister" the f shares digit 1
  // with P and is left out, which gives "P236".
  char previous = first >= 'A' && first <= 'Z' ? kCodes[first - 'A'] : 0;
  for (size_t i = 1; i < text.size() && digits.size() < 3; ++i) {
    const char16_t c = text[i] >= 'a' && text[i] <= 'z' ? char16_t(text[i] - 'a' + 'A') : text[i];
    // Skipping leaves previous as it was, so a hyphen or an accented letter does not separate two
    // equal digits.
    if (c < 'A' || c > 'Z') continue;
    const char digit = kCodes[c - 'A'];
    if (digit != '0' && digit != previous) digits += digit;
    // Set for a '0' as well: that is how a vowel lets the same digit count again. In "Tymczak" the
    // z is dropped after c, but the k after a counts, giving "T522".
    previous = digit;
  }
  // Short codes are filled with zeros: "Lee" becomes "L000".
  digits.resize(3, '0');
  return code + digits;
}

// ---- Parsing ------------------------------------------------------------------------

namespace {

Status badQuery(const std::string &why) { return {Fault::kBadQuery, 0, why}; }

// A number of SKIP#COUNT#PREFIX.
bool takeNumber(std::u16string_view &text, size_t &out) {
  const size_t hash = text.find(u'#');
  // Needs at least one digit and at most nine, so the value stays below 1000000000 and cannot
  // overflow size_t.
  if (hash == 0 || hash == std::u16string_view::npos || hash > 9) return false;
  out = 0;
  for (size_t i = 0; i < hash; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    out = out * 10 + size_t(text[i] - u'0');
  }
  // Drops the number and its '#', ready for the next call: "10#5#ab" gives 10 and leaves "5#ab",
  // then gives 5 and leaves "ab". On failure the text is not advanced, though out may already have
  // changed.
  text.remove_prefix(hash + 1);
  return true;
}

}  // namespace

Status Pattern::parse(Strategy strategy, const std::u16string &query, const MatchOptions &options, Parsed &out) {
  // Clears whatever an earlier parse left, so skip, count and regex hold their defaults unless the
  // strategy sets them.
  out = Parsed{};
  out.strategy = strategy;
  out.text = query;
  switch (strategy) {
    case Strategy::kNPrefix: {
      std::u16string_view rest = query;
      if (!takeNumber(rest, out.skip) || !takeNumber(rest, out.count))
        return badQuery("nprefix takes SKIP#COUNT#PREFIX, two numbers and a prefix");
      // Everything after the second '#' is the prefix, further '#' signs included; it may be
      // empty.
      out.text = std::u16string(rest);
      return {};
    }
    case Strategy::kRegex:
    case Strategy::kBasicRegex: {
      auto regex = std::make_shared<Regex>();
      if (const std::string why = regex->compile(toUtf8(query), strategy == Strategy::kRegex); !why.empty())
        return badQuery("not a regular expression: " + why);
      out.regex = std::move(regex);
      return {};
    }
    // The length limit is in UTF-16 units and leaves one place for the zero that ends the coded
    // query.
    case Strategy::kLev:
    case Strategy::kFuzzy:
      if (query.size() >= TRV_FUZZY_MAX_LENGTH)
        return badQuery("too long for an edit distance (at most " + std::to_string(TRV_FUZZY_MAX_LENGTH - 1) +
                        " characters)");
      // kLev ignores the option and stays at one edit. kNoDistanceLimit passes through as it is
      // and is handled in matches().
      out.maxDistance = strategy == Strategy::kLev ? 1 : options.maxDistance.value_or(2);
      return {};
    default:
      return {};
  }
}

// ---- The compiled pattern ----------------------------------------------------------------

namespace {

// The words of a text for kWord, kFirst and kLast: piece[k] is the word that
// key k belongs to, or UINT32_MAX for a key of a space.
void wordPieces(std::u16string_view text, const Folded &f, std::vector<uint32_t> &piece) {
  piece.assign(f.keys.size(), UINT32_MAX);
  uint32_t word = 0;
  size_t k = 0;
  bool inSpace = false;
  for (size_t i = 0; i < text.size() && k < f.keys.size(); ++i) {
    const bool space = isSpace(text[i]);
    // Counts up at the start of each run of spaces, so several spaces part two words once. Numbers
    // merely tell words apart: after a leading space the first word is 1, not 0.
    if (space && !inSpace) ++word;
    inSpace = space;
    // One character may give several keys or none. This relies on f.first ascending, since k moves
    // on only when i reaches its position.
    for (; k < f.keys.size() && f.first[k] == i; ++k) piece[k] = space ? UINT32_MAX : word;
  }
}

// The keys of each word, empty words left out.
std::vector<std::vector<uint32_t>> splitWords(std::u16string_view text, const Folded &f, std::vector<uint32_t> &piece) {
  wordPieces(text, f, piece);
  std::vector<std::vector<uint32_t>> words;
  uint32_t current = UINT32_MAX;
  for (size_t k = 0; k < f.keys.size(); ++k) {
    // Keys of spaces are dropped, so the width of a gap never affects a comparison. A word whose
    // characters give no keys leaves no entry.
    if (piece[k] == UINT32_MAX) continue;
    if (piece[k] != current || words.empty()) words.emplace_back();
    current = piece[k];
    words.back().push_back(f.keys[k]);
  }
  return words;
}

bool beginsWith(const std::vector<uint16_t> &text, const std::vector<uint16_t> &prefix) {
  return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin());
}

}  // namespace

// Keeps a pointer to the folder, and matches() uses it later for regular expressions and Soundex.
Pattern::Pattern(const Parsed &parsed, const Folder &folder) : parsed_(parsed), folder_(&folder) {
  const std::u16string &q = parsed_.text;
  folder.fold(q, query_);
  switch (parsed_.strategy) {
    case Strategy::kExact:
    case Strategy::kPrefix:
    case Strategy::kNPrefix:
    case Strategy::kFirst:
      start_ = q;
      bounded_ = true;
      range_ = query_.collation;
      break;
    case Strategy::kWildcard: {
      std::u16string literal;
      Folded f;
      // Folds the literal text gathered so far as one piece and appends its keys as tokens. It
      // empties literal, so the block for the head must run before it.
      auto flush = [&] {
        folder.fold(literal, f);
        for (const uint32_t k : f.keys) tokens_.push_back({Token::kKey, k});
        literal.clear();
      };
      bool head = true;
      for (const char16_t u : q) {
        if (u != u'?' && u != u'*') {
          literal.push_back(u);
          continue;
        }
        // The text before the first wildcard bounds the walk: "ab*c?" starts at "ab" and ranges
        // over words beginning with it. If that text is empty or has no collation keys, the whole
        // list must be walked.
        if (head) {
          start_ = literal;
          folder.fold(literal, f);
          range_ = f.collation;
          bounded_ = !range_.empty();
          head = false;
        }
        flush();
        // Neighbouring stars become one run, since a second would reach nothing new.
        if (u == u'?')
          tokens_.push_back({Token::kOne, 0});
        else if (tokens_.empty() || tokens_.back().kind != Token::kRun)
          tokens_.push_back({Token::kRun, 0});
      }
      // No wildcard at all: the whole query is literal and bounds the walk.
      if (head) {
        start_ = literal;
        range_ = query_.collation;
        bounded_ = true;
      }
      flush();
      if (!bounded_) start_.clear();
      break;
    }
    case Strategy::kWord:
    case Strategy::kLast: {
      std::vector<uint32_t> piece;
      words_ = splitWords(q, query_, piece);
      break;
    }
    case Strategy::kSoundex:
      soundex_ = soundex(folder.withoutIgnorable(q));
      break;
    case Strategy::kLev:
    case Strategy::kFuzzy:
      // Renumbers the query's keys as small codes from 1, leaving 0 free as the end mark. Query
      // keys 30, 10, 30 give the sorted list 10, 30 and the codes 2, 1, 2, 0.
      codeKeys_ = query_.keys;
      std::sort(codeKeys_.begin(), codeKeys_.end());
      codeKeys_.erase(std::unique(codeKeys_.begin(), codeKeys_.end()), codeKeys_.end());
      for (const uint32_t k : query_.keys)
        codes_.push_back(uint16_t(std::lower_bound(codeKeys_.begin(), codeKeys_.end(), k) - codeKeys_.begin() + 1));
      codes_.push_back(0);
      break;
    default:
      break;
  }
  // kFirst needs its words as well as the range set in the switch above: the range narrows the
  // walk, the words decide the match.
  if (parsed_.strategy == Strategy::kFirst) {
    std::vector<uint32_t> piece;
    words_ = splitWords(q, query_, piece);
  }
}

bool Pattern::inRange(const Folded &word) const {
  if (!bounded_) return true;
  // An exact match needs the whole collation key to be equal; the other bounded strategies need it
  // as a beginning.
  if (parsed_.strategy == Strategy::kExact) return word.collation == range_;
  return beginsWith(word.collation, range_);
}

int32_t Pattern::leastDistance(size_t keys) const {
  const size_t q = query_.keys.size();
  // An insertion or deletion changes the length by one and other edits leave it, so the difference
  // in length is a lower bound: 5 keys against 8 need at least 3 edits. Comparing first keeps the
  // unsigned subtraction from wrapping.
  return int32_t(keys > q ? keys - q : q - keys);
}

// Follows all possible readings at once, without backtracking: cur[j] is set when the tokens so
// far can cover exactly the first j keys. For "a*c" on "abc" the set goes from 0 to 1, then 1 to
// 3, then 3, which is the full length, so it matches.
bool Pattern::wildcard(const Folded &w, Scratch &s) const {
  const size_t n = w.keys.size();
  s.cells.assign(2 * (n + 1), 0);
  int32_t *cur = s.cells.data(), *next = cur + n + 1;
  cur[0] = 1;
  for (const Token &t : tokens_) {
    // After a swap this row still holds the state of an earlier token, so it is cleared.
    std::fill(next, next + n + 1, 0);
    bool any = false;
    switch (t.kind) {
      case Token::kKey:
        for (size_t j = 0; j < n; ++j)
          if (cur[j] && w.keys[j] == t.key) next[j + 1] = 1, any = true;
        break;
      case Token::kOne:
        // One character: from its first key to the next character's.
        for (size_t j = 0; j < n; ++j) {
          // A character may span several keys, so "?" must begin where one starts. The scan for
          // its end has no bound of its own and relies on starts having a set entry at index n.
          if (!cur[j] || !w.starts[j]) continue;
          size_t e = j + 1;
          while (!w.starts[e]) ++e;
          next[e] = 1, any = true;
        }
        break;
      case Token::kRun: {
        // Once a position is reached, all later ones are too. Position j itself is included, so
        // "*" also matches nothing.
        int32_t reached = 0;
        for (size_t j = 0; j <= n; ++j) {
          reached |= cur[j];
          next[j] = reached;
        }
        any = reached != 0;
        break;
      }
    }
    if (!any) return false;
    std::swap(cur, next);
  }
  return cur[n] != 0;
}

bool Pattern::words(std::u16string_view word, const Folded &w, Scratch &s) const {
  // A query without words would otherwise be found in every headword.
  if (words_.empty()) return false;
  const std::vector<std::vector<uint32_t>> have = splitWords(word, w, s.piece);
  if (have.size() < words_.size()) return false;
  // The last place where the query's words still fit; the size test above keeps it from wrapping.
  // For "b c" in "a b c" it is 1, so kLast matches there while kFirst, looking at 0, does not.
  const size_t last = have.size() - words_.size();
  auto at = [&](size_t from) { return std::equal(words_.begin(), words_.end(), have.begin() + ptrdiff_t(from)); };
  switch (parsed_.strategy) {
    case Strategy::kFirst:
      return at(0);
    case Strategy::kLast:
      return at(last);
    default:
      for (size_t from = 0; from <= last; ++from)
        if (at(from)) return true;
      return false;
  }
}

int32_t Pattern::distance(const Folded &w, Scratch &s) const {
  constexpr int32_t kFar = INT32_MAX;
  const size_t n = w.keys.size();
  // Keeps both coded texts, end marks included, within TRV_FUZZY_MAX_LENGTH. A word too long is
  // reported as out of reach.
  if (n >= TRV_FUZZY_MAX_LENGTH || codes_.size() > TRV_FUZZY_MAX_LENGTH) return kFar;
  // Only equality with the query's keys counts: every other key is one code.
  const uint16_t other = uint16_t(codeKeys_.size() + 1);
  s.codes.resize(n + 1);
  for (size_t k = 0; k < n; ++k) {
    const auto at = std::lower_bound(codeKeys_.begin(), codeKeys_.end(), w.keys[k]);
    s.codes[k] = at != codeKeys_.end() && *at == w.keys[k] ? uint16_t(at - codeKeys_.begin() + 1) : other;
  }
  s.codes[n] = 0;
  // The first row and column, 0, 1, 2 and so on, are filled once per Scratch; the size shows
  // whether that was done. Later words reuse them, so they must keep these values.
  if (s.matrix.size() != TRV_FUZZY_MATRIX_SIDE * TRV_FUZZY_MATRIX_SIDE) {
    s.matrix.assign(TRV_FUZZY_MATRIX_SIDE * TRV_FUZZY_MATRIX_SIDE, 0);
    for (int32_t i = 0; i < TRV_FUZZY_MATRIX_SIDE; ++i) s.matrix[i] = s.matrix[size_t(i) * TRV_FUZZY_MATRIX_SIDE] = i;
  }
  const int32_t d =
      FuzzySearchSimpleW(s.codes.data(), codes_.data(), int32_t(n + 1), int32_t(codes_.size()), s.matrix.data());
  // A negative result also becomes kFar, so it cannot pass as a very near match.
  return d < 0 ? kFar : d;
}

// The folded form must be that of word, made with this pattern's folder. distanceOut may be null
// and is written only when a ranked strategy matches.
bool Pattern::matches(std::u16string_view word, const Folded &w, int32_t *distanceOut, Scratch &s) const {
  const std::vector<uint32_t> &q = query_.keys;
  switch (parsed_.strategy) {
    case Strategy::kExact:
      return w.keys == q;
    case Strategy::kPrefix:
    case Strategy::kNPrefix:
      return w.keys.size() >= q.size() && std::equal(q.begin(), q.end(), w.keys.begin());
    case Strategy::kSuffix:
      return w.keys.size() >= q.size() && std::equal(q.rbegin(), q.rend(), w.keys.rbegin());
    case Strategy::kSubstring:
      // An empty query is found in each word that has at least one key.
      return std::search(w.keys.begin(), w.keys.end(), q.begin(), q.end()) != w.keys.end();
    case Strategy::kWildcard:
      return wildcard(w, s);
    case Strategy::kRegex:
    case Strategy::kBasicRegex: {
      if (parsed_.regex->matches(toUtf8(word))) return true;
      const std::u16string plain = folder_->withoutIgnorable(word);
      // The second try lets an expression match across ignorable characters. With equal sizes
      // nothing was removed, so it would repeat the first.
      return plain.size() != word.size() && parsed_.regex->matches(toUtf8(plain));
    }
    case Strategy::kSoundex:
      return !soundex_.empty() && soundex(folder_->withoutIgnorable(word)) == soundex_;
    case Strategy::kBaseForm:
      return false;  // answered by the session, not word by word
    case Strategy::kWord:
    case Strategy::kFirst:
    case Strategy::kLast:
      return words(word, w, s);
    case Strategy::kLev:
    case Strategy::kFuzzy: {
      const int32_t d = distance(w, s);
      // kFar is refused before the limit is looked at, so even kNoDistanceLimit leaves out words
      // whose distance could not be computed.
      if (d == INT32_MAX || (parsed_.maxDistance != kNoDistanceLimit && d > parsed_.maxDistance)) return false;
      if (distanceOut) *distanceOut = d;
      return true;
    }
  }
  return false;
}

}  // namespace tarvik::query
