/*
 * Answers dictionary protocol commands from a folder of .prc dictionaries. Catalogue::load() comes
 * first: it reads the headers into a list of databases and groups those with the same languages
 * and text kind into pairs. Responder::answer() turns one command line into a whole reply and asks
 * its Session for definitions and matches. The Session opens dictionaries and merged lists on
 * first use and keeps them under the catalogue's database and pair numbers. Engine calls give 0 or
 * an error code, which travels up and becomes a 420 reply.
 */
#include "tools/dictserve/DictLibrary.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>

#include "tarvik/collation.h"
#include "tarvik/decoder.h"
#include "tarvik/errors.h"
#include "tarvik/fuzzy.h"
#include "tarvik/locale.h"
#include "tarvik/merge.h"
#include "tools/common/Article.h"
#include "tools/common/Glob.h"
#include "tools/dictserve/DictProtocol.h"

namespace tarvik::serve {

namespace {

// The engine takes zero-terminated uint16_t text, and c_str() supplies the zero. The pointer lasts
// while s lives unchanged, so it is for use within a call, not for keeping.
const uint16_t *raw(const std::u16string &s) { return reinterpret_cast<const uint16_t *>(s.c_str()); }

// Copies up to the terminating zero; a null pointer gives an empty string.
std::u16string unitsOf(const uint16_t *p) {
  std::u16string s;
  if (p != nullptr)
    for (; *p != 0; ++p) s.push_back(char16_t(*p));
  return s;
}

// Unpacks a code stored lowest byte first and skips zero bytes: 0x6E45 gives "En".
// Catalogue::load() packs database names in the same order.
std::string letters(uint32_t code) {
  std::string s;
  for (int k = 0; k < 4; ++k)
    if (const char c = char(code >> (8 * k)); c != 0) s.push_back(c);
  return s;
}

// A name clients can type as one protocol word and the container can open.
bool usableName(std::string_view id) {
  // Four characters are the limit because load() packs the name into a uint32_t, one byte each.
  // "*" and "!" are refused because they have a meaning of their own as database names in DEFINE
  // and MATCH.
  if (id.empty() || id.size() > 4) return false;
  for (const char c : id)
    if (c <= ' ' || c >= 127 || c == '"' || c == '\'' || c == '\\' || c == '*' || c == '!' || c == '/') return false;
  return true;
}

}  // namespace

std::u16string toUnits(std::string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const uint8_t b = uint8_t(s[i]);
    // The lead byte sets the length: below 0x80 one byte, 110xxxxx two, otherwise three. The input
    // should therefore be UTF-8 with characters up to U+FFFF, one unit each. C3 A9 gives 0x03 << 6
    // | 0x29 = 0xE9. When the last character is cut off, the inner loop stops at the end of s and
    // i steps past it.
    const size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : 3;
    uint32_t c = n == 1 ? b : n == 2 ? b & 0x1F : b & 0x0F;
    for (size_t k = 1; k < n && i + k < s.size(); ++k) c = c << 6 | (uint8_t(s[i + k]) & 0x3F);
    out.push_back(char16_t(c));
    i += n;
  }
  return out;
}

// One open dictionary of a connection (or of the catalogue while it reads
// the headers): the context with its pair, and the translations the
// callback gathered during the current call.
class OpenDictionary {
 public:
  ~OpenDictionary() { ExtractorClose(&ctx_); }

  int open(const char *folder, uint32_t identifier) {
    std::memset(static_cast<void *>(&ctx_), 0, sizeof ctx_);
    // The engine gets this as callback data, so the object must stay at its address while open.
    // Session keeps it behind a unique_ptr, which can move without moving the object.
    const int code = ExtractorInit(&ctx_, identifier, collect, this, folder);
    // Links into the pair show its words; without it they are left out.
    if (code == 0 && ctx_.pairDictId != 0) ExtractorInitTranslations(&ctx_);
    // The result of loading the pair's translations is not part of code, so a dictionary opens
    // even when its pair does not.
    return code;
  }

  ExtractorContext *ctx() { return &ctx_; }
  int32_t wordCount() const { return int32_t(ctx_.wordCount); }

  int compare(const std::u16string &a, const std::u16string &b) {
    // The result is read as a signed 16-bit number before its sign is taken. Equality is that of
    // the dictionary's compareTable, so different spellings can compare as 0.
    const int r = int16_t(StrWCMP(raw(a), raw(b), ctx_.compareTable));
    return r < 0 ? -1 : r > 0 ? 1 : 0;
  }

  // The first word not before text; wordCount() when all are before it.
  int lowerBound(const std::u16string &text, int32_t &at) {
    at = 0;
    if (wordCount() <= 0) return 0;
    const uint16_t *word = nullptr;
    if (const int code = ExtractorGetWordByTextW(&ctx_, raw(text), TRV_DECODE_WORD_ONLY, &word)) return code;
    at = ctx_.wordIndex;
    // On the last word the engine's position does not tell whether that word is the answer or
    // still before text, so it is compared once more. With words a, b, c and text d, position 2
    // becomes 3 and the callers' loops do not start.
    if (at == wordCount() - 1 && compare(unitsOf(word), text) < 0) at = wordCount();
    return 0;
  }

  int wordAt(int32_t i, std::u16string &out) {
    const uint16_t *word = nullptr;
    const int code = ExtractorGetWordByIndexW(&ctx_, i, TRV_DECODE_WORD, &word);
    if (code == 0) out = unitsOf(word);
    return code;
  }

  int translation(int32_t i, Article &out) {
    const uint16_t *word = nullptr;
    // Standing on word i - 1, the next decode yields word i. A run of rising numbers, as in
    // Session::define(), is thus decoded straight on without a new search for the position.
    if (i != ctx_.wordIndex + 1) {
      // Stand just before the word with the translation stream in step
      // (records skipped whole), so that only its translation is decoded.
      if (i == 0) {
        // Word 0 has no word before it to stand on, so the position goes back to the start.
        ExtractorPositionReset(&ctx_);
      } else if (const int code = ExtractorGetWordByIndexW(&ctx_, i - 1, TRV_DECODE_SKIP, &word)) {
        return code;
      }
    }
    // collect() adds to gathered_ while the next call decodes, so leftovers of an earlier call
    // have to go first. If nothing is gathered, the article is empty; its word is set after the
    // assignment, which replaces the whole article.
    gathered_.clear();
    const int code = ExtractorDecodeNextWordW(&ctx_, TRV_DECODE_TRANSLATION, &word);
    if (code != 0) return code;
    out = gathered_.empty() ? Article{} : std::move(gathered_.back());
    out.word = toUtf8(word);
    gathered_.clear();
    return 0;
  }

