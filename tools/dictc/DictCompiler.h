// Dictionary compiler: turns an in-memory source (entries of a headword and
// styled pieces, a secondary index, information texts, meta items ...) into
// the compressed dictionary database that the engine's decoder opens; two
// sources at once make a pair of dictionaries that link into each other.
//
// Texts of the model are UTF-8. A single-byte dictionary stores them in its
// code page ("UNIC" 0, or the code page its style names); a Unicode
// dictionary stores UTF-8. Words are NFC-normalised, then sorted by the
// engine's own collation over the compare table written into the file, raw
// bytes breaking ties; entries keep their source order among identical words.
//
// No function here throws; each returns false with a one-line reason (naming
// the source line when the entry came from a file). Output is deterministic:
// the same source and options give the same bytes.
#ifndef TARVIK_TOOLS_DICTC_COMPILER_H
#define TARVIK_TOOLS_DICTC_COMPILER_H

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/resdb/ResourceDbWriter.h"

namespace trvtools::dictc {

// What the tree of a style holds.
enum class StyleKind : uint8_t {
  kCoded,    // pieces are texts coded with the style's own prefix code
  kLiteral,  // every piece shows the style's literal text; nothing in the stream
  kLink,     // pieces are links (LinkKind)
};

enum class LinkKind : uint8_t {
  kSameDict = 1,  // a word of this dictionary, named by its text
  kPairDict = 2,  // a word of the pair dictionary, named by its text
  kHeadword = 3,  // the entry's own headword
  kRoman = 4,     // I, II, III ... (restarts the decimal and letter numbering)
  kDecimal = 5,   // 1, 2, 3 ... (restarts the letter numbering)
  kLetter = 6,    // a, b, c ... z
};

struct DictStyle {
  unsigned number = 3;  // tree number, 3 to 254; it is the style the host sees
  StyleKind kind = StyleKind::kCoded;
  LinkKind link = LinkKind::kSameDict;
  std::string literal;         // kLiteral: the text of every piece (at most 255 bytes stored)
  std::string prefix, suffix;  // put around each delivered piece (at most 31 bytes stored)
  unsigned codePage = 0;       // "UNIC" 0..2 converting this tree's text (single-byte dictionaries)

  // The three kinds, for sources built in code.
  static DictStyle coded(unsigned number, std::string prefix = {}, std::string suffix = {}) {
    DictStyle s;
    s.number = number;
    s.prefix = std::move(prefix);
    s.suffix = std::move(suffix);
    return s;
  }
  static DictStyle linkTo(unsigned number, LinkKind link) {
    DictStyle s;
    s.number = number;
    s.kind = StyleKind::kLink;
    s.link = link;
    return s;
  }
  static DictStyle literalText(unsigned number, std::string text) {
    DictStyle s;
    s.number = number;
    s.kind = StyleKind::kLiteral;
    s.literal = std::move(text);
    return s;
  }
};

struct DictPiece {
  unsigned style = 3;
  // kCoded: the piece (at most 255 bytes stored); links to a word: the
  // target headword; literal, headword and numbering styles: empty.
  std::string text;
};

struct DictEntry {
  std::string word;
  std::vector<DictPiece> pieces;
  std::optional<uint32_t> headwordIndex;  // the "Ihvl" number; default: the group of equal words
  std::string where;                      // "file:line" for messages; may be empty
};

// A secondary-index item: a key (e.g. a reading) and the headwords it leads to.
struct DictSecondaryItem {
  std::string text;
  std::vector<std::string> words;  // at least one; each must be a headword of the dictionary
  std::string where;

