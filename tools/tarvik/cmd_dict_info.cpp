// tarvik dict info / list: what a dictionary says about itself, and its word
// list or secondary index from a word or a number.
#include <cstdio>
#include <string>
#include <vector>

#include "tarvik/errors.h"
#include "tools/tarvik/DictCommands.h"
#include "tools/tarvik/DictSet.h"
#include "tools/tarvik/Dictionary.h"

namespace tarvik {

namespace {

// resize pads with spaces but also cuts, so label and colon together must stay under 20 characters
// to keep a gap before the value. "words" becomes "words:" and 14 spaces; "information texts",
// with its colon, takes 18 and leaves two.
std::string line(const char *label, const std::string &value) {
  std::string l = std::string(label) + ":";
  l.resize(20, ' ');
  return l + value + "\n";
}

// A code of 0 stands for no language. The name is added in brackets only when the lookup returns
// 0, so a code without a known name still prints as its letters. The buffer starts zeroed and its
// size is passed along.
std::string languageText(uint32_t code) {
  if (code == 0) return "none";
  uint8_t name[64] = {};
  std::string text = codeLetters(code);
  if (ExtractorGetDefaultLanguageName(code, 0, name, sizeof name) == 0)
    text += " (" + std::string(reinterpret_cast<const char *>(name)) + ")";
  return text;
}

// Continuation lines of a multi-line text, indented under its label.
std::string indented(const std::string &text, const char *indent) {
  // The indent is written at the start and again after each newline, so a text ending in a newline
  // leaves a stray indent behind; the trimming loop below removes it. With four spaces, "a\r\nb\n"
  // comes out as two indented lines and one final newline. An empty text shrinks to nothing and
  // gives a blank line.
  std::string out = indent;
  for (const char c : text) {
    // Carriage returns are dropped so that texts with CR LF and with LF line ends print alike.
    if (c == '\r') continue;
    out += c;
    if (c == '\n') out += indent;
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\n')) out.pop_back();
  return out + "\n";
}

// Builds the text and writes nothing itself, which lets runInfo join several descriptions and
// print them before it reports a problem. A pair dictionary that cannot be opened is only
// mentioned here; turning it into a failure is the caller's part.
std::string describe(Dictionary &dict) {
  ExtractorContext *ctx = dict.ctx();

  std::string out;
  out += line("file", dict.path().file());
  out += line("identifier", dict.path().id);
  out += line("format version", std::to_string(ctx->version));
  uint8_t vers[8] = {};
  if (ExtractorGetDictionaryVersion(ctx, vers) == 0) {
    std::string hex;
    for (const uint8_t b : vers) {
      // Four characters are just enough: a space, two hexadecimal digits and the closing zero. The
      // space is left out before the first byte, while hex is still empty.
      char buf[4];
      std::snprintf(buf, sizeof buf, "%s%02X", hex.empty() ? "" : " ", b);
      hex += buf;
    }
    out += line("version record", hex);
  } else {
    out += line("version record", "none");
  }
  out += line("words", std::to_string(ctx->wordCount));
  out += line("language", languageText(ctx->language));
  out += line("pair language", languageText(ctx->pairLanguage));
  // "none" stays when the dictionary names no pair. Otherwise an empty pairProblem() is what
  // counts as open.
  std::string pair = "none";
  if (ctx->pairDictId != 0)
    pair = codeLetters(ctx->pairDictId) + (dict.pairProblem().empty() ? " (open)" : " (cannot be opened)");
  out += line("pair dictionary", pair);
  out += line("text", ctx->isUnicode ? "Unicode (UTF-8)" : "single-byte (code page)");
  out += line("secondary index",
              ctx->hasSecondaryIndex ? std::to_string(ctx->secondaryCount) + " items" : std::string("no"));
  out += line("headword index", ctx->hasHeadwordIndex ? "yes" : "no");
  out += line("packed word list", ctx->hasPackedWordList ? "yes" : "no");
  out += line("stored lengths", ctx->speedUp != 0 ? "used" : "not used");
  // Only the low 16 bits of the field are printed as the count.
  out += line("quick-access", std::to_string(ctx->quickIndexCount & 0xFFFF) + " entries");
  out += line("styles", std::to_string(ctx->treeCount) + " trees");
  constexpr struct {
    uint32_t kind;
    const char *label;
  } kNames[] = {{TRV_DICT_STRING_FULL_NAME, "full name"},
                {TRV_DICT_STRING_SHORT_NAME, "short name"},
                {TRV_DICT_STRING_THEMATIC_NAME, "thematic name"},
                {TRV_DICT_STRING_PAIR_NAME, "pair name"},
                {TRV_DICT_STRING_SHORT_PAIR_NAME, "short pair name"},
                {TRV_DICT_STRING_LANGUAGE_NAME, "language name"},
                {TRV_DICT_STRING_PAIR_LANGUAGE_NAME, "pair lang. name"},
                {TRV_DICT_STRING_AUTHOR_NAME, "author"},
                {TRV_DICT_STRING_SITE_NAME, "site"},
                {TRV_DICT_STRING_DESCRIPTION, "description"}};
  // Every name in the table gets its line even when its string is empty, so the set of lines is
  // the same for all dictionaries.
  for (const auto &n : kNames) out += line(n.label, dict.headerString(n.kind));
  out += line("information texts", std::to_string(ctx->infoCount));
  // Names are indented by two columns and their texts by four, so neither can be mistaken for a
  // label at the start of a line.
  for (int32_t n = 0; n < ctx->infoCount; ++n) {
    out += "  " + dict.infoName(n) + "\n";
    out += indented(dict.infoText(n).plain(), "    ");
  }
  return out;
}

int runInfo(const Args &args) {
  const DictChoice choice = chooseDictionaries(args);
  // firstQuery is the index of the first operand not used up as a dictionary. This command takes
  // no further operands, so one left over is an error.
  if (args.operands().size() > choice.firstQuery) throw UsageError("too many operands");
  if (choice.files.size() == 1) {
    Dictionary dict(choice.files[0]);
    writeOut(describe(dict));
    // Thrown after the output, so that a missing pair dictionary changes the outcome but does not
    // cost the user the description.
    if (!dict.pairProblem().empty()) throw Failure(dict.pairProblem());
    return 0;
  }
  // The merge as a whole, then each dictionary as it describes itself.
  MergedDictionaries merge(choice.files);
  std::string out = line("merge", std::to_string(merge.names().size()) + " dictionaries");
  out += line("words", std::to_string(merge.wordCount()) + " (every dictionary's words together)");
  out += line("language", languageText(merge.ctx()->thisLanguage));
  out += line("pair language", languageText(merge.ctx()->pairLanguage));
  for (size_t d = 0; d < merge.names().size(); ++d)
    out += line(("dictionary " + std::to_string(d + 1)).c_str(), merge.files()[d] + "  " + merge.names()[d]);
  std::string problems;
  // Each file is opened again on its own, because the merge object gives only the common view. The
  // loop goes on after a pair problem and keeps the first one found, to be thrown once all the
  // text is out.
  for (const std::string &file : merge.files()) {
    Dictionary dict(file);
    out += "\n" + describe(dict);
    if (problems.empty()) problems = dict.pairProblem();
  }
  writeOut(out);
  if (!problems.empty()) throw Failure(problems);
  return 0;
}

// The items of the secondary index from item `first`.
void listSecondary(Dictionary &dict, const Args &args, int64_t count) {
  ExtractorContext *ctx = dict.ctx();
  if (!ctx->hasSecondaryIndex) throw Failure(dict.path().file() + ": the dictionary has no secondary index");
  const int32_t total = int32_t(ctx->secondaryCount);
  int32_t first = 0;
  if (auto v = args.value("number")) first = int32_t(parseNumber(*v, 0, INT32_MAX, "-n"));
  if (auto v = args.value("from")) {
    const std::u16string text = toUnits(*v, "the word");
    // An empty index is not searched: first stays 0 and the loop below prints nothing.
    if (total > 0) {
      // The search leaves its result in the context: secondaryIndex holds the position, and
      // ExtractorGetCurrentSI then reads the item found there.
      dict.check(ExtractorGetSIByText(ctx, reinterpret_cast<const uint16_t *>(text.c_str())), "secondary search");
      first = ctx->secondaryIndex;
      const uint16_t *t = nullptr;
      dict.check(ExtractorGetCurrentSI(ctx, nullptr, &t, nullptr), "secondary item");
      // The last item stands for "every item is before it" too.
      if (first == total - 1 && dict.compare(reinterpret_cast<const char16_t *>(t), text) < 0) first = total;
    }
  }
  std::string out;
  // The bound is tested before count is lowered, and a count of 0 prints nothing. A start at or
  // past the total ends the loop at once.
  for (int32_t i = first; i < total && count-- > 0; ++i) {
    // This call makes item i the current one; the two reads below take the current item and depend
    // on it.
    dict.check(ExtractorGetSIByIndex(ctx, i), "secondary item " + std::to_string(i));
    const uint16_t *text = nullptr;
    int32_t values = 0;
    dict.check(ExtractorGetCurrentSI(ctx, nullptr, &text, &values), "secondary item " + std::to_string(i));
    out += std::to_string(i) + "\t" + toUtf8(text) + "\t";
    for (int32_t k = 0; k < values; ++k) {
      int32_t w = -1;
      dict.check(ExtractorGetCurrentSIValue(ctx, k, &w), "secondary item " + std::to_string(i));
      out += (k ? ", " : "") + dict.wordAt(w);
    }
    out += "\n";
    // Output goes out in blocks of a little over 65536 bytes, which keeps memory small on a long
    // list; the writeOut after the loop sends the remainder.
    if (out.size() > 1 << 16) writeOut(out), out.clear();
  }
  writeOut(out);
}

// The merged word list: each headword once, numbered by its first merged index.
void listMerged(const Args &args, const DictChoice &choice, int64_t count) {
  if (args.has("secondary")) throw UsageError("--secondary lists one dictionary's secondary index");
  MergedDictionaries merge(choice.files);
  std::string word, previous, out;
  bool more = false;
  if (auto v = args.value("from")) {
    // seek both moves the merge and fills word, and the listing loop starts from that state.
    // Clearing more is what makes the list empty when the word found still lies before the one
    // asked for.
    more = merge.seek(toUnits(*v, "the word"), word);
    // The last headword stands for "every word is before it" too.
    if (more && merge.compare(toUnits(word, "a headword"), toUnits(*v, "the word")) < 0) more = false;
  } else {
    const int32_t first = args.value("number") ? int32_t(parseNumber(*args.value("number"), 0, INT32_MAX, "-n")) : 0;
    more = merge.seekIndex(first, word);
  }
  // The step runs after continue as well, so a repeated headword is passed over without using up
  // count: a word at merged places 10 and 11 prints once, as 10. The flag lets the first word
  // through even if it is empty and so equals the initial previous.
  for (bool first = true; more && count > 0; more = merge.next(word), first = false) {
    // A dictionary holding the word twice gives it twice in a row: one headword.
    if (!first && word == previous) continue;
    out += std::to_string(merge.currentIndex()) + "\t" + word + "\n";
    previous = word;
    --count;
    if (out.size() > 1 << 16) writeOut(out), out.clear();
  }
  writeOut(out);
}

int runList(const Args &args) {
  const DictChoice choice = chooseDictionaries(args);
  if (args.operands().size() > choice.firstQuery) throw UsageError("too many operands");
  if (args.has("from") && args.has("number")) throw UsageError("give either --from or -n");
  // The largest value serves as "no limit", so the loops need no separate case for a missing
  // --count.
  int64_t count = INT64_MAX;
  if (auto v = args.value("count")) count = parseNumber(*v, 0, INT64_MAX, "--count");
  // The number of files found decides, not the use of -d: a single dictionary takes the path
  // below, where --secondary is allowed.
  if (choice.files.size() > 1) {
    listMerged(args, choice, count);
    return 0;
  }
  Dictionary dict(choice.files[0]);
  if (args.has("secondary")) {
    listSecondary(dict, args, count);
    return 0;
  }
  int32_t first = 0;
  if (auto v = args.value("number")) first = int32_t(parseNumber(*v, 0, INT32_MAX, "-n"));
  // The result is used as a plain start index; one equal to the word count would simply print
  // nothing.
  if (auto v = args.value("from")) first = dict.lowerBound(toUnits(*v, "the word"));
  std::string out;
  for (int32_t i = first; i < dict.wordCount() && count-- > 0; ++i) {
    out += std::to_string(i) + "\t" + dict.wordAt(i) + "\n";
    if (out.size() > 1 << 16) writeOut(out), out.clear();
  }
  writeOut(out);
  return 0;
}

// "dict" is not read by name in the functions above; they hand the whole Args to
// chooseDictionaries.
constexpr OptionSpec kListOptions[] = {
    {"from", 'f', true}, {"number", 'n', true}, {"count", 'c', true}, {"secondary", 's', false}, {"dict", 'd', true}};
constexpr OptionSpec kInfoOptions[] = {{"dict", 'd', true}};

}  // namespace

// The text promises the 20-column layout of line() and that everything is printed before a pair
// failure, so changes to line(), describe() or runInfo must keep to it or change it too.
const Command kDictInfoCommand{
    "info", "print a dictionary's names, languages, version, word count, flags and information texts",
    "usage: tarvik dict info DICT\n"
    "       tarvik dict info -d DICT|FOLDER...\n"
    "\n"
    "Prints what the dictionary DICT (FOLDER/ID.prc) says about itself, one\n"
    "field a line (\"label:\" padded to 20 columns, then the value): file,\n"
    "identifier, format version, version record (eight hexadecimal bytes, or\n"
    "\"none\"), words, language and pair language (code and English name), pair\n"
    "dictionary (its identifier, \"(open)\" when its file opens beside DICT),\n"
    "text (Unicode or single-byte), secondary index (its item count, or \"no\"),\n"
    "headword index, packed word list, stored lengths, quick-access entries,\n"
    "styles, every name of the header (full, short, thematic, pair, short pair,\n"
    "language, pair language, author, site, description), and the number of\n"
    "information texts, each then shown as its name and its text indented.\n"
    "\n"
    "With -d (again and again, or -d FOLDER for every dictionary in FOLDER) two\n"
    "or more dictionaries of one language pair are merged: the merge is shown\n"
    "first (merge, words of all together, language, pair language, and each\n"
    "dictionary's file and name as \"dictionary N:\"), then every dictionary as\n"
    "above, after a blank line.\n"
    "\n"
    "Exit status: 0, 1 when a dictionary cannot be read (or its pair\n"
    "dictionary cannot be opened: everything else is printed first), 2 for a\n"
    "bad command line, 3 when the dictionaries given together are not of one\n"
    "language pair, 4 when a dictionary is damaged or not a dictionary.\n",
    kInfoOptions, runInfo};

// The tab-separated formats described here are built in three places, runList, listMerged and
// listSecondary, which must stay in step with this text.
const Command kDictListCommand{"list", "print the word list or the secondary index, from a word or a number",
                               "usage: tarvik dict list DICT [--from WORD | -n NUMBER] [--count N] [--secondary]\n"
                               "       tarvik dict list -d DICT|FOLDER... [--from WORD | -n NUMBER] [--count N]\n"
                               "\n"
                               "Prints the words of DICT in dictionary order, one a line: the word's\n"
                               "number, a TAB and the word. Two or more dictionaries of one language\n"
                               "pair given with -d (again and again, or -d FOLDER) are listed merged:\n"
                               "each headword once, numbered by its first place in the merged list\n"
                               "(which counts a word once for every dictionary that holds it).\n"
                               "\n"
                               "options:\n"
                               "  -f, --from WORD     start at the first word not before WORD\n"
                               "  -n, --number N      start at word N (from 0)\n"
                               "  -c, --count N       print at most N words\n"
                               "  -d, --dict DICT     a dictionary, or FOLDER: every one in it (repeatable)\n"
                               "  -s, --secondary     list the secondary index instead: the item's number,\n"
                               "                      a TAB, its text, a TAB and the words it leads to,\n"
                               "                      separated by \", \"\n"
                               "\n"
                               "Exit status: 0, 1 when a dictionary cannot be read (or has no secondary\n"
                               "index for --secondary), 2 for a bad command line, 3 when the\n"
                               "dictionaries given together are not of one language pair, 4 when a\n"
                               "dictionary is damaged or not a dictionary.\n",
                               kListOptions, runList};

}  // namespace tarvik