  // The words an item of the secondary index equal to text leads to.
  int secondaryWords(const std::u16string &text, std::vector<int32_t> &words) {
    if (!ctx_.hasSecondaryIndex || ctx_.secondaryCount == 0 || text.empty()) return 0;
    if (const int code = ExtractorGetSIByText(&ctx_, raw(text))) return code;
    const uint16_t *item = nullptr;
    int32_t count = 0;
    if (const int code = ExtractorGetCurrentSI(&ctx_, nullptr, &item, &count)) return code;
    // Success of the search does not mean that the item equals text, hence the comparison. Without
    // an equal item words stays as it was and the result is 0: finding nothing is no error.
    if (compare(unitsOf(item), text) != 0) return 0;
    for (int32_t k = 0; k < count; ++k) {
      int32_t w = -1;
      if (const int code = ExtractorGetCurrentSIValue(&ctx_, k, &w)) return code;
      words.push_back(w);
    }
    return 0;
  }

  std::string dictString(uint32_t kind) {
    uint8_t buf[TRV_DICT_STRING_BYTES] = {};
    // A string that cannot be read counts as empty; load() then tries another kind or leaves the
    // line out.
    if (ExtractorGetDictString(&ctx_, kind, buf) != 0) return "";
    // Header strings are bytes of the dictionary's code page: shown through it.
    uint16_t units[TRV_DICT_STRING_BYTES + 1] = {};
    ExtractorStr2UTF16(&ctx_, buf, units, sizeof units);
    return toUtf8(units);
  }

  // Information text n: its name line and body.
  int info(int32_t n, std::string &name, std::string &body) {
    if (const int code = ExtractorGetInfoNameW(&ctx_, n)) return code;
    // The name is copied before the text is fetched, since the next call works on the same
    // context. body is appended to, so the caller passes it empty.
    name = toUtf8(ctx_.wordW);
    gathered_.clear();
    const int code = ExtractorGetInfoTextW(&ctx_, n);
    for (const Article &a : gathered_) body += a.plain();
    gathered_.clear();
    return code;
  }

 private:
  // Static, because the engine takes a plain function. callbackData is the pointer that open()
  // handed over, and leads back to the object whose gathered_ receives the piece.
  static int collect(ExtractorContext *ctx, const void *text, int32_t code) {
    gatherPiece(static_cast<OpenDictionary *>(ctx->callbackData)->gathered_, text, code);
    return 0;
  }

  ExtractorContext ctx_{};
  std::vector<Article> gathered_;
};

// The dictionaries of one language pair as one merged list, for "*".
class OpenMerge {
 public:
  ~OpenMerge() { MergeClose(&ctx_); }

  int open(const char *folder, const std::vector<uint32_t> &identifiers, uint32_t language, uint32_t pairLanguage) {
    std::memset(static_cast<void *>(&ctx_), 0, sizeof ctx_);
    if (const int code =
            MergeInit(&ctx_, uint32_t(identifiers.size()), collect, this, folder, language, pairLanguage, 1))
      return code;
    // The order of adding fixes the member numbers: the d-th dictionary is bit d in
    // currentMembers() and member d in translation(). Session::merge() adds them in the pair's
    // order, so member d is members[d] there. After a failure the merge is incomplete, and merge()
    // drops the object.
    for (const uint32_t id : identifiers)
      if (const int code = MergeAddDictionary(&ctx_, id)) return code;
    return 0;
  }

  MergeContext *ctx() { return &ctx_; }
  int compare(const std::u16string &a, const std::u16string &b) {
    // Words of the merged list are ordered by the merge's own sort table, so they are compared
    // with it and not with a member's compareTable.
    const int r = int16_t(StrWCMP(raw(a), raw(b), MergeGetSortTable(&ctx_)));
    return r < 0 ? -1 : r > 0 ? 1 : 0;
  }
  // The members holding the current headword (bit d: member d).
  uint32_t currentMembers() const { return ctx_.translationCount == 0 ? 0 : ctx_.groups[0]; }

  // Translation j of the current headword and its member.
  int translation(uint32_t j, Article &out, uint32_t &member) {
    gathered_.clear();
    if (const int code = MergeGetCurrentTranslation(&ctx_, j, &member)) return code;
    out = gathered_.empty() ? Article{} : std::move(gathered_.back());
    gathered_.clear();
    return 0;
  }

 private:
  static int collect(ExtractorContext *ctx, const void *text, int32_t code) {
    gatherPiece(static_cast<OpenMerge *>(ctx->callbackData)->gathered_, text, code);
    return 0;
  }

  MergeContext ctx_{};
  std::vector<Article> gathered_;
};

// ---- Catalogue ---------------------------------------------------------------

