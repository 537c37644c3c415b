// The query layer: one answer to each dictionary question, whatever the host.
// `tarvik dict`, the DICT server and the web page are its hosts: a host reads
// its input, asks the layer, and renders the plain values it gets back
// (terminal colours, plain text, JSON, DICT text, HTML). The layer reaches the
// engine only through its exported C functions, as any host would.
//
// Ownership and threads. A Catalogue is filled once (add, then finish) and
// from then on only read: any number of threads may share one const
// catalogue, and it must outlive every session made from it. All engine
// state lives in a Session: the decoder contexts (and a merge, for listing a
// group) are opened the first time a query needs them and closed with the
// session. A session is used by one thread at a time (a server keeps one per
// connection); sessions of one catalogue are independent of each other.
// Answers are plain values (UTF-8 text, styled pieces, catalogue indexes)
// that own their memory and outlive the session that made them. Nothing here
// throws across these calls: every failure is a Status, and one failed
// query leaves the session ready for the next.
//
// Text. Queries and answers are UTF-8. Inside, texts are the engine's UTF-16
// units; a character beyond U+FFFF travels as its two surrogates (a
// dictionary stores each as three bytes of its UTF-8 text), and the layer
// turns them back into one character at its edges.
//
// Matching. Every strategy compares texts the way lookups do: through the
// dictionary's collation (case, accents and ignorable characters such as
// punctuation folded away), except that kana keep their voicing marks
// (hiragana and katakana still match each other). Readings and other written
// forms (a dictionary's secondary index) are searched like headwords.
#ifndef TARVIK_TOOLS_QUERY_QUERY_H
#define TARVIK_TOOLS_QUERY_QUERY_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::query {

// ---- Outcomes ------------------------------------------------------------------

enum class Fault : uint8_t {
  kNone,
  kBadQuery,      // the query cannot be asked as it stands (not UTF-8, too long, a bad pattern)
  kCannotOpen,    // a dictionary file is missing, unreadable or a folder
  kDamaged,       // a dictionary is damaged or not the dictionary of its name
  kPairMismatch,  // dictionaries of several language pairs where one word list is asked for
  kOutOfRange,    // a position past the end of a list
  kUnavailable,   // anything else the engine refused (out of memory, a missing pair dictionary)
};

struct Status {
  Fault fault = Fault::kNone;
  int code = 0;         // the engine's code, when it gave one
  std::string message;  // one line naming the file or the query (queries cut short, control bytes escaped)
  bool ok() const { return fault == Fault::kNone; }
};

// ---- The catalogue ---------------------------------------------------------------

struct DictionaryInfo {
  std::string file;         // FOLDER/ID.prc as given or found
  std::string folder;       // its folder, ending with "/"
  std::string id;           // the file name before ".prc": 1 to 4 bytes
  uint32_t identifier = 0;  // id as a four-byte code, first letter lowest
  std::string name;         // full name, else short name, else id (UTF-8)
  uint32_t language = 0, pairLanguage = 0;
  uint32_t pairIdentifier = 0;  // the pair dictionary's code; 0 without one
  bool unicode = false;
  int32_t wordCount = 0;
  int group = -1;  // index into Catalogue::groups()
};

// The dictionaries of one language pair: answered as one merged list (each
// headword once, with every member's articles under it). A dictionary whose
// pair language is its own language joins the first group of its language.
struct Group {
  uint32_t language = 0, pairLanguage = 0;
  std::vector<int> members;  // dictionary indexes, in catalogue order (at most 32)
};

class Catalogue {
 public:
  Catalogue();
  ~Catalogue();
  Catalogue(const Catalogue &) = delete;
  Catalogue &operator=(const Catalogue &) = delete;

  // Adds the dictionary FOLDER/ID.prc. Its file is checked against its own
  // directory and opened once for its header; a file already added (by any
  // name) is not added twice. Fails with kCannotOpen, kDamaged, or
  // kBadQuery for a name that is no FOLDER/ID.prc.
  Status addFile(const std::string &file);
  // Adds every FOLDER/ID.prc of a folder, by name. Files that do not open
  // as dictionaries, or that accept() turns down (it returns the reason),
  // are passed over and named in skipped(). Fails only when the folder
  // cannot be read.
  Status addFolder(const std::string &folder, const std::function<std::string(const std::string &id)> &accept = {});
  // A file or a folder, as the path names.
  Status add(const std::string &path);
  // Groups the dictionaries by language pair and reads each group's merged
  // collation. Call once, after the last add. Fails with kBadQuery for more
  // than 32 dictionaries of one pair, kUnavailable when the links a merge of
  // several folders needs cannot be made.
  Status finish();
  // For long-lived hosts (a server, a web page), before the catalogue is
  // shared: the index that answers lev, fuzzy, suffix, substring and
  // wildcards beginning with a wildcard is built the first time a query of
  // a list needs it. Otherwise it is built at the second such query (the
  // first walks the list), so that a one-shot query costs no more.
  void buildIndexesAtOnce();

