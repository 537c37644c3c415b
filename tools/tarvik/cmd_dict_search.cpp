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
#include "tools/tarvik/DictCommands.h"
#include "tools/tarvik/Dictionary.h"

namespace tarvik {

namespace {

using json = nlohmann::ordered_json;

// Calls answer(query) for each query; returns how many found nothing.
template <typename Answer>
size_t eachQuery(const Args &args, Answer answer) {
  const auto &ops = args.operands();
  size_t missing = 0;
  if (ops.size() > 1) {
    for (size_t i = 1; i < ops.size(); ++i) missing += answer(ops[i]) ? 0 : 1;
    return missing;
  }
  std::string q;
  for (bool first = true; std::getline(std::cin, q); first = false) {
    if (first && q.starts_with("\xEF\xBB\xBF")) q.erase(0, 3);
    if (!q.empty() && q.back() == '\r') q.pop_back();
    if (q.empty()) continue;
    missing += answer(q) ? 0 : 1;
    // A program feeding queries one at a time waits for each answer.
    if (std::fflush(stdout) != 0) throw Failure("cannot write to standard output");
  }
  if (std::cin.bad()) throw Failure("cannot read standard input");
  return missing;
}

// Lines of a batch name their query; a single query from the command line
// needs no such prefix.
bool batch(const Args &args) { return args.operands().size() != 2; }

void reportMissing(const char *command, const std::string &what) {
  std::fprintf(stderr, "tarvik dict %s: %s\n", command, what.c_str());
}

int missingStatus(size_t missing, const char *command) {
  if (missing > 1) std::fprintf(stderr, "tarvik dict %s: %zu queries found nothing\n", command, missing);
  return missing == 0 ? 0 : 1;
}

std::string dumpLine(const json &j) { return j.dump(-1, ' ', false, json::error_handler_t::replace) + "\n"; }

bool useColour(const Args &args) {
  const std::string *when = args.value("color");
  if (when == nullptr || *when == "auto") return isatty(STDOUT_FILENO) != 0;
  if (*when == "always") return true;
  if (*when == "never") return false;
  throw UsageError("--color takes auto, always or never, not '" + *when + "'");
}

// Terminal attributes of the importers' styles; other styles stay plain.
const char *styleColour(int32_t style) {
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
      return nullptr;
  }
}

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
    while (from < p.text.size()) {
      const size_t nl = p.text.find('\n', from);
      const std::string part = p.text.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
      if (!part.empty()) out += c + part + "\033[0m";
      if (nl == std::string::npos) break;
      out += '\n';
      from = nl + 1;
    }
  }
  return out;
}

int runLookup(const Args &args) {
  if (args.operands().empty()) throw UsageError("missing DICT");
  const bool asJson = args.has("json"), colour = !asJson && useColour(args);
  Dictionary dict(args.operands()[0]);
  const std::string name = dict.displayName();
  const size_t missing = eachQuery(args, [&](const std::string &query) {
    const std::u16string q = toUnits(query, "the word '" + query + "'");
    std::vector<Article> found;
    std::vector<int32_t> numbers;
    for (int32_t i = dict.lowerBound(q); i < dict.wordCount(); ++i) {
      Article a = dict.translation(i);
      if (dict.compare(toUnits(a.word, "a headword"), q) != 0) break;
      found.push_back(std::move(a));
      numbers.push_back(i);
    }
    // A key of the secondary index (another written form) leads to its words too.
    for (const int32_t i : dict.secondaryWords(q))
      if (std::find(numbers.begin(), numbers.end(), i) == numbers.end()) {
        found.push_back(dict.translation(i));
        numbers.push_back(i);
      }
    if (asJson) {
      json results = json::array();
      for (const Article &a : found) results.push_back({{"dict", name}, {"word", a.word}, {"definition", a.plain()}});
      writeOut(dumpLine(results));
    } else {
      std::string out;
      for (const Article &a : found) {
        out += colour ? "\033[1m" + a.word + "\033[0m  \033[2m[" + name + "]\033[0m\n" : a.word + "  [" + name + "]\n";
        std::string body = render(a, colour);
        while (!body.empty() && body.back() == '\n') body.pop_back();
        out += body + "\n\n";
      }
      writeOut(out);
    }
    if (found.empty()) reportMissing("lookup", "no entry for '" + query + "'");
    return !found.empty();
  });
  return missingStatus(missing, "lookup");
}