bool Catalogue::load(const std::string &folder, std::string *error) {
  folder_ = folder.empty() ? "./" : folder;
  if (folder_.back() != '/') folder_ += '/';
  // Loading starts from empty lists, so a second load replaces the first, and database or pair
  // numbers taken before it no longer hold.
  databases_.clear();
  pairs_.clear();
  skipped_.clear();
  std::error_code ec;
  std::vector<std::string> ids;
  for (const auto &entry : std::filesystem::directory_iterator(folder_, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".prc") || !entry.is_regular_file(ec)) continue;
    const std::string id = name.substr(0, name.size() - 4);
    // A file that cannot be served is noted in skipped_ with its reason and the load goes on; a
    // folder that cannot be listed makes it fail.
    if (!usableName(id)) {
      skipped_.push_back(name + ": the identifier cannot be a database name");
      continue;
    }
    ids.push_back(id);
  }
  if (ec) {
    if (error) *error = "cannot list the folder '" + folder_ + "': " + ec.message();
    return false;
  }
  // Directory order is not specified. Sorting gives the databases stable numbers and sets the
  // order in which "!" looks for the first one with a match.
  std::sort(ids.begin(), ids.end());
  for (const std::string &id : ids) {
    Database d;
    d.name = id;
    // Lowest byte first, the reverse of letters(): "En" gives 0x45 | 0x6E << 8 = 0x6E45.
    // usableName() has limited the name to four characters, so the shift is at most 24.
    for (size_t i = 0; i < id.size(); ++i) d.identifier |= uint32_t(uint8_t(id[i])) << (8 * i);
    // Open for this round alone, to read the header and the information texts; sessions open the
    // dictionary again for themselves.
    OpenDictionary o;
    if (const int code = o.open(folder_.c_str(), d.identifier)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "0x%X", unsigned(code));
      skipped_.push_back(id + ".prc: not a dictionary that opens (code " + std::string(buf) + ")");
      continue;
    }
    ExtractorContext *c = o.ctx();
    d.wordCount = o.wordCount();
    d.language = c->language;
    d.pairLanguage = c->pairLanguage;
    d.unicode = c->isUnicode != 0;
    d.description = o.dictString(TRV_DICT_STRING_FULL_NAME);
    // Falls back from the full name to the short name and then to the identifier, so the
    // description is not empty where SHOW DB and the 151 lines quote it.
    if (d.description.empty()) d.description = o.dictString(TRV_DICT_STRING_SHORT_NAME);
    if (d.description.empty()) d.description = id;
    auto languageName = [](uint32_t code) {
      uint8_t buf[64] = {};
      // A language for which the engine gives no name is shown by the letters of its code.
      if (ExtractorGetDefaultLanguageName(code, 0, buf, sizeof buf) != 0) return letters(code);
      return std::string(reinterpret_cast<const char *>(buf));
    };
    std::string info = d.description + "\n\n";
    info += "database:    " + id + "\n";
    info += "words:       " + std::to_string(d.wordCount) + "\n";
    info += "languages:   " + languageName(c->language) + " to " + languageName(c->pairLanguage) + "\n";
    if (c->pairDictId != 0) info += "pair:        " + letters(c->pairDictId) + "\n";
    const struct {
      uint32_t kind;
      const char *label;
    } kStrings[] = {{TRV_DICT_STRING_AUTHOR_NAME, "author:      "},
                    {TRV_DICT_STRING_SITE_NAME, "site:        "},
                    {TRV_DICT_STRING_THEMATIC_NAME, "subject:     "}};
    for (const auto &s : kStrings)
      if (std::string v = o.dictString(s.kind); !v.empty()) info += s.label + v + "\n";
    // Left out when it would just repeat the heading.
    if (std::string v = o.dictString(TRV_DICT_STRING_DESCRIPTION); !v.empty() && v != d.description)
      info += "\n" + v + "\n";
    for (int32_t n = 0; n < c->infoCount; ++n) {
      std::string name, body;
      // One unreadable information text does not cost the dictionary its place; the others are
      // still added.
      if (o.info(n, name, body) != 0) continue;
      info += "\n" + name + "\n" + body + "\n";
    }
    d.info = std::move(info);
    databases_.push_back(std::move(d));
  }
  for (size_t i = 0; i < databases_.size(); ++i) {
    const Database &d = databases_[i];
    auto same = [&](const std::vector<int> &p) {
      // A group is created with one member, so p[0] exists, and it speaks for the rest because
      // they passed the same test. A full group fails the test, and the next dictionary of those
      // languages starts another: with a maximum of 3, seven of them would form groups of 3, 3 and
      // 1.
      const Database &e = databases_[p[0]];
      return e.language == d.language && e.pairLanguage == d.pairLanguage && e.unicode == d.unicode &&
             p.size() < TRV_MERGE_MAX_DICTIONARIES;
    };
    auto p = std::find_if(pairs_.begin(), pairs_.end(), same);
    if (p == pairs_.end())
      pairs_.push_back({int(i)});
    else
      p->push_back(int(i));
  }
  return true;
}

// Compares names byte for byte, so case matters. An unknown name gives -1, which callers check
// before using the number as an index.
int Catalogue::find(std::string_view name) const {
  for (size_t i = 0; i < databases_.size(); ++i)
    if (databases_[i].name == name) return int(i);
  return -1;
}

// ---- Strategies ----------------------------------------------------------------

std::span<const StrategyInfo> strategies() {
  // Static storage keeps the returned span valid after the call. SHOW STRAT lists the table in
  // this order and Responder::match() looks names up in it. A new strategy also needs its handling
  // in Session::match() and mergedMatch().
  static constexpr StrategyInfo kStrategies[] = {
      {"exact", "Match headwords exactly (in the dictionary's collation)", Strategy::kExact},
      {"prefix", "Match prefixes", Strategy::kPrefix},
      {"wild", "Match with wildcards: ? one character, * any run", Strategy::kWild},
      {"lev", "Match headwords within one edit (Levenshtein distance 1)", Strategy::kLev},
      {"fuzzy", "Match headwords within two edits, nearest first", Strategy::kFuzzy},
  };
  return kStrategies;
}

// ---- Session ---------------------------------------------------------------------

Session::Session(const Catalogue &catalogue, size_t maxResults)
    : catalogue_(catalogue),
      maxResults_(maxResults),
      open_(catalogue.databases().size()),
      merges_(catalogue.pairs().size()),
      unmergeable_(catalogue.pairs().size()) {}

// Defaulted at this point because deleting through the unique_ptr members needs the complete
// OpenDictionary and OpenMerge, which are defined above.
Session::~Session() = default;

// Opens the dictionary on first use and returns the same object afterwards; the Session owns it. A
// failure gives nullptr with the code and is not remembered, so the next request tries again. db
// is used as an index without a check.
OpenDictionary *Session::open(int db, int *code) {
  *code = 0;
  if (!open_[db]) {
    auto o = std::make_unique<OpenDictionary>();
    if ((*code = o->open(catalogue_.folder().c_str(), catalogue_.databases()[db].identifier)) != 0) return nullptr;
    open_[db] = std::move(o);
  }
  return open_[db].get();
}

