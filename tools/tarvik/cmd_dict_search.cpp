// tarvik dict lookup / match / fuzzy: words looked up exactly, by a
// matching strategy and by misspelling, through the query layer. Queries
// are the operands after DICT or, when there are none, the lines of
// standard input, answered in turn by one open catalogue.
#include <algorithm>
#include <string>
#include <vector>

#include "tools/common/AnswerJson.h"
#include "tools/tarvik/DictCommands.h"
#include "tools/tarvik/DictHost.h"
#include "tools/tarvik/JsonOut.h"

namespace tarvik {

namespace {

using query::Article;
using query::MatchList;
using query::Status;

// Lines of a batch name their query; a single query from the command line
// needs no such prefix.
bool batch(const Args &args, size_t first) { return args.operands().size() != first + 1; }

// Messages about queries without a result go to standard error, so standard output holds nothing
// but answers and can be piped on.
void reportMissing(const char *command, const std::string &what) {
  std::fprintf(stderr, "tarvik dict %s: %s\n", command, what.c_str());
}

// The rendered pieces may end in no newline or in several; the loop strips them and two are put
// back, so an article closes with exactly one blank line. A text with three newlines at its end
// and the same text with none come out alike, and an empty body gives just the two newlines.
std::string articleBody(const Article &a, bool colour) {
  std::string body = renderPieces(a.pieces, colour);
  while (!body.empty() && body.back() == '\n') body.pop_back();
  return body + "\n\n";
}

// Builds the answer to a query in full, as JSON or as text, and hands it to writeOut in one call.
// The choice of dictionaries and the session are set up once, and the lambda borrows them by
// reference for the queries that eachQuery passes in.
int runLookup(const Args &args) {
  // JSON rules colour out before useColour is asked, so --json together with "--color always"
  // still leaves colour false.
  const bool asJson = args.has("json"), colour = !asJson && useColour(args);
  const DictChoice choice = chooseDictionaries(args);
  // c refers to the catalogue that choice holds, so choice has to stay in scope as long as the
  // session and the lambda are in use.
  const query::Catalogue &c = *choice.catalogue;
  query::Session session(c);
  // The queries start at operand choice.firstQuery. The lambda hands back two results: found tells
  // whether there was an answer, the Status whether the query itself went through.
  return eachQuery(args, choice.firstQuery, "lookup", [&](const std::string &q, bool &found) {
    query::Definition d;
    // SIZE_MAX leaves the number of articles unbounded in practice; lookup has no --count option
    // to narrow it.
    const Status s = session.define(choice.scope, q, SIZE_MAX, d);
    if (asJson) {
      // Starting from an explicit array makes a word without articles print as [], so the output
      // keeps a line for it and lines can be paired with words.
      json results = json::array();
      for (const Article &a : d.articles) results.push_back(trvtools::articleJson(c, a, q));
      writeOut(dumpLine(results));
    } else {
      // One dictionary's entries each under a line "HEADWORD  [NAME]"; a
      // group's headword once, every dictionary's article under its name.
      std::string out;
      // The loop runs by index because the heading below depends on the article before this one.
      for (size_t i = 0; i < d.articles.size(); ++i) {
        const Article &a = d.articles[i];
        // Reached through a base form: say of which word.
        const std::string word = query::printable(a.headword) + (a.reach == query::Reach::kBaseForm
                                                                     ? "  (base form of " + query::printable(q) + ")"
                                                                     : ""),
                          name = query::printable(c.dictionaries()[a.dictionary].name);
        // There are two layouts. An article from a group of one dictionary, or from a scope that
        // names one dictionary, gets headword and dictionary name on the same line; otherwise the
        // headword stands alone and the names follow beneath it. The test is made per article, so
        // one answer can mix both when its groups differ in size.
        if (c.groups()[a.group].members.size() == 1 || choice.scope.kind == query::Scope::kDictionary) {
          out += colour ? "\033[1m" + word + "\033[0m  \033[2m[" + name + "]\033[0m\n" : word + "  [" + name + "]\n";
        } else {
          // The headword is due when it or the group differs from the previous article's, which
          // relies on articles of one headword standing next to each other. Headwords Tisch,
          // Tisch, tisch in one group give true, false, true: the raw headwords are compared,
          // without folding, so a spelling that differs in case gets its own heading.
          const bool first = i == 0 || d.articles[i - 1].group != a.group || d.articles[i - 1].headword != a.headword;
          if (first) out += colour ? "\033[1m" + word + "\033[0m\n" : word + "\n";
          // The dictionary name is written even where the headword was left out, so a reader can
          // tell whose article follows.
          out += colour ? "\033[2m[" + name + "]\033[0m\n" : "[" + name + "]\n";
        }
        out += articleBody(a, colour);
      }
      // Without articles out is still empty here, so no heading or blank line is printed for the
      // word.
      writeOut(out);
    }
    found = !d.articles.empty();
    // The message is for queries that were answered with nothing. One that failed is not called
    // missing; its Status goes back to eachQuery instead.
    if (s.ok() && !found) reportMissing("lookup", "no entry for '" + query::shown(q) + "'");
    return s;
  });
}

// Writes a match answer: words one a line (batches: "QUERY<TAB>" first, fuzzy:
// "DISTANCE<TAB>" before the word), or one JSON array.
void writeMatches(const Args &args, const DictChoice &choice, const std::string &q, const MatchList &m, bool ranked) {
  // JSON output carries no query prefix, even in a batch: a reader pairs the arrays with the
  // queries by their order.
  if (args.has("json")) {
    writeOut(dumpLine(trvtools::matchesJson(*choice.catalogue, m, ranked)));
    return;
  }
  // batch() compares the operand count with firstQuery + 1. With DICT as operand 0 and firstQuery
  // 1, two operands mean one query and no prefix, three mean two queries. DICT alone means the
  // queries come from standard input, which counts as a batch even if it holds a single line.
  const std::string prefix = batch(args, choice.firstQuery) ? query::shown(q, SIZE_MAX) + "\t" : "";
  std::string out;
  // In a fuzzy batch the query "tish" with the match "Tisch" at distance 1 becomes tish, TAB, 1,
  // TAB, Tisch. Outside a batch the first column drops out, and an unranked strategy has no
  // distance column.
  for (const query::Match &w : m.matches)
    out += prefix + (ranked ? std::to_string(w.distance) + "\t" : "") + query::printable(w.word) + "\n";
  writeOut(out);
}

// Count and strategy are checked before chooseDictionaries runs, so a bad value ends the command
// before the dictionaries are chosen.
int runMatch(const Args &args) {
  query::MatchOptions options;
  // A count of 0 is outside the range. Without --count the limit stays as MatchOptions initialises
  // it.
  if (auto v = args.value("count")) options.limit = size_t(parseNumber(*v, 1, INT64_MAX, "--count"));
  query::Strategy strategy = query::Strategy::kWildcard;
  if (auto v = args.value("strategy")) {
    const auto s = query::strategyNamed(*v);
    // An unknown name is a usage error and does not fall back to the wildcard default, which would
    // answer a different question from the one asked.
    if (!s) throw UsageError("no strategy '" + *v + "' (see --help for the strategies)");
    strategy = *s;
  }
  const DictChoice choice = chooseDictionaries(args);
  query::Session session(*choice.catalogue);
  // These are the strategies whose distance is printed. Another strategy that ranks by distance
  // has to be added here, or writeMatches will leave its distances out.
  const bool ranked = strategy == query::Strategy::kLev || strategy == query::Strategy::kFuzzy;
  return eachQuery(args, choice.firstQuery, "match", [&](const std::string &q, bool &found) {
    MatchList m;
    const Status s = session.match(choice.scope, strategy, q, options, m);
    // The matches are written before the status is looked at, so under --json a query that fails
    // still goes through the JSON branch.
    writeMatches(args, choice, q, m, ranked);
    found = !m.matches.empty();
    if (s.ok() && !found) reportMissing("match", "nothing matches '" + query::shown(q) + "'");
    return s;
  });
}

// Works like runMatch with the strategy fixed to fuzzy, but starts from its own limits: ten words
// and no bound on the distance. Without options it therefore lists the ten nearest words, however
// far away they are.
int runFuzzy(const Args &args) {
  query::MatchOptions options;
  options.limit = 10;
  // Set explicitly because the fuzzy strategy, as the help of match describes it, stops at two
  // edits; this command is meant to go on until the count is reached.
  options.maxDistance = query::kNoDistanceLimit;
  // The ceiling is 10000 here, while match takes counts up to INT64_MAX.
  if (auto v = args.value("count")) options.limit = size_t(parseNumber(*v, 1, 10000, "--count"));
  // 0 is accepted and keeps just the words at distance 0. The upper bound of 60 fits easily in
  // int32_t, so the cast loses nothing.
  if (auto v = args.value("max-distance")) options.maxDistance = int32_t(parseNumber(*v, 0, 60, "--max-distance"));
  const DictChoice choice = chooseDictionaries(args);
  query::Session session(*choice.catalogue);
  return eachQuery(args, choice.firstQuery, "fuzzy", [&](const std::string &q, bool &found) {
    MatchList m;
    const Status s = session.match(choice.scope, query::Strategy::kFuzzy, q, options, m);
    // The ranked flag is a plain true because the strategy is fixed, so the distance is part of
    // the answer in text and JSON alike.
    writeMatches(args, choice, q, m, true);
    found = !m.matches.empty();
    if (s.ok() && !found) reportMissing("fuzzy", "nothing near '" + query::shown(q) + "'");
    return s;
  });
}

// An entry holds the long name, the short letter (0 when there is none) and whether a value
// follows. So --color needs a value and has no short form, while -j stands alone.
constexpr OptionSpec kLookupOptions[] = {{"json", 'j', false}, {"color", 0, true}, {"dict", 'd', true}};
// There is no --color here: writeMatches prints plain words and does not deal in styles.
constexpr OptionSpec kMatchOptions[] = {
    {"json", 'j', false}, {"count", 'c', true}, {"strategy", 's', true}, {"dict", 'd', true}};
// --strategy is absent because runFuzzy fixes it; --max-distance takes its place.
constexpr OptionSpec kFuzzyOptions[] = {
    {"json", 'j', false}, {"count", 'c', true}, {"max-distance", 0, true}, {"dict", 'd', true}};

}  // namespace

// The paragraphs every search command's help shares.
#define TARVIK_DICT_SEVERAL                                                         \
  "With -d the dictionaries are named by options and every operand is a query:\n"   \
  "-d DICT again and again, or -d FOLDER for every dictionary in FOLDER. The\n"     \
  "dictionaries of one language pair are merged into one word list, each\n"         \
  "headword once (a dictionary without a pair language joins the pair of its\n"     \
  "language); dictionaries of several pairs (both directions of a pair, say) are\n" \
  "answered pair by pair. One dictionary is read directly, as DICT is.\n"
// The shared paragraphs are macros because the compiler joins adjacent string literals; a constant
// could not stand between the pieces of a help text.
#define TARVIK_DICT_FOLDING                                                            \
  "Words compare as the dictionary's collation has them: case, accents and, in\n"      \
  "imported dictionaries, punctuation do not count (\"hello\" finds \"Hello!\",\n"     \
  "\"strasse\" \"Straße\"); kana keep their voicing marks. Other written forms and\n" \
  "readings of the secondary index count as words.\n"
// Lookup, match and fuzzy all print this text, so a change to the exit status of one of them has
// to hold for the others or get its own wording.
#define TARVIK_DICT_SEVERAL_STATUS                                                   \
  "A query that cannot be asked (not UTF-8, too long, a bad pattern) is named on\n"  \
  "standard error and the next one is answered.\n"                                   \
  "\n"                                                                               \
  "Exit status: 0 when every query found something, 1 when some did not (one line\n" \
  "each on standard error) or a dictionary cannot be read, 2 for a bad command\n"    \
  "line, 4 when a dictionary is damaged or not a dictionary.\n"

// Ties the command's name, summary, help, accepted options and function together. The help is
// plain text, so an entry added to kLookupOptions has to be described here by hand.
const Command kDictLookupCommand{"lookup", "print the translations of words",
                                 "usage: tarvik dict lookup [--json] [--color WHEN] DICT [WORD...]\n"
                                 "       tarvik dict lookup [--json] [--color WHEN] -d DICT|FOLDER... [WORD...]\n"
                                 "\n"
                                 "Prints the article of every entry whose headword equals WORD, the entry\n"
                                 "written exactly as WORD first, then those that only collate equal, then\n"
                                 "those that another written form of the secondary index (a reading, a\n"
                                 "spelling) equal to WORD leads to; each article once. A WORD with none of\n"
                                 "these gives the articles of its base forms by Hunspell's dictionary of the\n"
                                 "language, when one is installed (\"Tischen\" finds \"Tisch\"), each headword\n"
                                 "then followed by \"(base form of WORD)\". With no WORD, the lines of\n"
                                 "standard input are the words, answered in turn.\n"
                                 "\n" TARVIK_DICT_FOLDING
                                 "\n"
                                 "Each entry is shown as a line \"HEADWORD  [DICTIONARY NAME]\", the article\n"
                                 "and a blank line. Merged dictionaries show each headword once on a line of\n"
                                 "its own, and under it every dictionary's article as \"[DICTIONARY NAME]\",\n"
                                 "the article and a blank line. On a terminal the article's styles are\n"
                                 "colours: headwords bold, pronunciations cyan, parts of speech green, sense\n"
                                 "numbers yellow, examples italic, notes magenta, labels yellow, links\n"
                                 "underlined (never with NO_COLOR set or TERM=dumb). A link shows the word it\n"
                                 "leads to. Control characters of a dictionary are shown as \"?\".\n"
                                 "\n" TARVIK_DICT_SEVERAL
                                 "\n"
                                 "options:\n"
                                 "  -d, --dict DICT     a dictionary, or FOLDER: every one in it (repeatable)\n"
                                 "  -j, --json          one line per WORD: a JSON array with one object per\n"
                                 "                      article, {\"dict\": NAME, \"word\": HEADWORD,\n"
                                 "                      \"definition\": ARTICLE TEXT, \"pieces\": [[STYLE, TEXT]...]}\n"
                                 "                      and \"via\": FORM when another form led to it,\n"
                                 "                      \"baseFormOf\": WORD when a base form did ([] when none)\n"
                                 "      --color WHEN    auto (default: colours on a terminal), always, never\n"
                                 "\n" TARVIK_DICT_SEVERAL_STATUS,
                                 kLookupOptions, runLookup};

// The default named here, wild, is the initial value of strategy in runMatch; the two have to
// change together.
const Command kDictMatchCommand{
    "match", "print the words that match a pattern, by a matching strategy",
    "usage: tarvik dict match [--json] [--count N] [-s STRATEGY] DICT [PATTERN...]\n"
    "       tarvik dict match [OPTIONS] -d DICT|FOLDER... [PATTERN...]\n"
    "\n"
    "Prints the words that match PATTERN, one a line, in dictionary order (lev\n"
    "and fuzzy: nearest first). With no PATTERN, the lines of standard input\n"
    "are the patterns. When more than one pattern is answered each line starts\n"
    "with its pattern and a TAB. Strategies (-s), as the DICT protocol names\n"
    "them:\n"
    "  wild       ? stands for one character, * for any run (the default)\n"
    "  exact      the word itself       prefix     words that begin with it\n"
    "  suffix     words that end with it\n"
    "  substring  words that hold it anywhere\n"
    "  nprefix    SKIP#COUNT#PREFIX: COUNT prefix matches after the first SKIP\n"
    "  re         a POSIX extended regular expression (regexp: basic), found\n"
    "             anywhere in the headword, case ignored\n"
    "  soundex    the same Soundex code\n"
    "  lev        one edit away (a character inserted, deleted, replaced or\n"
    "             swapped with its neighbour)\n"
    "  fuzzy      at most two edits away, nearest first\n"
    "  word       the pattern's words stand among the headword's words\n"
    "  first      the headword begins with the pattern's words\n"
    "  last       the headword ends with the pattern's words\n"
    "  base       the base forms of the word that are headwords (Hunspell's\n"
    "             dictionary of the language; none when it is not installed)\n"
    "\n" TARVIK_DICT_FOLDING "\n" TARVIK_DICT_SEVERAL
    "\n"
    "options:\n"
    "  -d, --dict DICT     a dictionary, or FOLDER: every one in it (repeatable)\n"
    "  -s, --strategy S    the strategy (wild)\n"
    "  -j, --json          one line per PATTERN: a JSON array of the words; for\n"
    "                      several dictionaries of {\"word\": WORD, \"dicts\": [NAME...]},\n"
    "                      for lev and fuzzy with \"distance\": N\n"
    "  -c, --count N       at most N words per pattern\n"
    "\n" TARVIK_DICT_SEVERAL_STATUS,
    kMatchOptions, runMatch};

// The default of 10 repeats options.limit in runFuzzy, and nothing but care keeps the two in step.
const Command kDictFuzzyCommand{"fuzzy", "print the words nearest to a misspelt word, with their distance",
                                "usage: tarvik dict fuzzy [--json] [--count N] [--max-distance D] DICT [WORD...]\n"
                                "       tarvik dict fuzzy [OPTIONS] -d DICT|FOLDER... [WORD...]\n"
                                "\n"
                                "Prints the words nearest to WORD, nearest first (words as near in\n"
                                "dictionary order): the distance (the number of characters inserted,\n"
                                "deleted, replaced or swapped with their neighbour), a TAB and the word.\n"
                                "With no WORD, the lines of standard input are the words. When more than one\n"
                                "word is answered each line starts with its word and a TAB. Merged\n"
                                "dictionaries give each word once. WORD may have at most 62 characters.\n"
                                "\n" TARVIK_DICT_FOLDING "\n" TARVIK_DICT_SEVERAL
                                "\n"
                                "options:\n"
                                "  -d, --dict DICT       a dictionary, or FOLDER: every one in it (repeatable)\n"
                                "  -j, --json            one line per WORD: a JSON array of\n"
                                "                        {\"word\": WORD, \"distance\": N}, with \"dicts\": [NAME...]\n"
                                "                        for several dictionaries\n"
                                "  -c, --count N         at most N results per word (default 10)\n"
                                "      --max-distance D  only words at most D away\n"
                                "\n" TARVIK_DICT_SEVERAL_STATUS,
                                kFuzzyOptions, runFuzzy};

#undef TARVIK_DICT_SEVERAL
#undef TARVIK_DICT_FOLDING
#undef TARVIK_DICT_SEVERAL_STATUS

}  // namespace tarvik
