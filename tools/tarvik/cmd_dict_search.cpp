// tarvik dict lookup / match / fuzzy: words looked up exactly, by wildcard
// and by misspelling. Queries are the operands after DICT or, when there are
// none, the lines of standard input, answered in turn by one open dictionary.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tarvik/fuzzy.h"
#include "tools/common/Glob.h"
#include "tools/tarvik/DictCommands.h"
#include "tools/tarvik/DictSet.h"
#include "tools/tarvik/Dictionary.h"
#include "tools/tarvik/JsonOut.h"

namespace tarvik {

namespace {

// Calls answer(query) for each query (the operands from `first`, else the
// lines of standard input); returns how many found nothing.
template <typename Answer>
size_t eachQuery(const Args &args, size_t first, Answer answer) {
  // The value `answer` returns decides what is counted: each command's callback returns true when
  // its query found something, and the number of false answers comes back here for missingStatus
  // to turn into the exit status.
  return eachWord(args.operands(), first, std::cin, "standard input", answer);
}

// Lines of a batch name their query; a single query from the command line
// needs no such prefix.
bool batch(const Args &args, size_t first) { return args.operands().size() != first + 1; }

// The exact match first, then what only collates equal to the query, each
// group in dictionary order.
template <typename T, typename Word>
void exactFirst(std::vector<T> &found, const std::string &query, Word word) {
  // The partition must be stable, since a plain partition could shuffle both groups out of
  // dictionary order. For the query "Polish", the entries polish, Polish, POLISH become Polish,
  // polish, POLISH.
  std::stable_partition(found.begin(), found.end(), [&](const T &t) { return word(t) == query; });
}

// Messages go to standard error, so standard output holds nothing but results, and a JSON reader
// still gets one line for each query.
void reportMissing(const char *command, const std::string &what) {
  std::fprintf(stderr, "tarvik dict %s: %s\n", command, what.c_str());
}

// The total is printed only from two misses up, because each single miss has already been named by
// reportMissing. One miss therefore gives status 1 without a second message, and three misses give
// status 1 with a total of 3.
int missingStatus(size_t missing, const char *command) {
  if (missing > 1) std::fprintf(stderr, "tarvik dict %s: %zu queries found nothing\n", command, missing);
  return missing == 0 ? 0 : 1;
}

// A missing option means the same as "auto", which asks whether standard output is a terminal,
// since that is where the articles are written. Any word other than the three known ones is a
// usage error rather than a silent default.
bool useColour(const Args &args) {
  const std::string *when = args.value("color");
  if (when == nullptr || *when == "auto") return isatty(STDOUT_FILENO) != 0;
  if (*when == "always") return true;
  if (*when == "never") return false;
  throw UsageError("--color takes auto, always or never, not '" + *when + "'");
}

// Terminal attributes of the importers' styles; other styles stay plain.
const char *styleColour(int32_t style) {
  // The numbers are style codes stored with the article pieces, so a code must keep its meaning
  // here for as long as dictionaries carry it. Each sequence only switches attributes on; render
  // adds the reset.
  switch (style) {
    case 4:
      return "\033[1m";  // headword: bold
    case 5:
      return "\033[36m";  // pronunciation: cyan
    case 6:
      return "\033[32m";  // part of speech: green
    case 7:
      return "\033[1;33m";  // sense number: bold yellow
    case 8:
      return "\033[3m";  // example: italic
    case 9:
      return "\033[35m";  // note: magenta
    case 10:
      return "\033[33m";  // label: yellow
    case 12:
      return "\033[4;34m";  // link: underlined blue
    case 13:
      return "\033[4;36m";  // pair link: underlined cyan
    default:
      // Null tells render to append the text as it is, with neither an attribute nor a reset.
      return nullptr;
  }
}

// Joins the pieces of an article in order. Without colour every piece takes the plain branch, so
// the result is just the pieces' text run together.
std::string render(const Article &a, bool colour) {
  std::string out;
  for (const ArticlePiece &p : a.pieces) {
    const char *c = colour ? styleColour(p.style) : nullptr;
    if (c == nullptr) {
      out += p.text;
      continue;
    }
    // Attributes end before a line break so that a pager shows each line whole.
    size_t from = 0;
    // Each round handles one line of the piece. "ab\n\ncd" in style 5 gives a cyan "ab" with its
    // reset, two bare line breaks, then a cyan "cd" with its reset.
    while (from < p.text.size()) {
      const size_t nl = p.text.find('\n', from);
      const std::string part = p.text.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
      // An empty line gets no attribute and reset pair, so blank lines hold no invisible bytes.
      if (!part.empty()) out += c + part + "\033[0m";
      if (nl == std::string::npos) break;
      out += '\n';
      // Continues after the line break. When the break was the last character, `from` equals the
      // size and the loop ends without an empty round.
      from = nl + 1;
    }
  }
  return out;
}

// Ends every article with exactly one blank line, however many line breaks it came with. The
// trimming works on coloured text too, because render puts line breaks after the reset: a styled
// "ab\n" ends in the break itself and not in an escape sequence. An empty article becomes two line
// breaks.
std::string articleBody(const Article &a, bool colour) {
  std::string body = render(a, colour);
  while (!body.empty() && body.back() == '\n') body.pop_back();
  return body + "\n\n";
}

// Lookup in a single dictionary, which is opened once and serves all queries. For each query the
// entries are gathered from the main word list, ordered by exactFirst, extended from the secondary
// index, then written in one go.
int lookupOne(const Args &args, const DictChoice &choice, bool asJson, bool colour) {
  Dictionary dict(choice.files[0]);
  const std::string name = dict.displayName();
  const size_t missing = eachQuery(args, choice.firstQuery, [&](const std::string &query) {
    const std::u16string q = toUnits(query, "the word '" + query + "'");
    std::vector<Article> found;
    std::vector<int32_t> numbers;
    // This relies on the word list being sorted by the same collation that `compare` uses: the
    // entries equal to the query then lie side by side from lowerBound on, and the first unequal
    // one ends the walk. A query past the last word starts at wordCount and finds nothing.
    for (int32_t i = dict.lowerBound(q); i < dict.wordCount(); ++i) {
      Article a = dict.translation(i);
      if (dict.compare(toUnits(a.word, "a headword"), q) != 0) break;
      // The article is moved from, so its headword has to be compared before this line.
      found.push_back(std::move(a));
      // Entry numbers are kept beside the articles because two entries may share a headword; only
      // the number tells whether an entry was already taken.
      numbers.push_back(i);
    }
    // This reorders `found` but not `numbers`, so the two no longer correspond by position. That
    // does no harm, as `numbers` is only searched for membership from here on.
    exactFirst(found, query, [](const Article &a) -> const std::string & { return a.word; });
    // A key of the secondary index (another written form) leads to its words too.
    for (const int32_t i : dict.secondaryWords(q))
      if (std::find(numbers.begin(), numbers.end(), i) == numbers.end()) {
        // Added after exactFirst has run, so words reached through another written form stay
        // behind all direct matches.
        found.push_back(dict.translation(i));
        // Recording the number also keeps an entry from appearing twice should the secondary index
        // name it again.
        numbers.push_back(i);
      }
    // In JSON form a query without entries still writes a line holding an empty array, so output
    // lines can be paired with queries by counting.
    if (asJson) {
      json results = json::array();
      for (const Article &a : found) results.push_back({{"dict", name}, {"word", a.word}, {"definition", a.plain()}});
      writeOut(dumpLine(results));
    } else {
      std::string out;
      for (const Article &a : found) {
        // The dictionary's name follows each headword here, whereas lookupMerged puts it on a line
        // of its own under a headword shared by several dictionaries.
        out += colour ? "\033[1m" + a.word + "\033[0m  \033[2m[" + name + "]\033[0m\n" : a.word + "  [" + name + "]\n";
        out += articleBody(a, colour);
      }
      writeOut(out);
    }
    if (found.empty()) reportMissing("lookup", "no entry for '" + query + "'");
    return !found.empty();
  });
  return missingStatus(missing, "lookup");
}

// Each headword once, every dictionary's translation under it, headed by the
// dictionary's name.
int lookupMerged(const Args &args, const DictChoice &choice, bool asJson, bool colour) {
  // One merge serves all queries. `seek` and `next` move its position and put the headword found
  // there into `word`, returning false when there is none.
  MergedDictionaries merge(choice.files);
  struct Headword {
    std::string word;
    std::vector<MergedTranslation> translations;
  };
  const size_t missing = eachQuery(args, choice.firstQuery, [&](const std::string &query) {
    // The walk below gathers headwords that collate equal to the query but may be spelt
    // differently. Entries hello, Hello, Hello give two headwords, the second with the
    // translations of both its entries.
    const std::u16string q = toUnits(query, "the word '" + query + "'");
    std::vector<Headword> found;
    std::string word;
    for (bool more = merge.seek(q, word); more && merge.compare(toUnits(word, "a headword"), q) == 0;
         more = merge.next(word)) {
      // A dictionary holding the word twice gives it twice in a row: one headword.
      if (found.empty() || found.back().word != word) found.push_back({word, {}});
      // `translations` takes no argument and speaks for the merge's current position, so it has to
      // be read before the loop header calls `next`.
      for (MergedTranslation &t : merge.translations()) found.back().translations.push_back(std::move(t));
    }
    // Orders the headwords only. The sort that follows orders the translations within each
    // headword by dictionary, and being stable it keeps several articles of one dictionary in the
    // order they were met.
    exactFirst(found, query, [](const Headword &h) -> const std::string & { return h.word; });
    // Under a headword, each dictionary's articles together, in the order given.
    for (Headword &h : found)
      std::stable_sort(
          h.translations.begin(), h.translations.end(),
          [](const MergedTranslation &x, const MergedTranslation &y) { return x.dictionary < y.dictionary; });
    // The headwords gathered so far are handed to secondaryTranslations. What comes back is still
    // looked up in `found`, because several results may carry the same new word and belong under
    // one headword.
    std::vector<std::string> shown;
    for (const Headword &h : found) shown.push_back(h.word);
    for (MergedTranslation &t : merge.secondaryTranslations(q, shown)) {
      auto at = std::find_if(found.begin(), found.end(), [&](const Headword &h) { return h.word == t.article.word; });
      // `at` is taken from insert's return value because the insertion may reallocate the vector,
      // which would leave older iterators invalid.
      if (at == found.end()) at = found.insert(found.end(), {t.article.word, {}});
      at->translations.push_back(std::move(t));
    }
    // Counts articles, not headwords. A headword without translations adds no object to the JSON
    // list and nothing to this count, so both output forms agree on whether the query was
    // answered.
    size_t results = 0;
    if (asJson) {
      json list = json::array();
      for (const Headword &h : found)
        for (const MergedTranslation &t : h.translations)
          list.push_back({{"dict", merge.names()[t.dictionary]}, {"word", h.word}, {"definition", t.article.plain()}});
      results = list.size();
      writeOut(dumpLine(list));
    } else {
      std::string out;
      for (const Headword &h : found) {
        out += colour ? "\033[1m" + h.word + "\033[0m\n" : h.word + "\n";
        for (const MergedTranslation &t : h.translations) {
          // MergedTranslation::dictionary is a position in `names()`, the same number the sort
          // above compares.
          const std::string &name = merge.names()[t.dictionary];
          out += colour ? "\033[2m[" + name + "]\033[0m\n" : "[" + name + "]\n";
          out += articleBody(t.article, colour);
          ++results;
        }
      }
      writeOut(out);
    }
    if (results == 0) reportMissing("lookup", "no entry for '" + query + "'");
    return results != 0;
  });
  return missingStatus(missing, "lookup");
}

// Chooses between the two ways of looking up. `asJson` is settled first because JSON output is
// never coloured, and with it set the terminal is not even asked. Whichever function runs returns
// the exit status.
int runLookup(const Args &args) {
  const bool asJson = args.has("json"), colour = !asJson && useColour(args);
  const DictChoice choice = chooseDictionaries(args);
  return choice.files.size() == 1 ? lookupOne(args, choice, asJson, colour)
                                  : lookupMerged(args, choice, asJson, colour);
}

using trvtools::globMatch;

// Two characters match when equal, or when the collation holds them equal and
// neither is ignorable (otherwise every mark would match every other).
template <typename Compare>
auto sameCharacter(Compare compare) {
  // Builds the character test that globMatch applies to a pattern character and a headword
  // character. `compare` is copied into the result, but the callers' lambdas hold their dictionary
  // or merge by reference, so the test must not outlive that object.
  return [compare](char16_t a, char16_t b) {
    if (a == b) return true;
    const std::u16string x(1, a), y(1, b);
    // An ignorable character is one that collates equal to the empty string. Where punctuation is
    // ignored, "!" and "-" compare equal to each other, yet the two extra tests keep them apart,
    // while "a" and "A" still match. Identical characters were accepted before this, so "!" in a
    // pattern still finds "!".
    return compare(x, y) == 0 && compare(x, u"") != 0 && compare(y, u"") != 0;
  };
}

// Without the option the limit is INT64_MAX, a number no list of words reaches, so callers need no
// separate case for "unlimited". A given limit is at least 1.
int64_t matchLimit(const Args &args) {
  if (auto v = args.value("count")) return parseNumber(*v, 1, INT64_MAX, "--count");
  return INT64_MAX;
}

// Pattern search in a single dictionary. It walks the sorted word list, tests each headword with
// globMatch and stops at the end of the possible range or at the limit.
int matchOne(const Args &args, const DictChoice &choice) {
  const int64_t limit = matchLimit(args);
  // `named` is true for several operands and also when there are none, as the number of operands
  // then equals firstQuery rather than firstQuery + 1. Patterns from standard input are therefore
  // named even if only one line arrives.
  const bool asJson = args.has("json"), named = batch(args, choice.firstQuery);
  Dictionary dict(choice.files[0]);
  const auto same =
      sameCharacter([&dict](const std::u16string &a, const std::u16string &b) { return dict.compare(a, b); });
  const size_t missing = eachQuery(args, choice.firstQuery, [&](const std::string &query) {
    const std::u16string pattern = toUnits(query, "the pattern '" + query + "'");
    // The text before the first wildcard: "ab*c?" gives "ab". A pattern without wildcards is its
    // own prefix, because find_first_of then returns npos and substr takes everything. "*ing"
    // gives an empty prefix, and the whole dictionary has to be walked from entry 0.
    const std::u16string prefix = pattern.substr(0, pattern.find_first_of(u"?*"));
    std::vector<std::string> words;
    // Every match begins with the literal prefix: walk from it, stop past it.
    for (int32_t i = prefix.empty() ? 0 : dict.lowerBound(prefix);
         i < dict.wordCount() && int64_t(words.size()) < limit; ++i) {
      const std::string word = dict.wordAt(i);
      const std::u16string units = toUnits(word, "a headword");
      // The headword is cut to the prefix's length before comparing, and only a greater result
      // stops the walk. With the prefix "ab", "abc" is cut to "ab" and goes on, while "b" is
      // greater and ends it. Where the collation ignores "-", "a-bc" is cut to "a-", which sorts
      // below "ab", so the walk rightly goes on to globMatch.
      if (!prefix.empty() && dict.compare(units.substr(0, prefix.size()), prefix) > 0) break;
      // A word of several entries is one match.
      if (globMatch(pattern, units, same) && (words.empty() || words.back() != word)) words.push_back(word);
    }
    std::string out;
    if (asJson) {
      out = dumpLine(json(words));
    } else {
      // Only the text form repeats the query; in JSON the order of the lines tells which pattern
      // each answers.
      for (const std::string &w : words) out += (named ? query + "\t" : "") + w + "\n";
    }
    writeOut(out);
    if (words.empty()) reportMissing("match", "nothing matches '" + query + "'");
    return !words.empty();
  });
  return missingStatus(missing, "match");
}

// The names of the dictionaries of a merge, as JSON.
json namesOf(const MergedDictionaries &merge, const std::vector<uint32_t> &dictionaries) {
  json names = json::array();
  for (const uint32_t d : dictionaries) names.push_back(merge.names()[d]);
  return names;
}

// Pattern search over merged dictionaries, with the same prefix walk as matchOne but also
// collecting which dictionaries hold each word.
int matchMerged(const Args &args, const DictChoice &choice) {
  const int64_t limit = matchLimit(args);
  const bool asJson = args.has("json"), named = batch(args, choice.firstQuery);
  MergedDictionaries merge(choice.files);
  const auto same =
      sameCharacter([&merge](const std::u16string &a, const std::u16string &b) { return merge.compare(a, b); });
  const size_t missing = eachQuery(args, choice.firstQuery, [&](const std::string &query) {
    const std::u16string pattern = toUnits(query, "the pattern '" + query + "'");
    const std::u16string prefix = pattern.substr(0, pattern.find_first_of(u"?*"));
    struct Found {
      std::string word;
      std::vector<uint32_t> dictionaries;
    };
    std::vector<Found> found;
    std::string word;
    for (bool more = prefix.empty() ? merge.seekIndex(0, word) : merge.seek(prefix, word); more;
         more = merge.next(word)) {
      const std::u16string units = toUnits(word, "a headword");
      // The same stopping rule as in matchOne: a cut headword greater than the prefix means that
      // no later one can match.
      if (!prefix.empty() && merge.compare(units.substr(0, prefix.size()), prefix) > 0) break;
      if (!globMatch(pattern, units, same)) continue;
      if (found.empty() || found.back().word != word) {
        // The limit is tested only when a new headword would begin, not in the loop's condition,
        // so that further entries of the last accepted word can still add their dictionaries. With
        // a limit of 1 and the entries cat, cat, cats, the second "cat" is still merged into the
        // first and "cats" ends the walk.
        if (int64_t(found.size()) == limit) break;
        found.push_back({word, {}});
      }
      // A dictionary holding the word more than once is listed once, in the order first met.
      for (const uint32_t d : merge.holders())
        if (std::find(found.back().dictionaries.begin(), found.back().dictionaries.end(), d) ==
            found.back().dictionaries.end())
          found.back().dictionaries.push_back(d);
    }
    std::string out;
    if (asJson) {
      json list = json::array();
      for (const Found &f : found) list.push_back({{"word", f.word}, {"dicts", namesOf(merge, f.dictionaries)}});
      out = dumpLine(list);
    } else {
      for (const Found &f : found) out += (named ? query + "\t" : "") + f.word + "\n";
    }
    writeOut(out);
    if (found.empty()) reportMissing("match", "nothing matches '" + query + "'");
    return !found.empty();
  });
  return missingStatus(missing, "match");
}

// Hands over to the direct or the merged search by the number of files chosen, not by how they
// were given: a folder that yields one dictionary is read directly.
int runMatch(const Args &args) {
  const DictChoice choice = chooseDictionaries(args);
  return choice.files.size() == 1 ? matchOne(args, choice) : matchMerged(args, choice);
}

// Ties FuzzySearchClose to scope, so the context is closed on every way out of a query, a thrown
// error included. `ctx` is value-initialised, which means the destructor never passes on
// indeterminate fields even when the initialising call fails early. The searches hold the guard
// through a unique_ptr, so there is one owner and one close.
struct FuzzyGuard {
  FuzzySearchContext ctx{};
  ~FuzzyGuard() { FuzzySearchClose(&ctx); }
};

// The defaults used when neither option is given. `maxDistance` is not the user's number but one
// more than it, which leaves 0 to mean that no --max-distance was given.
struct FuzzySettings {
  int32_t count = 10, maxDistance = 0;
};

// Reads both options. A --max-distance of 0 is stored as 1 and 2 as 3, so asking for distance 0
// stays distinct from not asking. The upper bound of TRV_FUZZY_MAX_LENGTH - 2 keeps the stored
// value below TRV_FUZZY_MAX_LENGTH.
FuzzySettings fuzzySettings(const Args &args) {
  FuzzySettings s;
  if (auto v = args.value("count")) s.count = int32_t(parseNumber(*v, 1, 10000, "--count"));
  if (auto v = args.value("max-distance"))
    s.maxDistance = int32_t(parseNumber(*v, 0, TRV_FUZZY_MAX_LENGTH - 2, "--max-distance")) + 1;
  return s;
}

// Converts the query and rejects one of TRV_FUZZY_MAX_LENGTH units or more before any search
// context is set up. The length is counted in UTF-16 units, in which a character outside the basic
// plane takes two.
std::u16string fuzzyPattern(const std::string &query) {
  const std::u16string pattern = toUnits(query, "the word '" + query + "'");
  if (pattern.size() >= TRV_FUZZY_MAX_LENGTH)
    throw Failure("the word '" + query + "' is too long for the fuzzy search (at most " +
                  std::to_string(TRV_FUZZY_MAX_LENGTH - 1) + " characters)");
  return pattern;
}

// Works on a local copy, so the result stays untouched while its last unit is overwritten with
// zero. That terminates the word even if it filled the whole field. The copy takes
// TRV_FUZZY_WORD_UNITS units, so the field in the result must be at least that large.
std::string fuzzyWord(const FuzzyResultW &r) {
  uint16_t word[TRV_FUZZY_WORD_UNITS];
  std::memcpy(word, r.word, sizeof word);
  word[TRV_FUZZY_WORD_UNITS - 1] = 0;
  return toUtf8(word);
}

// Misspelling search in a single dictionary. Options are read before the dictionary is opened, so
// a bad number is reported without touching the file.
int fuzzyOne(const Args &args, const DictChoice &choice) {
  const FuzzySettings settings = fuzzySettings(args);
  const bool asJson = args.has("json"), named = batch(args, choice.firstQuery);
  Dictionary dict(choice.files[0]);
  const size_t missing = eachQuery(args, choice.firstQuery, [&](const std::string &query) {
    const std::u16string pattern = fuzzyPattern(query);
    // Each query gets a fresh context, so no result of one query can show up in the next. It is
    // declared after `pattern` and therefore destroyed before it, which keeps the text passed to
    // FuzzySearchInitW alive until the context is closed.
    auto search = std::make_unique<FuzzyGuard>();
    dict.check(FuzzySearchInitW(&search->ctx, reinterpret_cast<const uint16_t *>(pattern.c_str()), settings.count,
                                settings.maxDistance),
               "fuzzy search");
    // Runs the search into the context initialised just above; the results are then read from
    // `resultsW`, of which the first `ctx.count` are valid.
    dict.check(ExtractorFuzzySearch(dict.ctx(), &search->ctx, 0, nullptr, 0, nullptr, nullptr), "fuzzy search");
    json results = json::array();
    std::string out;
    for (int32_t i = 0; i < search->ctx.count; ++i) {
      const FuzzyResultW &r = search->ctx.resultsW[i];
      const int32_t distance = r.distance;
      if (asJson)
        results.push_back({{"word", fuzzyWord(r)}, {"distance", distance}});
      else
        out += (named ? query + "\t" : "") + std::to_string(distance) + "\t" + fuzzyWord(r) + "\n";
    }
    // Results are written in the order the context holds them; nothing is sorted here.
    writeOut(asJson ? dumpLine(results) : out);
    if (search->ctx.count == 0) reportMissing("fuzzy", "nothing near '" + query + "'");
    return search->ctx.count != 0;
  });
  return missingStatus(missing, "fuzzy");
}

// Misspelling search over merged dictionaries. It asks for more results than it will show, then
// folds those with the same word into one entry that lists its dictionaries.
int fuzzyMerged(const Args &args, const DictChoice &choice) {
  const FuzzySettings settings = fuzzySettings(args);
  const bool asJson = args.has("json"), named = batch(args, choice.firstQuery);
  MergedDictionaries merge(choice.files);
  std::vector<uint32_t> ids;
  // Position d in `ids` holds the dictId of dictionary d. Results name their source by that id in
  // `tag`, while the output needs the position, which is what namesOf turns into a name.
  for (uint32_t d = 0; d < merge.names().size(); ++d) ids.push_back(MergeGetDictionary(merge.ctx(), d)->dictId);
  const size_t missing = eachQuery(args, choice.firstQuery, [&](const std::string &query) {
    const std::u16string pattern = fuzzyPattern(query);
    auto search = std::make_unique<FuzzyGuard>();
    // Room for the same word from every dictionary: each word is shown once.
    const int32_t room = int32_t(std::min<size_t>(size_t(settings.count) * ids.size(), 10000));
    merge.check(
        FuzzySearchInitW(&search->ctx, reinterpret_cast<const uint16_t *>(pattern.c_str()), room, settings.maxDistance),
        "fuzzy search");
    merge.check(MergeFuzzySearch(merge.ctx(), &search->ctx, 0, nullptr, nullptr), "fuzzy search");
    struct Found {
      std::string word;
      int32_t distance;
      std::vector<uint32_t> dictionaries;
    };
    std::vector<Found> found;
    for (int32_t i = 0; i < search->ctx.count; ++i) {
      const FuzzyResultW &r = search->ctx.resultsW[i];
      const std::string word = fuzzyWord(r);
      const int32_t distance = r.distance, tag = r.tag;
      // All words found so far are searched, not just the last one, as the same word from two
      // dictionaries need not come in adjacent results.
      auto at = std::find_if(found.begin(), found.end(), [&](const Found &f) { return f.word == word; });
      if (at == found.end()) {
        // `continue` and not `break`: once enough words are held, later results may still belong
        // to one of them and add a dictionary. With a count of 1 and the results cat, car, cat,
        // "car" is passed over and the second "cat" still adds its source.
        if (int32_t(found.size()) == settings.count) continue;
        // The distance is taken from the first result for the word; later ones only add
        // dictionaries.
        at = found.insert(found.end(), {word, distance, {}});
      }
      // Translates the tag back to a position, and adds it only if this word does not list it yet.
      for (uint32_t d = 0; d < ids.size(); ++d)
        if (int32_t(ids[d]) == tag &&
            std::find(at->dictionaries.begin(), at->dictionaries.end(), d) == at->dictionaries.end())
          at->dictionaries.push_back(d);
    }
    json results = json::array();
    std::string out;
    for (const Found &f : found) {
      if (asJson)
        results.push_back({{"word", f.word}, {"distance", f.distance}, {"dicts", namesOf(merge, f.dictionaries)}});
      else
        out += (named ? query + "\t" : "") + std::to_string(f.distance) + "\t" + f.word + "\n";
    }
    writeOut(asJson ? dumpLine(results) : out);
    if (found.empty()) reportMissing("fuzzy", "nothing near '" + query + "'");
    return !found.empty();
  });
  return missingStatus(missing, "fuzzy");
}

// Like the other two run functions, settles the dictionaries first and then picks the direct or
// the merged search; its return value is the exit status.
int runFuzzy(const Args &args) {
  const DictChoice choice = chooseDictionaries(args);
  return choice.files.size() == 1 ? fuzzyOne(args, choice) : fuzzyMerged(args, choice);
}

// Each entry gives the long name, the short letter (0 for none) and whether a value follows. The
// long names must stay the same as the strings passed to args.has and args.value above.
constexpr OptionSpec kLookupOptions[] = {{"json", 'j', false}, {"color", 0, true}, {"dict", 'd', true}};
constexpr OptionSpec kMatchOptions[] = {{"json", 'j', false}, {"count", 'c', true}, {"dict", 'd', true}};
constexpr OptionSpec kFuzzyOptions[] = {
    {"json", 'j', false}, {"count", 'c', true}, {"max-distance", 0, true}, {"dict", 'd', true}};

}  // namespace

// The paragraph every search command's help shares.
#define TARVIK_DICT_SEVERAL                                                        \
  "With -d the dictionaries are named by options and every operand is a query:\n"  \
  "-d DICT again and again, or -d FOLDER for every dictionary in FOLDER. Two or\n" \
  "more of them are merged into one word list, each headword once: they must be\n" \
  "of one language pair (a dictionary without a pair language joins any pair of\n" \
  "its language). One dictionary is read directly, as DICT is.\n"
// The text begins in mid-sentence on purpose: each command's help breaks off after "command line,"
// and this continues the list of statuses. Being plain string literals, both macros are joined to
// their neighbours when compiled.
#define TARVIK_DICT_SEVERAL_STATUS                                                        \
  "3 when the dictionaries given together (-d) are not of one language pair,\n"        \
  "4 when a dictionary is damaged or not a dictionary.\n"

// Ties the name, summary, help, option table and run function of one command together. The output
// described in the help is built by hand in lookupOne and lookupMerged, so a change of layout
// there has to be made here as well.
const Command kDictLookupCommand{"lookup", "print the translations of words",
                                 "usage: tarvik dict lookup [--json] [--color WHEN] DICT [WORD...]\n"
                                 "       tarvik dict lookup [--json] [--color WHEN] -d DICT|FOLDER... [WORD...]\n"
                                 "\n"
                                 "Prints the translation of every entry of DICT whose headword equals WORD\n"
                                 "in the dictionary's collation (which ignores case, and in imported\n"
                                 "dictionaries punctuation: \"hello\" finds \"Hello!\"), the entry written\n"
                                 "exactly as WORD first, then those that only collate equal, then those that\n"
                                 "another written form of the secondary index leads to. With no WORD, the\n"
                                 "lines of standard input are the words, answered in turn.\n"
                                 "\n"
                                 "Each entry is shown as a line \"HEADWORD  [DICTIONARY NAME]\", the article\n"
                                 "and a blank line. Merged dictionaries show each headword once on a line of\n"
                                 "its own, and under it every dictionary's article as \"[DICTIONARY NAME]\",\n"
                                 "the article and a blank line. On a terminal the article's styles are\n"
                                 "colours: headwords bold, pronunciations cyan, parts of speech green, sense\n"
                                 "numbers yellow, examples italic, notes magenta, labels yellow, links\n"
                                 "underlined. A link shows the word it leads to.\n"
                                 "\n" TARVIK_DICT_SEVERAL
                                 "\n"
                                 "options:\n"
                                 "  -d, --dict DICT     a dictionary, or FOLDER: every one in it (repeatable)\n"
                                 "  -j, --json          one line per WORD: a JSON array with one object per\n"
                                 "                      article, {\"dict\": NAME, \"word\": HEADWORD,\n"
                                 "                      \"definition\": ARTICLE TEXT} ([] when none)\n"
                                 "      --color WHEN    auto (default: colours on a terminal), always, never\n"
                                 "\n"
                                 "Exit status: 0 when every WORD was found, 1 when some were not (one line\n"
                                 "each on standard error) or a dictionary cannot be read, 2 for a bad\n"
                                 "command line,\n" TARVIK_DICT_SEVERAL_STATUS,
                                 kLookupOptions, runLookup};

// The help's line forms follow matchOne and matchMerged: plain strings in JSON for one dictionary,
// objects with "dicts" for several.
const Command kDictMatchCommand{"match", "print the words that match a wildcard pattern",
                                "usage: tarvik dict match [--json] [--count N] DICT [PATTERN...]\n"
                                "       tarvik dict match [--json] [--count N] -d DICT|FOLDER... [PATTERN...]\n"
                                "\n"
                                "Prints the words of DICT that match PATTERN, one a line, in dictionary\n"
                                "order: \"?\" stands for one character, \"*\" for any run of characters, and\n"
                                "other characters match what the dictionary's collation holds equal. With\n"
                                "no PATTERN, the lines of standard input are the patterns. When more than\n"
                                "one pattern is answered each line starts with its pattern and a TAB.\n"
                                "\n" TARVIK_DICT_SEVERAL
                                "\n"
                                "options:\n"
                                "  -d, --dict DICT     a dictionary, or FOLDER: every one in it (repeatable)\n"
                                "  -j, --json          one line per PATTERN: a JSON array of the words; for\n"
                                "                      merged dictionaries of {\"word\": WORD, \"dicts\": [NAME...]}\n"
                                "  -c, --count N       at most N words per pattern\n"
                                "\n"
                                "Exit status: 0 when every PATTERN matched, 1 when some did not or a\n"
                                "dictionary cannot be read, 2 for a bad command line,\n" TARVIK_DICT_SEVERAL_STATUS,
                                kMatchOptions, runMatch};

// The default of 10 in this text is written out by hand and has to follow FuzzySettings::count.
const Command kDictFuzzyCommand{"fuzzy", "print the words nearest to a misspelt word, with their distance",
                                "usage: tarvik dict fuzzy [--json] [--count N] [--max-distance D] DICT [WORD...]\n"
                                "       tarvik dict fuzzy [OPTIONS] -d DICT|FOLDER... [WORD...]\n"
                                "\n"
                                "Prints the words of DICT nearest to WORD, nearest first: the distance (the\n"
                                "number of characters inserted, deleted, replaced or swapped with their\n"
                                "neighbour), a TAB and the word. Characters compare exactly. With no WORD,\n"
                                "the lines of standard input are the words. When more than one word is\n"
                                "answered each line starts with its word and a TAB. Merged dictionaries give\n"
                                "each word once.\n"
                                "\n" TARVIK_DICT_SEVERAL
                                "\n"
                                "options:\n"
                                "  -d, --dict DICT       a dictionary, or FOLDER: every one in it (repeatable)\n"
                                "  -j, --json            one line per WORD: a JSON array of\n"
                                "                        {\"word\": WORD, \"distance\": N}, with \"dicts\": [NAME...]\n"
                                "                        for merged dictionaries\n"
                                "  -c, --count N         at most N results per word (default 10)\n"
                                "      --max-distance D  only words at most D away\n"
                                "\n"
                                "Exit status: 0 when every WORD found a word, 1 when some did not or a\n"
                                "dictionary cannot be read, 2 for a bad command line,\n" TARVIK_DICT_SEVERAL_STATUS,
                                kFuzzyOptions, runFuzzy};

#undef TARVIK_DICT_SEVERAL
#undef TARVIK_DICT_SEVERAL_STATUS

}  // namespace tarvik