// Works in two passes: first the headwords equal to word, then the words that a secondary key
// leads to. out may already hold results of other databases, and those count towards maxResults_
// too.
int Session::define(int db, const std::u16string &word, std::vector<Definition> &out) {
  int code = 0;
  OpenDictionary *o = open(db, &code);
  if (o == nullptr) return code;
  std::vector<int32_t> numbers;
  int32_t from = 0;
  if ((code = o->lowerBound(word, from)) != 0) return code;
  for (int32_t i = from; i < o->wordCount() && out.size() < maxResults_; ++i) {
    Article a;
    if ((code = o->translation(i, a)) != 0) return code;
    // Equal headwords are neighbours in the dictionary's order, so the first unequal one ends the
    // walk. The comparison follows the collation, so several spellings may come through.
    if (o->compare(toUnits(a.word), word) != 0) break;
    out.push_back({db, std::move(a.word), a.plain()});
    numbers.push_back(i);
  }
  // A key of the secondary index (another written form) leads to its words too.
  std::vector<int32_t> more;
  if ((code = o->secondaryWords(word, more)) != 0) return code;
  for (const int32_t i : more) {
    if (out.size() >= maxResults_) break;
    // An entry is not given twice: if the walk found 10 and 11 and the key leads to 11 and 40,
    // just 40 is added. Numbers added here join the list as well, so a key that repeats an entry
    // does no harm.
    if (std::find(numbers.begin(), numbers.end(), i) != numbers.end()) continue;
    Article a;
    if ((code = o->translation(i, a)) != 0) return code;
    out.push_back({db, std::move(a.word), a.plain()});
    numbers.push_back(i);
  }
  return 0;
}

namespace {

using trvtools::globMatch;

// Closes the search on every way out of match() and mergedMatch(), early error returns included.
struct FuzzyGuard {
  FuzzySearchContext ctx{};
  ~FuzzyGuard() { FuzzySearchClose(&ctx); }
};

}  // namespace

int Session::match(int db, Strategy strategy, const std::u16string &word, std::vector<Match> &out) {
  int code = 0;
  OpenDictionary *o = open(db, &code);
  if (o == nullptr) return code;
  std::u16string last;
  bool any = false;
  auto add = [&](const std::u16string &w) {
    // Compares with the word added last, as the entries of one headword follow each other in the
    // walk. The test is on the exact units, not the collation, so "Polish" next to "polish" gives
    // two lines.
    if (any && w == last) return;  // one line per headword, however many entries it has
    out.push_back({db, toUtf8(raw(w))});
    last = w, any = true;
  };
  if (strategy == Strategy::kLev || strategy == Strategy::kFuzzy) {
    // The test of out.size() also keeps the room computed for the search below at 1 or more.
    if (word.empty() || word.size() >= TRV_FUZZY_MAX_LENGTH || out.size() >= maxResults_) return 0;
    auto search = std::make_unique<FuzzyGuard>();
    // 2 lets distances 0 and 1 through, 3 lets 0 to 2 through.
    const int32_t reject = strategy == Strategy::kLev ? 2 : 3;  // the first distance turned away
    if ((code = FuzzySearchInitW(&search->ctx, raw(word), int32_t(maxResults_ - out.size()), reject)) != 0) return code;
    if ((code = ExtractorFuzzySearch(o->ctx(), &search->ctx, 0, nullptr, 0, nullptr, nullptr)) != 0) return code;
    for (int32_t i = 0; i < search->ctx.count; ++i) {
      uint16_t w[TRV_FUZZY_WORD_UNITS];
      // Copied to a local array whose last unit is set to zero, so toUtf8 finds an end even if the
      // word fills the array.
      std::memcpy(w, search->ctx.resultsW[i].word, sizeof w);
      w[TRV_FUZZY_WORD_UNITS - 1] = 0;
      out.push_back({db, toUtf8(w)});
    }
    return 0;
  }
  std::u16string prefix = word;
  // Cuts before the first wildcard: "ab*c" gives "ab", "*c" gives an empty prefix, and a pattern
  // without wildcards stays whole.
  if (strategy == Strategy::kWild) prefix = word.substr(0, word.find_first_of(u"?*"));
  int32_t from = 0;
  // With an empty prefix the walk starts at word 0 and runs through the dictionary until it ends
  // or the limit is reached.
  if (!prefix.empty() && (code = o->lowerBound(prefix, from)) != 0) return code;
  const void *table = o->ctx()->compareTable;
  // Lets globMatch compare single characters by the dictionary's collation, each made into a
  // string of one unit. Identical units are settled without the call.
  auto same = [table](char16_t a, char16_t b) {
    const uint16_t x[2] = {a, 0}, y[2] = {b, 0};
    return a == b || int16_t(StrWCMP(x, y, table)) == 0;
  };
  for (int32_t i = from; i < o->wordCount() && out.size() < maxResults_; ++i) {
    std::u16string w;
    if ((code = o->wordAt(i, w)) != 0) return code;
    if (strategy == Strategy::kExact) {
      if (o->compare(w, word) != 0) break;
      add(w);
      continue;
    }
    // Every match begins with the literal prefix: walk from it, stop past it.
    if (!prefix.empty()) {
      // Compares as much of the word as the prefix is long: for "ab", "abacus" gives "ab" and
      // fits, while "acid" gives "ac" and ends the walk. A lower beginning skips this word alone.
      const int c = o->compare(w.substr(0, prefix.size()), prefix);
      if (c > 0) break;
      if (c < 0) continue;
    }
    if (strategy == Strategy::kPrefix || globMatch(word, w, same)) add(w);
  }
  if (strategy == Strategy::kExact && out.size() < maxResults_) {
    // Another written form of the secondary index names its entries' words.
    std::vector<int32_t> more;
    if ((code = o->secondaryWords(word, more)) != 0) return code;
    for (const int32_t i : more) {
      if (out.size() >= maxResults_) break;
      std::u16string w;
      if ((code = o->wordAt(i, w)) != 0) return code;
      bool seen = false;
      // The words behind a key need not be neighbours, so the whole of out is searched and not
      // just the last word, as add() does. The same word from another database does not count as
      // seen.
      for (const Match &m : out) seen = seen || (m.db == db && m.word == toUtf8(raw(w)));
      if (!seen) out.push_back({db, toUtf8(raw(w))});
    }
  }
  return 0;
}