  const std::vector<DictionaryInfo> &dictionaries() const;
  const std::vector<Group> &groups() const;
  const std::vector<std::string> &skipped() const;  // "FILE: reason", one each
  // The dictionary of that identifier, -1 when none.
  int find(std::string_view id) const;

  struct Impl;
  const Impl &impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// ---- What a query looks at ---------------------------------------------------------

// One dictionary as it stands, one group merged (a group of one is its
// dictionary), or every group in turn (the answers grouped, group by group).
struct Scope {
  enum Kind : uint8_t { kDictionary, kGroup, kAll } kind = kAll;
  int index = 0;
  static Scope dictionary(int d) { return {kDictionary, d}; }
  static Scope group(int g) { return {kGroup, g}; }
  static Scope all() { return {kAll, 0}; }
};

// ---- Answers -------------------------------------------------------------------------

// One piece of an article as the dictionary styles it. Imported dictionaries
// use the styles of styleName(); others their own numbers.
struct Piece {
  int32_t style = 0;
  std::string text;
};

// How a define reached an article.
enum class Reach : uint8_t {
  kExact,      // the headword is the query, letter for letter
  kCollation,  // the headword equals the query in the dictionary's collation
  kOtherForm,  // another written form (or a reading) equal to the query leads to it
  kBaseForm,   // no entry has the query: a base form of it (Hunspell's) has this one
};

struct Article {
  int dictionary = -1;
  int group = -1;
  std::string headword;
  std::vector<Piece> pieces;
  Reach reach = Reach::kExact;
  std::string via;           // kOtherForm: the written form that led here; kBaseForm: the base form
  std::string text() const;  // the pieces joined: the article as plain text
};

// The articles of a define, in the order to show them: group by group; in a
// group the headwords written exactly as the query first, then those that
// collate equal, then those reached through other forms; a headword's
// articles together, dictionary by dictionary in catalogue order. Each
// article at most once.
struct Definition {
  std::vector<Article> articles;
  bool truncated = false;  // more articles were left out by the limit
};

struct Match {
  std::string word;               // a headword, or another written form
  std::vector<int> dictionaries;  // the dictionaries holding it, ascending
  int group = -1;
  int32_t distance = -1;   // edits from the query (lev, fuzzy); -1 for other strategies
  bool otherForm = false;  // an item of a secondary index (a reading), not a headword
};

// Words in list order (lev and fuzzy: nearest first, then list order), each
// text once per group.
struct MatchList {
  std::vector<Match> matches;
  bool truncated = false;  // more matches were left out by the limit
};

// ---- Strategies ------------------------------------------------------------------

enum class Strategy : uint8_t {
  kExact,       // equal to the query
  kPrefix,      // beginning with the query
  kNPrefix,     // "SKIP#COUNT#PREFIX": COUNT prefix matches after the first SKIP
  kSubstring,   // holding the query anywhere
  kSuffix,      // ending with the query
  kWildcard,    // "?" one character, "*" any run
  kRegex,       // a POSIX extended regular expression, found anywhere in the headword
  kBasicRegex,  // a POSIX basic regular expression
  kSoundex,     // the same Soundex code
  kLev,         // at most one edit (insert, delete, replace, swap neighbours)
  kFuzzy,       // at most two edits (or MatchOptions::maxDistance), nearest first
  kWord,        // the query's words stand among the headword's words
  kFirst,       // the headword's first words are the query's
  kLast,        // the headword's last words are the query's
  kBaseForm,    // the base forms of the query that are headwords (Hunspell's dictionary of the language)
};

struct StrategyInfo {
  Strategy strategy;
  const char *name;         // the DICT protocol's name of it (dictd's)
  const char *description;  // one line for SHOW STRAT
};
// Every strategy, in the order a server lists them.
std::span<const StrategyInfo> strategies();
// The strategy of a name ("re", "wild", …; also "regexp", "wildcard"); none for an unknown name.
std::optional<Strategy> strategyNamed(std::string_view name);

constexpr int32_t kNoDistanceLimit = -1;

struct MatchOptions {
  size_t limit = SIZE_MAX;  // at most this many matches in all
  // kFuzzy: the most edits a match may need (none: the strategy's own, 2);
  // kNoDistanceLimit ranks every word (the nearest `limit` words).
  std::optional<int32_t> maxDistance;
};

// ---- Descriptions ------------------------------------------------------------------

struct InfoText {
  std::string name;
  std::vector<Piece> pieces;
};

// What a dictionary says about itself.
struct Description {
  uint32_t formatVersion = 0;
  std::optional<std::vector<uint8_t>> versionRecord;  // 8 bytes, when the file has one
  std::string languageName, pairLanguageName;         // the languages' English names ("" when unknown)
  bool pairOpens = false;                             // the pair dictionary's file opens beside it
  std::string pairProblem;                            // why it does not, when it has one
  int32_t secondaryItems = -1;                        // -1: no secondary index
  bool headwordIndex = false, packedWordList = false, storedLengths = false;
  uint32_t quickAccessEntries = 0, styles = 0;
  // The header's names, by label: full name, short name, thematic name,
  // pair name, short pair name, language name, pair language name, author,
  // site, description.
  std::vector<std::pair<std::string, std::string>> names;
  std::vector<InfoText> infoTexts;
};

// One word of a list.
struct ListedWord {
  int32_t number = 0;  // its number in the list (a merged list counts a word once for each member holding it)
  std::string word;
  std::vector<std::string> leadsTo;  // a secondary index's item: the headwords it leads to
};

// ---- The session ---------------------------------------------------------------------

class Session {
 public:
  explicit Session(const Catalogue &catalogue);
  ~Session();
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  // The articles of a word: the headwords equal to it (exact form first,
  // then collation-equal), then every item of a secondary index equal to it
  // leads to its words; each article once; at most limit articles. A group
  // with none of these gives the articles of the word's base forms
  // (Reach::kBaseForm), when Hunspell knows the group's language.
  Status define(const Scope &scope, std::string_view word, size_t limit, Definition &out);
  // The words that match query by strategy.
  Status match(const Scope &scope, Strategy strategy, std::string_view query, const MatchOptions &options,
               MatchList &out);
  // Completions of a typed prefix: the next `count` words (headwords and
  // other forms) that begin with it, in list order.
  Status complete(const Scope &scope, std::string_view prefix, size_t count, MatchList &out);