// Wildcard match of whole words: "?" one character, "*" any run; other
// characters match what the dictionary's collation holds equal.
bool globMatch(Dictionary &dict, std::u16string_view pattern, std::u16string_view word) {
  auto same = [&dict](char16_t a, char16_t b) {
    return a == b || dict.compare(std::u16string(1, a), std::u16string(1, b)) == 0;
  };
  size_t p = 0, w = 0, starP = std::u16string::npos, starW = 0;
  while (w < word.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++, starW = w;
    } else if (p < pattern.size() && (pattern[p] == u'?' || same(pattern[p], word[w]))) {
      ++p, ++w;
    } else if (starP != std::u16string::npos) {
      p = starP + 1, w = ++starW;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

int runMatch(const Args &args) {
  if (args.operands().empty()) throw UsageError("missing DICT");
  int64_t limit = INT64_MAX;
  if (auto v = args.value("count")) limit = parseNumber(*v, 1, INT64_MAX, "--count");
  const bool asJson = args.has("json"), named = batch(args);
  Dictionary dict(args.operands()[0]);
  const size_t missing = eachQuery(args, [&](const std::string &query) {
    const std::u16string pattern = toUnits(query, "the pattern '" + query + "'");
    const std::u16string prefix = pattern.substr(0, pattern.find_first_of(u"?*"));
    std::vector<std::string> words;
    // Every match begins with the literal prefix: walk from it, stop past it.
    for (int32_t i = prefix.empty() ? 0 : dict.lowerBound(prefix);
         i < dict.wordCount() && int64_t(words.size()) < limit; ++i) {
      const std::string word = dict.wordAt(i);
      const std::u16string units = toUnits(word, "a headword");
      if (!prefix.empty() && dict.compare(units.substr(0, prefix.size()), prefix) > 0) break;
      if (globMatch(dict, pattern, units)) words.push_back(word);
    }
    std::string out;
    if (asJson) {
      out = dumpLine(json(words));
    } else {
      for (const std::string &w : words) out += (named ? query + "\t" : "") + w + "\n";
    }
    writeOut(out);
    if (words.empty()) reportMissing("match", "nothing matches '" + query + "'");
    return !words.empty();
  });
  return missingStatus(missing, "match");
}

struct FuzzyGuard {
  FuzzySearchContext ctx{};
  ~FuzzyGuard() { FuzzySearchClose(&ctx); }
};

int runFuzzy(const Args &args) {
  if (args.operands().empty()) throw UsageError("missing DICT");
  int32_t count = 10, maxDistance = 0;
  if (auto v = args.value("count")) count = int32_t(parseNumber(*v, 1, 10000, "--count"));
  if (auto v = args.value("max-distance"))
    maxDistance = int32_t(parseNumber(*v, 0, TRV_FUZZY_MAX_LENGTH - 2, "--max-distance")) + 1;
  const bool asJson = args.has("json"), named = batch(args);
  Dictionary dict(args.operands()[0]);
  const size_t missing = eachQuery(args, [&](const std::string &query) {
    const std::u16string pattern = toUnits(query, "the word '" + query + "'");
    if (pattern.size() >= TRV_FUZZY_MAX_LENGTH)
      throw Failure("the word '" + query + "' is too long for the fuzzy search (at most " +
                    std::to_string(TRV_FUZZY_MAX_LENGTH - 1) + " characters)");
    auto search = std::make_unique<FuzzyGuard>();
    dict.check(FuzzySearchInitW(&search->ctx, reinterpret_cast<const uint16_t *>(pattern.c_str()), count, maxDistance),
               "fuzzy search");
    dict.check(ExtractorFuzzySearch(dict.ctx(), &search->ctx, 0, nullptr, 0, nullptr, nullptr), "fuzzy search");
    json results = json::array();
    std::string out;
    for (int32_t i = 0; i < search->ctx.count; ++i) {
      const FuzzyResultW &r = search->ctx.resultsW[i];
      uint16_t word[TRV_FUZZY_WORD_UNITS];
      std::memcpy(word, r.word, sizeof word);
      word[TRV_FUZZY_WORD_UNITS - 1] = 0;
      const int32_t distance = r.distance;
      if (asJson)
        results.push_back({{"word", toUtf8(word)}, {"distance", distance}});
      else
        out += (named ? query + "\t" : "") + std::to_string(distance) + "\t" + toUtf8(word) + "\n";
    }
    writeOut(asJson ? dumpLine(results) : out);
    if (search->ctx.count == 0) reportMissing("fuzzy", "nothing near '" + query + "'");
    return search->ctx.count != 0;
  });
  return missingStatus(missing, "fuzzy");
}

constexpr OptionSpec kLookupOptions[] = {{"json", 'j', false}, {"color", 0, true}};
constexpr OptionSpec kMatchOptions[] = {{"json", 'j', false}, {"count", 'c', true}};
constexpr OptionSpec kFuzzyOptions[] = {{"json", 'j', false}, {"count", 'c', true}, {"max-distance", 0, true}};

}  // namespace

const Command kDictLookupCommand{"lookup", "print the translations of words",
                                 "usage: tarvik dict lookup [--json] [--color WHEN] DICT [WORD...]\n"
                                 "\n"
                                 "Prints the translation of every entry of DICT whose headword equals WORD\n"
                                 "in the dictionary's collation (which may ignore case and accents). With no\n"
                                 "WORD, the lines of standard input are the words, answered in turn.\n"
                                 "\n"
                                 "Each entry is shown as a line \"HEADWORD  [DICTIONARY NAME]\", the article\n"
                                 "and a blank line. On a terminal the article's styles are colours:\n"
                                 "headwords bold, pronunciations cyan, parts of speech green, sense numbers\n"
                                 "yellow, examples italic, notes magenta, labels yellow, links underlined.\n"
                                 "A link shows the word it leads to.\n"
                                 "\n"
                                 "options:\n"
                                 "  -j, --json          one line per WORD: a JSON array with one object per\n"
                                 "                      entry, {\"dict\": NAME, \"word\": HEADWORD,\n"
                                 "                      \"definition\": ARTICLE TEXT} ([] when none)\n"
                                 "      --color WHEN    auto (default: colours on a terminal), always, never\n"
                                 "\n"
                                 "Exit status: 0 when every WORD was found, 1 when some were not (one line\n"
                                 "each on standard error) or the dictionary cannot be read, 2 for a bad\n"
                                 "command line.\n",
                                 kLookupOptions, runLookup};

const Command kDictMatchCommand{"match", "print the words that match a wildcard pattern",
                                "usage: tarvik dict match [--json] [--count N] DICT [PATTERN...]\n"
                                "\n"
                                "Prints the words of DICT that match PATTERN, one a line, in dictionary\n"
                                "order: \"?\" stands for one character, \"*\" for any run of characters, and\n"
                                "other characters match what the dictionary's collation holds equal. With\n"
                                "no PATTERN, the lines of standard input are the patterns. When more than\n"
                                "one pattern is answered each line starts with its pattern and a TAB.\n"
                                "\n"
                                "options:\n"
                                "  -j, --json          one line per PATTERN: a JSON array of the words\n"
                                "  -c, --count N       at most N words per pattern\n"
                                "\n"
                                "Exit status: 0 when every PATTERN matched, 1 when some did not or the\n"
                                "dictionary cannot be read, 2 for a bad command line.\n",
                                kMatchOptions, runMatch};

const Command kDictFuzzyCommand{"fuzzy", "print the words nearest to a misspelt word, with their distance",
                                "usage: tarvik dict fuzzy [--json] [--count N] [--max-distance D] DICT [WORD...]\n"
                                "\n"
                                "Prints the words of DICT nearest to WORD, nearest first: the distance (the\n"
                                "number of characters inserted, deleted, replaced or swapped with their\n"
                                "neighbour), a TAB and the word. Characters compare exactly. With no WORD,\n"
                                "the lines of standard input are the words. When more than one word is\n"
                                "answered each line starts with its word and a TAB.\n"
                                "\n"
                                "options:\n"
                                "  -j, --json            one line per WORD: a JSON array of\n"
                                "                        {\"word\": WORD, \"distance\": N}\n"
                                "  -c, --count N         at most N results per word (default 10)\n"
                                "      --max-distance D  only words at most D away\n"
                                "\n"
                                "Exit status: 0 when every WORD found a word, 1 when some did not or the\n"
                                "dictionary cannot be read, 2 for a bad command line.\n",
                                kFuzzyOptions, runFuzzy};

}  // namespace tarvik