// Returns nullptr for a pair that has to be served database by database. Success is kept in
// merges_ and failure in unmergeable_, so building a merge is tried once per session, unlike
// open(), which tries again after a failure.
OpenMerge *Session::merge(size_t pair) {
  if (unmergeable_[pair]) return nullptr;
  if (!merges_[pair]) {
    const std::vector<int> &members = catalogue_.pairs()[pair];
    // load() grouped the members by language, pair language and text kind, so the values of the
    // first hold for the whole pair.
    const Database &first = catalogue_.databases()[members[0]];
    std::vector<uint32_t> ids;
    for (const int db : members) ids.push_back(catalogue_.databases()[db].identifier);
    auto m = std::make_unique<OpenMerge>();
    // A byte-text merge serves other operations; such a pair, and one whose
    // merge cannot be made, is served database by database.
    if (!first.unicode || m->open(catalogue_.folder().c_str(), ids, first.language, first.pairLanguage) != 0) {
      unmergeable_[pair] = true;
      return nullptr;
    }
    merges_[pair] = std::move(m);
  }
  return merges_[pair].get();
}

// Goes pair by pair, and an early pair can use up the limit before later ones are asked. A merged
// pair gives its definitions headword by headword across the members and then those from secondary
// keys; another pair gives them database by database.
int Session::defineAll(const std::u16string &word, std::vector<Definition> &out) {
  for (size_t p = 0; p < catalogue_.pairs().size() && out.size() < maxResults_; ++p) {
    const std::vector<int> &members = catalogue_.pairs()[p];
    int code = 0;
    if (OpenMerge *m = merge(p)) {
      code = mergedDefine(*m, members, word, out);
      if (code == 0) code = secondaryDefinitions(members, word, out);
    } else {
      // After an error the remaining rounds do nothing, because of the code == 0 test, and the
      // code is returned below.
      for (const int db : members)
        if (code == 0 && out.size() < maxResults_) code = define(db, word, out);
    }
    if (code != 0) return code;
  }
  return 0;
}

int Session::matchAll(Strategy strategy, const std::u16string &word, std::vector<Match> &out) {
  for (size_t p = 0; p < catalogue_.pairs().size() && out.size() < maxResults_; ++p) {
    const std::vector<int> &members = catalogue_.pairs()[p];
    int code = 0;
    if (OpenMerge *m = merge(p)) {
      // Needs no second call for the secondary index, as defineAll() does: mergedMatch() looks
      // there itself when the strategy is exact.
      code = mergedMatch(*m, members, strategy, word, out);
    } else {
      for (const int db : members)
        if (code == 0 && out.size() < maxResults_) code = match(db, strategy, word, out);
    }
    if (code != 0) return code;
  }
  return 0;
}

namespace {

// The end of the merged list is no failure.
bool listEnd(int code) { return code == kTrvErrIndexRange || code == kTrvErrNoWordLeft; }

}  // namespace

int Session::mergedDefine(OpenMerge &m, const std::vector<int> &members, const std::u16string &word,
                          std::vector<Definition> &out) {
  const uint16_t *w = nullptr;
  int code = MergeGetWordByTextW(m.ctx(), raw(word), &w);
  // A word that sorts after the whole list leaves nothing to stand on; that is an empty result,
  // not an error.
  if (listEnd(code)) return 0;
  while (code == 0 && w != nullptr && out.size() < maxResults_) {
    const std::u16string headword = unitsOf(w);
    if (m.compare(headword, word) != 0) break;
    const uint32_t n = MergeGetNumberOfTranslation(m.ctx());
    for (uint32_t j = 0; j < n && out.size() < maxResults_; ++j) {
      Article a;
      uint32_t member = 0;
      if ((code = m.translation(j, a, member)) != 0) return code;
      // Keeps the index into members in range; a translation with a member number outside it is
      // passed over.
      if (member >= members.size()) continue;
      out.push_back({members[member], std::move(a.word), a.plain()});
    }
    // More than one headword can equal word under the sort table, so the walk goes on until one
    // differs or the list ends. The end code is turned into 0 on return.
    code = MergeGetNextWordW(m.ctx(), &w);
  }
  return listEnd(code) ? 0 : code;
}

int Session::secondaryDefinitions(const std::vector<int> &members, const std::u16string &word,
                                  std::vector<Definition> &out) {
  // Secondary keys are looked up member by member through the separately opened dictionaries, not
  // through the merge. A request for "*" can therefore open a dictionary here that has so far been
  // read as part of a merge.
  for (const int db : members) {
    int code = 0;
    OpenDictionary *o = open(db, &code);
    if (o == nullptr) return code;
    std::vector<int32_t> more;
    if ((code = o->secondaryWords(word, more)) != 0) return code;
    for (const int32_t i : more) {
      if (out.size() >= maxResults_) return 0;
      Article a;
      if ((code = o->translation(i, a)) != 0) return code;
      // A key equal to the headword itself was found with the headword.
      if (o->compare(toUnits(a.word), word) == 0) continue;
      out.push_back({db, std::move(a.word), a.plain()});
    }
  }
  return 0;
}

