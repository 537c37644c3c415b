// tarvik dict info / list: what a dictionary says about itself, and its word
// list or secondary index from a word or a number, through the query layer.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/tarvik/DictCommands.h"
#include "tools/tarvik/DictHost.h"

namespace tarvik {

namespace {

// The value begins in column 21: "words:" gets 14 spaces. The resize would also cut a longer
// label, so a label may have at most 18 characters if a space is to remain before the value.
std::string line(const char *label, const std::string &value) {
  std::string l = std::string(label) + ":";
  l.resize(20, ' ');
  return l + value + "\n";
}

// A code of zero means no language is set. A code without a known name is shown by its letters
// alone, without empty parentheses.
std::string languageText(uint32_t code, const std::string &name) {
  if (code == 0) return "none";
  return query::codeLetters(code) + (name.empty() ? "" : " (" + name + ")");
}

// Continuation lines of a multi-line text, indented under its label.
std::string indented(const std::string &text, const char *indent) {
  // Each newline is followed by the indent, and the closing loop strips the one left after the
  // last newline along with trailing blank lines. With an indent of two spaces, "a\r\nb\n" becomes
  // "  a\n  b\n"; an empty text becomes a single newline.
  std::string out = indent;
  for (const char c : text) {
    if (c == '\r') continue;
    out += c;
    if (c == '\n') out += indent;
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\n')) out.pop_back();
  return out + "\n";
}

// index must be the position of d in the catalogue, since the session is asked by number while the
// other fields come from d. pairProblem is carried from call to call and keeps the first problem
// met, for runInfo to report after printing.
std::string describe(query::Session &session, const query::DictionaryInfo &d, int index, std::string &pairProblem) {
  query::Description info;
  check(session.describe(index, info));
  if (pairProblem.empty()) pairProblem = info.pairProblem;
  std::string out;
  out += line("file", d.file);
  out += line("identifier", d.id);
  out += line("format version", std::to_string(info.formatVersion));
  std::string record = "none";
  if (info.versionRecord) {
    // Emptied first because an empty record is what tells the loop to leave out the separating
    // space.
    record.clear();
    for (const uint8_t b : *info.versionRecord) {
      // Four bytes are exactly enough: a space, two hexadecimal digits and the terminating zero.
      // The bytes 02 and 1F give "02 1F".
      char buf[4];
      std::snprintf(buf, sizeof buf, "%s%02X", record.empty() ? "" : " ", b);
      record += buf;
    }
  }
  out += line("version record", record);
  out += line("words", std::to_string(d.wordCount));
  out += line("language", languageText(d.language, info.languageName));
  out += line("pair language", languageText(d.pairLanguage, info.pairLanguageName));
  std::string pair = "none";
  // A pair that is named but does not open is still printed as a field, so the rest of the
  // description is not lost.
  if (d.pairIdentifier != 0)
    pair = query::codeLetters(d.pairIdentifier) + (info.pairOpens ? " (open)" : " (cannot be opened)");
  out += line("pair dictionary", pair);
  out += line("text", d.unicode ? "Unicode (UTF-8)" : "single-byte (code page)");
  // Only a negative count means there is no index; one that exists but is empty prints "0 items".
  out += line("secondary index", info.secondaryItems >= 0 ? std::to_string(info.secondaryItems) + " items" : "no");
  out += line("headword index", info.headwordIndex ? "yes" : "no");
  out += line("packed word list", info.packedWordList ? "yes" : "no");
  out += line("stored lengths", info.storedLengths ? "used" : "not used");
  out += line("quick-access", std::to_string(info.quickAccessEntries) + " entries");
  out += line("styles", std::to_string(info.styles) + " trees");
  for (const auto &[label, value] : info.names) out += line(label.c_str(), query::printable(value));
  out += line("information texts", std::to_string(info.infoTexts.size()));
  // The name of a text is indented by two columns and its body by four, which sets these lines
  // apart from the labelled fields.
  for (const query::InfoText &t : info.infoTexts) {
    out += "  " + query::printable(t.name) + "\n";
    out += indented(renderPieces(t.pieces, false), "    ");
  }
  return out;
}

int runInfo(const Args &args) {
  const DictChoice choice = chooseDictionaries(args);
  // firstQuery is the index of the first operand that the choice of dictionaries did not use. This
  // command takes no words to look up, so one more operand is an error.
  if (args.operands().size() > choice.firstQuery) throw UsageError("too many operands");
  const query::Catalogue &c = *choice.catalogue;
  query::Session session(c);
  std::string out, pairProblem;
  // A single dictionary is described directly, without the merge heading, even when it was given
  // with -d.
  if (c.dictionaries().size() == 1) {
    out = describe(session, c.dictionaries()[0], 0, pairProblem);
  } else {
    // Each merge as a whole, then each of its dictionaries as it describes itself.
    for (size_t g = 0; g < c.groups().size(); ++g) {
      const query::Group &group = c.groups()[g];
      int32_t words = 0;
      // A plain sum: dictionaries of 100 and 80 words that share 30 give 180, not 150.
      for (const int m : group.members) words += c.dictionaries()[m].wordCount;
      if (g > 0) out += "\n";
      out += line("merge",
                  std::to_string(group.members.size()) + (group.members.size() == 1 ? " dictionary" : " dictionaries"));
      out += line("words", std::to_string(words) + " (every dictionary's words together)");
      // The group supplies only the language codes here; the names that go with them are taken
      // from its first dictionary.
      query::Description first;
      check(session.describe(group.members[0], first));
      out += line("language", languageText(group.language, first.languageName));
      out += line("pair language", languageText(group.pairLanguage, first.pairLanguageName));
      for (size_t k = 0; k < group.members.size(); ++k) {
        const query::DictionaryInfo &d = c.dictionaries()[group.members[k]];
        out += line(("dictionary " + std::to_string(k + 1)).c_str(), d.file + "  " + query::printable(d.name));
      }
      // The same pairProblem goes through all the calls, so the first problem in any group is the
      // one reported.
      for (const int m : group.members) out += "\n" + describe(session, c.dictionaries()[m], m, pairProblem);
    }
  }
  // Written before the throw, so that a pair dictionary that cannot be opened changes the exit
  // status but hides none of the output.
  writeOut(out);
  if (!pairProblem.empty()) throw Failure(pairProblem);
  return 0;
}

int runList(const Args &args) {
  const DictChoice choice = chooseDictionaries(args);
  if (args.operands().size() > choice.firstQuery) throw UsageError("too many operands");
  if (args.has("from") && args.has("number")) throw UsageError("give either --from or -n");
  // Without --count the limit is the largest size_t, in effect none. A count of 0 skips the loop
  // and prints nothing.
  size_t count = SIZE_MAX;
  if (auto v = args.value("count")) count = size_t(parseNumber(*v, 0, INT64_MAX, "--count"));
  int32_t number = 0;
  // The upper bound matches int32_t, so the cast cannot change the number.
  if (auto v = args.value("number")) number = int32_t(parseNumber(*v, 0, INT32_MAX, "-n"));
  std::optional<std::string_view> from;
  if (auto v = args.value("from")) from = *v;
  const query::Catalogue &c = *choice.catalogue;
  query::Session session(c);
  const bool secondary = args.has("secondary");
  // The secondary listing below asks for dictionary 0 of the catalogue, which is the right one
  // only when there is no other.
  if (secondary && c.dictionaries().size() != 1) throw UsageError("--secondary lists one dictionary's secondary index");
  // A page at a time, so that a long list streams.
  constexpr size_t kPage = 4096;
  // Holds the last headword of the page before, against which the first one of the next page is
  // compared.
  std::string last;
  for (bool firstPage = true; count > 0; firstPage = false) {
    std::vector<query::ListedWord> words;
    // The last page shrinks to what is left: a count of 5000 is fetched as 4096 and then 904.
    const size_t want = std::min(count, kPage);
    const query::Status s = secondary ? session.listOtherForms(0, from, number, want, words)
                                      : session.list(choice.scope, from, number, want, words);
    // A list of exactly 8192 words fills two pages, and the third request, starting at 8192, is
    // out of range: that is the normal end. On the first page the same fault means the user's own
    // number is too large, so it goes to check.
    if (!firstPage && s.fault == query::Fault::kOutOfRange) break;  // the last page was full
    check(s);
    std::string out;
    for (const query::ListedWord &w : words) {
      // A page of a merged list may begin inside the last headword of the page before.
      if (!firstPage && &w == &words.front() && !secondary && w.word == last) continue;
      out += std::to_string(w.number) + "\t" + query::printable(w.word);
      if (secondary) {
        out += "\t";
        for (size_t k = 0; k < w.leadsTo.size(); ++k) out += (k ? ", " : "") + query::printable(w.leadsTo[k]);
      }
      out += "\n";
    }
    writeOut(out);
    // A short page is the end of the list. As want is at least 1 here, this also leaves the loop
    // on an empty page, before back() is used below.
    if (words.size() < want) break;
    count -= words.size();
    // The starting word applies to the first page only; from then on number alone sets the
    // position.
    from.reset();
    // In a merged list a headword takes one place for each dictionary that holds it. One at places
    // 4095 and 4096 is numbered 4095, so the next page starts at 4096, inside the same headword,
    // and the comparison with last drops the repeat.
    number = words.back().number + 1;
    last = words.back().word;
  }
  return 0;
}

constexpr OptionSpec kListOptions[] = {
    {"from", 'f', true}, {"number", 'n', true}, {"count", 'c', true}, {"secondary", 's', false}, {"dict", 'd', true}};
// Info accepts only -d; the options for a starting point and a count belong to list.
constexpr OptionSpec kInfoOptions[] = {{"dict", 'd', true}};

}  // namespace

// The fields are listed in the order in which describe prints them, and the 20 columns are the
// width set in line(). A field added there belongs in this text too.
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
    "With -d (again and again, or -d FOLDER for every dictionary in FOLDER) the\n"
    "dictionaries of one language pair are merged: each merge is shown first\n"
    "(merge, words of all together, language, pair language, and each\n"
    "dictionary's file and name as \"dictionary N:\"), then every dictionary of it\n"
    "as above, after a blank line; dictionaries of several pairs, merge by merge.\n"
    "\n"
    "Exit status: 0, 1 when a dictionary cannot be read (or its pair\n"
    "dictionary cannot be opened: everything else is printed first), 2 for a\n"
    "bad command line, 4 when a dictionary is damaged or not a dictionary.\n",
    kInfoOptions, runInfo};

// The status for a NUMBER past the end comes from the first page of runList; later pages treat the
// same fault as the end of the list.
const Command kDictListCommand{"list", "print the word list or the secondary index, from a word or a number",
                               "usage: tarvik dict list DICT [--from WORD | -n NUMBER] [--count N] [--secondary]\n"
                               "       tarvik dict list -d DICT|FOLDER... [--from WORD | -n NUMBER] [--count N]\n"
                               "\n"
                               "Prints the words of DICT in dictionary order, one a line: the word's\n"
                               "number, a TAB and the word. Two or more dictionaries of one language\n"
                               "pair given with -d (again and again, or -d FOLDER) are listed merged:\n"
                               "each headword once, numbered by its first place in the merged list\n"
                               "(which counts a word once for every dictionary that holds it). A list\n"
                               "is of one pair: dictionaries of several pairs are refused (status 3).\n"
                               "A NUMBER past the last word is an error.\n"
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
                               "index for --secondary, or NUMBER is past the end), 2 for a bad command\n"
                               "line, 3 when the\n"
                               "dictionaries given together are not of one language pair, 4 when a\n"
                               "dictionary is damaged or not a dictionary.\n",
                               kListOptions, runList};

}  // namespace tarvik