  // The words of a dictionary or of a group's merged list, from the first
  // not before `from` (or from number `number`), at most count. A number past
  // the last word is kOutOfRange. Scope kAll over several groups is
  // kPairMismatch.
  Status list(const Scope &scope, std::optional<std::string_view> from, int32_t number, size_t count,
              std::vector<ListedWord> &out);
  // The items of a dictionary's secondary index the same way (kUnavailable without one).
  Status listOtherForms(int dictionary, std::optional<std::string_view> from, int32_t number, size_t count,
                        std::vector<ListedWord> &out);
  Status describe(int dictionary, Description &out);

  // Tests: answer every strategy by walking the lists, never through a
  // faster finder the catalogue offers (the walk is the reference).
  void useReferenceOnly(bool on);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// ---- Helpers for hosts -----------------------------------------------------------------

// The name of an imported dictionary's style: "headword", "pronunciation",
// "part-of-speech", "sense", "example", "note", "label", "link",
// "pair-link"; "text" for the rest.
const char *styleName(int32_t style);

// A text of a query or a dictionary made safe to show on one line of a
// message: control characters and bytes that are not UTF-8 as \xNN, cut
// after `most` characters with "…".
std::string shown(std::string_view text, size_t most = 64);
// A four-byte code (a language, an identifier) as its letters, first letter
// in the lowest byte; zero bytes left out, others not printable ASCII as "?".
std::string codeLetters(uint32_t code);

// Dictionary text made safe for a terminal: control characters other than
// tab and line feed (and bytes that are not UTF-8) shown as "?".
std::string printable(std::string_view text);

}  // namespace tarvik::query

#endif  // TARVIK_TOOLS_QUERY_QUERY_H