int Session::mergedMatch(OpenMerge &m, const std::vector<int> &members, Strategy strategy, const std::u16string &word,
                         std::vector<Match> &out) {
  std::vector<std::pair<int, std::string>> seen;  // one line per database and headword
  // Takes a mask with bit d for member d: mask 5, binary 101, gives a line for members 0 and 2.
  // seen lasts for the whole call, so a headword reached again, by the walk or by a secondary key,
  // adds nothing for a database that already has it.
  auto add = [&](uint32_t mask, const std::string &w) {
    for (size_t d = 0; d < members.size() && out.size() < maxResults_; ++d) {
      if ((mask >> d & 1) == 0) continue;
      const std::pair<int, std::string> key{members[d], w};
      if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
      seen.push_back(key);
      out.push_back({members[d], w});
    }
  };
  int code = 0;
  if (strategy == Strategy::kLev || strategy == Strategy::kFuzzy) {
    if (word.empty() || word.size() >= TRV_FUZZY_MAX_LENGTH || out.size() >= maxResults_) return 0;
    auto search = std::make_unique<FuzzyGuard>();
    const int32_t reject = strategy == Strategy::kLev ? 2 : 3;
    if ((code = FuzzySearchInitW(&search->ctx, raw(word), int32_t(maxResults_ - out.size()), reject)) != 0) return code;
    if ((code = MergeFuzzySearch(m.ctx(), &search->ctx, 0, nullptr, nullptr)) != 0) return code;
    // One list over the members, nearest first; each result names its member by identifier.
    for (int32_t i = 0; i < search->ctx.count; ++i) {
      uint16_t w[TRV_FUZZY_WORD_UNITS];
      std::memcpy(w, search->ctx.resultsW[i].word, sizeof w);
      w[TRV_FUZZY_WORD_UNITS - 1] = 0;
      // The tag is an identifier and not a member number, so it is looked up among the members and
      // turned into a mask with one bit: member 2 becomes 4.
      const uint32_t tag = uint32_t(search->ctx.resultsW[i].tag);
      for (size_t d = 0; d < members.size(); ++d)
        if (catalogue_.databases()[members[d]].identifier == tag) add(1u << d, toUtf8(w));
    }
    return 0;
  }
  // npos differs from 0 too, so a pattern without wildcards also comes here, with the whole word
  // as its prefix. A pattern that begins with a wildcard goes to the full walk further down.
  if (strategy == Strategy::kWild && word.find_first_of(u"?*") != 0) {
    // Every match begins with the literal prefix: step the merged list from
    // it and stop past it, matching each headword as the merged walk does.
    const std::u16string prefix = word.substr(0, word.find_first_of(u"?*"));
    // The parts of a split headword are no longer than the headword, and headwords of
    // TRV_MERGE_WORD_UNITS or more are passed over below, so a part fits with its zero.
    auto first = std::make_unique<uint16_t[]>(TRV_MERGE_WORD_UNITS + 1);
    auto second = std::make_unique<uint16_t[]>(TRV_MERGE_WORD_UNITS + 1);
    const uint16_t *w = nullptr;
    code = MergeGetWordByTextW(m.ctx(), raw(prefix), &w);
    while (code == 0 && w != nullptr && out.size() < maxResults_) {
      const std::u16string headword = unitsOf(w);
      // As in match(), a greater beginning ends the walk and a lower one just skips the word.
      const int c = m.compare(headword.substr(0, prefix.size()), prefix);
      if (c > 0) break;
      if (c == 0 && headword.size() < TRV_MERGE_WORD_UNITS) {
        // The pattern is tried on both parts of a headword split at its delimiter, and a match of
        // either counts. An empty second part is not tried. The whole headword is what gets
        // listed.
        StrWSplitByDelimiter(raw(headword), first.get(), second.get());
        if (MergeCompareStringsCaselessW(m.ctx(), raw(word), first.get()) ||
            (second[0] != 0 && MergeCompareStringsCaselessW(m.ctx(), raw(word), second.get())))
          add(m.currentMembers(), toUtf8(raw(headword)));
      }
      code = MergeGetNextWordW(m.ctx(), &w);
    }
    return listEnd(code) ? 0 : code;
  }
  if (strategy == Strategy::kWild) {
    // No literal beginning: the merged wildcard walk over every headword; the quotes anchor the
    // pattern at both ends, so that it matches whole words.
    struct Found {
      std::vector<int32_t> indexes;
      // At least 1, because matchAll() calls mergedMatch() while out is below the limit.
      size_t room;
    } found{{}, maxResults_ - out.size()};
    const std::u16string pattern = u"\"" + word + u"\"";
    code = MergeSearchTextW(
        m.ctx(), raw(pattern),
        [](int32_t, int32_t index, const void *w, void *user) {
          auto *f = static_cast<Found *>(user);
          // The walk collects numbers alone. The words are read after it has ended, because
          // reading one by its index moves the position in the same context.
          if (w != nullptr) f->indexes.push_back(index);
          return f->indexes.size() >= f->room ? 1 : 0;  // enough: the walk ends
        },
        &found);
    // 1 is the value the callback returns to stop once it has enough, so it counts as success.
    if (code != 0 && code != 1) return code;
    for (const int32_t index : found.indexes) {
      uint16_t count = 0;
      const uint16_t *w = nullptr;
      if ((code = MergeGetWordByIndexW(m.ctx(), index, &count, &w)) != 0) return code;
      // currentMembers() describes the headword that the list stands on, so it has to be read
      // before the next index is fetched.
      if (w != nullptr) add(m.currentMembers(), toUtf8(w));
    }
    return 0;
  }
  const uint16_t *w = nullptr;
  code = MergeGetWordByTextW(m.ctx(), raw(word), &w);
  while (code == 0 && w != nullptr && out.size() < maxResults_) {
    const std::u16string headword = unitsOf(w);
    // Exact compares the whole headword and stops at the first difference. Prefix compares a
    // beginning as long as word, stops at a greater one and steps over a lower one.
    const int c = m.compare(strategy == Strategy::kExact ? headword : headword.substr(0, word.size()), word);
    if (c > 0 || (c != 0 && strategy == Strategy::kExact)) break;
    if (c == 0) add(m.currentMembers(), toUtf8(raw(headword)));
    code = MergeGetNextWordW(m.ctx(), &w);
  }
  // After a break code is 0, and the end of the list is no error either; in both cases the exact
  // strategy goes on to the secondary index.
  if (!listEnd(code) && code != 0) return code;
  if (strategy == Strategy::kExact) {
    // Another written form of a member's secondary index names its entries' words.
    for (size_t d = 0; d < members.size() && out.size() < maxResults_; ++d) {
      OpenDictionary *o = open(members[d], &code);
      if (o == nullptr) return code;
      std::vector<int32_t> more;
      if ((code = o->secondaryWords(word, more)) != 0) return code;
      for (const int32_t i : more) {
        std::u16string sw;
        if ((code = o->wordAt(i, sw)) != 0) return code;
        // The single bit ties the word to this member's database, and add() drops it if the walk
        // above has already listed it there.
        add(1u << d, toUtf8(raw(sw)));
      }
    }
  }
  return 0;
}

// ---- Responder --------------------------------------------------------------------