  static DictSecondaryItem of(std::string text, std::vector<std::string> words) {
    DictSecondaryItem i;
    i.text = std::move(text);
    i.words = std::move(words);
    return i;
  }
};

// An information text: its name line and styled pieces (style 0..99; the
// style's tree, when there is one, names the code page of the piece).
struct DictInfo {
  std::string name;
  std::vector<DictPiece> pieces;
};

// A meta item ("IMG-" pictures ...): numbered from 1 per type in source order.
struct DictMetaItem {
  std::string type;  // four characters
  Bytes bytes;
};

// A "LANG" record: the dictionary's strings (kinds 0..10) in one language.
struct DictLangStrings {
  std::string code;                       // four lower-case letters
  std::map<unsigned, std::string> texts;  // kind -> text, at most 64 UTF-16 units
};

struct DictSource {
  std::string id;                               // 1 to 4 characters: the database identifier and file name
  std::string language = "engl", pairLanguage;  // four-letter codes; pair: the pair's language or "engl"
  bool unicode = false;
  // ICU converter names for "UNIC" 0, 1, 2 of a single-byte dictionary;
  // empty: the language's usual Windows code page as "UNIC" 0.
  std::vector<std::string> codePages;
  // Header strings, ISO-8859-1 (the header getters widen bytes as Latin-1).
  std::string author, site, fullName, shortName, thematicName;
  // Extended header strings.
  std::string description, pairName, languageName, pairLanguageName, shortPairName;
  std::vector<DictStyle> styles;  // undeclared styles used by pieces are coded styles
  std::vector<DictEntry> entries;
  std::vector<DictSecondaryItem> secondary;
  std::vector<DictInfo> infos;
  std::vector<DictMetaItem> meta;
  std::vector<DictLangStrings> langs;
  std::optional<Bytes> phon, vers;  // "PHON" 0 and "VERS" 0, stored as given
  std::string secondTableLanguage;  // Unicode: also write "COMP" 1 for this language
  // Punctuation and ASCII symbols are ignorable in the compare tables:
  // "hello" and "Hello!" collate alike (the importers set it, as dictd and
  // StarDict users expect).
  bool punctuationIgnorable = false;
};

enum class LengthMode { kNone, kAll, kAbove };

struct DictOptions {
  uint32_t version = 618;                 // 610..618
  std::optional<bool> extendedHeader;     // default: from 616 (required there)
  bool fastTables = true;                 // write "Tfst" for every coded tree that allows one
  uint32_t quickDensity = 32;             // one quick-access entry every N words (grown to fit)
  uint32_t denseDensity = 16;             // a dense sample point ("Qsub", "Isub") every N items; 0 none
  LengthMode lengths = LengthMode::kAll;  // a translation passed over is skipped by its length
  uint32_t lengthAbove = 0;               // kAbove: translation bodies longer than this many bits
  uint32_t longKindThreshold = 0;         // kind strings at least this long carry a jump field; 0 none
  uint32_t jumpBits = 0;                  // width of the jump field; 0: as the longest jump needs
  unsigned codeLengthLimit = 24;          // longest prefix code in bits, 1..32
  bool headwordIndex = false;             // write "Ihvl" (also when an entry gives a number)
  bool wordList = false;                  // write the packed word list "WLST" for the fuzzy search
  uint32_t wordListPiece = 32768;         // compressed bytes per "WLST" resource (1..65535)
  // Threads that check, choose symbols and code at once; 0: one per core.
  // The bytes written are the same for any number.
  unsigned threads = 0;
  // Called at the start of each stage (done 0), every few thousand entries
  // and at its end: the stage ("check", "encode"), its entries done and its
  // total, for each dictionary in turn. May be empty.
  std::function<void(const char *stage, size_t done, size_t total)> progress;
};

struct DictImage {
  std::string id;
  Bytes bytes;  // the database file
};

struct DictBuild {
  std::vector<DictImage> images;     // one, or two for a pair (first the first source)
  std::vector<std::string> summary;  // one line per fact worth telling (counts, grown densities)
};

bool compileDictionary(const DictSource &source, const DictOptions &options, DictBuild &out, std::string *error);
bool compilePair(const DictSource &first, const DictSource &second, const DictOptions &options, DictBuild &out,
                 std::string *error);

// Writes each image to folder + id + ".prc" through a temporary file and a
// rename, the renames only once every image is written: nothing is left half
// written, and a pair is replaced whole or not at all.
bool writeDictionaries(const std::string &folder, const DictBuild &build, std::string *error);

// Source readers (FORMAT.md). `name` is the file name used in messages.
// Settings already in `out` (id, language ...) stay unless the file sets them.
bool parseJsonl(std::string_view text, const std::string &name, DictSource &out, std::string *error);
bool parseTsv(std::string_view text, const std::string &name, DictSource &out, std::string *error);
bool readSourceFile(const std::string &path, DictSource &out, std::string *error);  // .tsv or JSON Lines

// Length-limited optimal prefix code: the code length of every weight (all
// weights count, a zero weight as one), no length above limit, the weighted
// length sum least among such codes. One symbol gets length 1. Empty when
// 2^limit < count.
std::vector<unsigned> limitedCodeLengths(const std::vector<uint64_t> &weights, unsigned limit);

}  // namespace trvtools::dictc

#endif