namespace {

constexpr const char kOk[] = "250 ok\r\n";
constexpr size_t kMaxWildcardUnits = 64;
constexpr const char kBadCommand[] = "500 syntax error, command not recognized\r\n";
constexpr const char kBadParameters[] = "501 syntax error, illegal parameters\r\n";
constexpr const char kNoDatabase[] = "550 invalid database, use \"SHOW DB\" for list of databases\r\n";
constexpr const char kNoStrategy[] = "551 invalid strategy, use \"SHOW STRAT\" for a list of strategies\r\n";
constexpr const char kNoMatch[] = "552 no match\r\n";

std::string hostName() {
  char buf[256] = {};
  // gethostname may fill all but the last byte of buf, which stays zero, so a name that was cut
  // off still has an end.
  if (gethostname(buf, sizeof buf - 1) != 0 || buf[0] == 0) return "localhost";
  std::string h;
  // Keeps printable ASCII and leaves out '<', '>' and '@', which mark the parts of the identifier
  // in the banner.
  for (const char *p = buf; *p != 0; ++p)
    if (*p > ' ' && *p < 127 && *p != '<' && *p != '>' && *p != '@') h += *p;
  return h.empty() ? "localhost" : h;
}

std::string codeText(int code) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", unsigned(code));
  return buf;
}

// For a failure in a known database. The overload below serves "*", where the code does not tell
// which dictionary failed.
std::string engineTrouble(const Database &d, int code) {
  return "420 server temporarily unavailable: the dictionary " + d.name + " cannot be read (code " + codeText(code) +
         ")\r\n";
}

std::string engineTrouble(int code) {
  return "420 server temporarily unavailable: a dictionary cannot be read (code " + codeText(code) + ")\r\n";
}

// A line of a text block that stays within the line limit; empty when it would not.
std::string fitLine(std::string line) { return line.size() + 2 > kMaxLineBytes ? "" : line + "\r\n"; }

}  // namespace

// The session gets the same limit that define() and match() test between databases, so both levels
// stop at the same count.
Responder::Responder(const Catalogue &catalogue, const ResponderSettings &settings, ServerCounters &counters)
    : catalogue_(catalogue), settings_(settings), counters_(counters), session_(catalogue, settings.maxResults) {}

std::string Responder::banner() {
  // Shared by the responders of the process and atomic, so two connections greeted in the same
  // second still get different identifiers. Process number, serial, seconds and host together form
  // the part before and after the '@'.
  static std::atomic<uint64_t> serial{0};
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::string host = hostName();
  return "220 " + host + " tarvik dict serve " + settings_.version + " <mime> <" + std::to_string(getpid()) + "." +
         std::to_string(++serial) + "." +
         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count()) + "@" + host + ">\r\n";
}

std::string Responder::lineTooLong() { return "500 syntax error, line too long\r\n"; }

std::string Responder::text(std::string_view body) const {
  // Once OPTION MIME has set mime_, the headers and the empty line that ends them stand before
  // each text of this responder; textBlock() frames the body alone.
  std::string out = mime_ ? "Content-type: text/plain; charset=utf-8\r\nContent-transfer-encoding: 8bit\r\n\r\n" : "";
  return out + textBlock(body);
}

std::vector<int> Responder::databases(const std::string &name, bool &firstOnly) const {
  // "!" selects the same databases as "*", and firstOnly tells the caller to stop at the first
  // with a result. An empty list means an unknown name or an empty catalogue; callers look at the
  // catalogue to choose between 550 and 554.
  firstOnly = name == "!";
  std::vector<int> dbs;
  if (name == "*" || name == "!") {
    for (size_t i = 0; i < catalogue_.databases().size(); ++i) dbs.push_back(int(i));
  } else if (const int i = catalogue_.find(name); i >= 0) {
    dbs.push_back(i);
  }
  return dbs;
}

std::string Responder::status() const {
  // steady_clock does not follow changes of the system time, so the uptime cannot jump or run
  // backwards.
  const auto up =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - counters_.started);
  return "210 status [up " + std::to_string(up.count()) + "s, " + std::to_string(counters_.active.load()) +
         " clients, " + std::to_string(counters_.connections.load()) + " connections, " +
         std::to_string(counters_.commands.load()) + " commands; this connection " + std::to_string(commands_) +
         " commands]\r\n";
}

// Returns the whole reply to one line. quit becomes true for QUIT alone, so the caller can send
// the reply first and then end the connection.
std::string Responder::answer(std::string_view line, bool &quit) {
  quit = false;
  const auto parsed = splitCommand(line);
  if (!parsed) return kBadParameters;
  const std::vector<std::string> &p = *parsed;
  // An empty line gets no reply and, like one that cannot be split, is not counted. The counters
  // go up before the command is looked at, so STATUS includes itself and unknown commands count
  // too.
  if (p.empty()) return "";
  ++commands_;
  ++counters_.commands;
  const std::string command = upperAscii(p[0]);
  if (command == "DEFINE") {
    // p includes the command word itself, so 3 means two parameters.
    if (p.size() != 3) return kBadParameters;
    return define(p[1], p[2]);
  }
  if (command == "MATCH") {
    if (p.size() != 4) return kBadParameters;
    return match(p[1], p[2], p[3]);
  }
  if (command == "SHOW") return show(p);
  if (command == "CLIENT") return kOk;
  if (command == "STATUS") return p.size() == 1 ? status() : kBadParameters;
  if (command == "QUIT") {
    quit = true;
    return "221 bye\r\n";
  }
  if (command == "OPTION") {
    if (p.size() == 2 && upperAscii(p[1]) == "MIME") {
      mime_ = true;
      return kOk;
    }
    return p.size() == 2 ? "503 command parameter not implemented\r\n" : kBadParameters;
  }
  if (command == "HELP") {
    return "113 help text follows\r\n" +
           text(
               "DEFINE database word         -- look up word in database\n"
               "MATCH database strategy word -- match word in database using strategy\n"
               "SHOW DB                      -- list all accessible databases\n"
               "SHOW DATABASES               -- list all accessible databases\n"
               "SHOW STRAT                   -- list available matching strategies\n"
               "SHOW STRATEGIES              -- list available matching strategies\n"
               "SHOW INFO database           -- provide information about the database\n"
               "SHOW SERVER                  -- provide site-specific information\n"
               "OPTION MIME                  -- use MIME headers\n"
               "CLIENT info                  -- identify client to server\n"
               "STATUS                       -- display timing information\n"
               "HELP                         -- display this help information\n"
               "QUIT                         -- terminate connection\n"
               "\n"
               "The database \"*\" is every database, \"!\" the first that has a match.\n"
               "The strategy \".\" is the server's default (lev).\n") +
           kOk;
  }
  if (command == "AUTH" || command == "SASLAUTH" || command == "SASLRESP") return "502 command not implemented\r\n";
  return kBadCommand;
}

std::string Responder::show(const std::vector<std::string> &p) {
  if (p.size() < 2) return kBadParameters;
  const std::string what = upperAscii(p[1]);
  if ((what == "DB" || what == "DATABASES") && p.size() == 2) {
    const auto &dbs = catalogue_.databases();
    if (dbs.empty()) return "554 no databases present\r\n";
    std::string body;
    for (const Database &d : dbs) body += d.name + " " + quoteWord(d.description) + "\n";
    return "110 " + std::to_string(dbs.size()) + " databases present\r\n" + text(body) + kOk;
  }
  if ((what == "STRAT" || what == "STRATEGIES") && p.size() == 2) {
    std::string body;
    for (const StrategyInfo &s : strategies()) body += std::string(s.name) + " " + quoteWord(s.description) + "\n";
    return "111 " + std::to_string(strategies().size()) + " strategies available\r\n" + text(body) + kOk;
  }
  if (what == "INFO" && p.size() == 3) {
    // Looks for one database by name. "*" and "!" get the 550 reply here, as load() lets no
    // database have such a name.
    const int i = catalogue_.find(p[2]);
    if (i < 0) return kNoDatabase;
    return "112 database information follows\r\n" + text(catalogue_.databases()[i].info) + kOk;
  }
  if (what == "SERVER" && p.size() == 2) {
    std::string body = "tarvik dict serve " + settings_.version + "\n";
    if (!settings_.listen.empty()) body += "listening on " + settings_.listen + "\n";
    body +=
        std::to_string(catalogue_.databases().size()) + " databases\n";  // not where they lie: clients may be remote
    body += "at most " + std::to_string(settings_.maxResults) + " results per answer\n";
    return "114 server information follows\r\n" + text(body) + kOk;
  }
  return kBadParameters;
}

std::string Responder::define(const std::string &db, const std::string &word) {
  bool firstOnly = false;
  const std::vector<int> dbs = databases(db, firstOnly);
  if (dbs.empty()) return catalogue_.databases().empty() ? "554 no databases present\r\n" : kNoDatabase;
  if (!isRequestText(word)) return kBadParameters;
  const std::u16string units = toUnits(word);
  std::vector<Definition> found;
  // "*" goes through the merged lists. In the loop a plain name makes one round, while "!" goes on
  // until a database has given something.
  if (db == "*") {
    if (const int code = session_.defineAll(units, found)) return engineTrouble(code);
  } else {
    for (const int i : dbs) {
      if (found.size() >= settings_.maxResults) break;
      if (const int code = session_.define(i, units, found)) return engineTrouble(catalogue_.databases()[i], code);
      if (firstOnly && !found.empty()) break;
    }
  }
  std::string out;
  size_t shown = 0;
  for (const Definition &d : found) {
    const Database &base = catalogue_.databases()[d.db];
    // A definition whose heading exceeds the line limit is left out before it is counted, so the
    // number in the 150 line agrees with the 151 lines after it: three found and one left out
    // gives "150 2".
    const std::string head = fitLine("151 " + quoteWord(d.word) + " " + base.name + " " + quoteWord(base.description));
    if (head.empty()) continue;
    out += head + text(d.text);
    ++shown;
  }
  // Tests shown and not found, so results that were all left out for their length also read as no
  // match.
  if (shown == 0) return kNoMatch;
  return "150 " + std::to_string(shown) + " definitions retrieved\r\n" + out + kOk;
}

std::string Responder::match(const std::string &db, const std::string &strategy, const std::string &word) {
  bool firstOnly = false;
  const std::vector<int> dbs = databases(db, firstOnly);
  if (dbs.empty()) return catalogue_.databases().empty() ? "554 no databases present\r\n" : kNoDatabase;
  std::optional<Strategy> s;
  // "." is not in the table, so the loop leaves the default as it is. Names are compared as typed,
  // so "LEV" gives the 551 reply.
  if (strategy == ".") s = kDefaultStrategy;
  for (const StrategyInfo &info : strategies())
    if (strategy == info.name) s = info.strategy;
  if (!s) return kNoStrategy;
  if (!isRequestText(word)) return kBadParameters;
  // toUnits() makes one unit of a character, so the limit on wildcard patterns below counts
  // characters and not UTF-8 bytes.
  const std::u16string units = toUnits(word);
  // A wildcard match costs up to pattern length x word length for every
  // word walked: long patterns would let one query hold a thread for long.
  if (*s == Strategy::kWild && units.size() > kMaxWildcardUnits)
    return "501 syntax error, illegal parameters (a wildcard pattern of more than " +
           std::to_string(kMaxWildcardUnits) + " characters)\r\n";
  std::vector<Match> found;
  if (db == "*") {
    if (const int code = session_.matchAll(*s, units, found)) return engineTrouble(code);
  } else {
    for (const int i : dbs) {
      // found grows across the databases, so the limit holds for the reply as a whole and not per
      // database.
      if (found.size() >= settings_.maxResults) break;
      if (const int code = session_.match(i, *s, units, found)) return engineTrouble(catalogue_.databases()[i], code);
      if (firstOnly && !found.empty()) break;
    }
  }
  std::string body;
  size_t shown = 0;
  for (const Match &m : found) {
    const std::string line = catalogue_.databases()[m.db].name + " " + quoteWord(m.word);
    // Skipped lines are not counted, so the number in the 152 line agrees with the lines in the
    // text.
    if (line.size() + 3 > kMaxLineBytes) continue;
    body += line + "\n";
    ++shown;
  }
  if (shown == 0) return kNoMatch;
  return "152 " + std::to_string(shown) + " matches found\r\n" + text(body) + kOk;
}

}  // namespace tarvik::serve
