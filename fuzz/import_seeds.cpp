// Import seeds: databases written by the project's dictd writer in the
// FreeDict layouts (plain and gzip), StarDict dictionaries with every kind of
// field, TSV tables and JSON Lines sources with every kind of line; a few of
// each compiled too.
#include <zlib.h>

#include "fuzz/FuzzSupport.h"
#include "fuzz/ImportInput.h"
#include "tools/dictd/DictdWriter.h"

namespace trvfuzz {

namespace {

// Compresses in a single deflate call: 16 added to MAX_WBITS selects a gzip wrapper instead of a
// zlib one, and the output is sized up front from deflateBound so that Z_FINISH can complete
// without a loop. The surplus is cut off by total_out.
std::string gzipOf(const std::string &data) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, uLong(data.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef *>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Writes the low n bytes of v, most significant first, so be(3, 4) gives 00 00 00 03. Higher bits
// are dropped, and n must not exceed 8, or the shift would reach the width of v.
std::string be(uint64_t v, int n) {
  std::string out;
  for (int k = n - 1; k >= 0; --k) out += char(v >> (8 * k) & 0xFF);
  return out;
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// Irregular on purpose of coverage: "hello" occurs twice, "colour" and "color" share one text,
// {Haus} names no headword here, and one brace is left unclosed.
const Entries kEnglish = {
    {"00databaseshort", "English - German seed ver. 0.1\n"},
    {"00databaseinfo", "00-database-info\nEnglish - German seed\n\nMaintainer: nobody\n"},
    {"00databaseurl", "https://example.org/\n"},
    {"00databaseutf8", "\n"},
    {"house", "house /haʊs/ <n>\n1. Haus <neut>\n2. Gebäude\n see: {home}, {Haus}\n"},
    {"home", "home <n>\nHeim <neut>, Zuhause\n   Synonym: {house}\n         Note: also a verb\n"},
    {"hello", "Hello! <interj>\nHallo!\n      \"Hello, world\"  - Hallo, Welt\n"},
    {"hello", "Hello? <interj> [Am.]\nJa, bitte? {unclosed\n"},
    {"colour", "colour <n>\nFarbe <fem>\n"},
    {"color", "colour <n>\nFarbe <fem>\n"},
    {"spoilt", "spoiled / spoilt /spɔɪlt/ <adj>\nverdorben\n"},
};
// The first two headwords carry the same text, as a written form and its reading. {自家} leads to
// the third entry, while {自家・じか・1} packs several parts into one reference.
const Entries kJapanese = {
    {"自家用", " [news1]  自家用 /ji/,  (irregular)  自家 /j/,  [news1] じかよう /dʑi/\n1. (noun (common))\n"
               " (transitive verb)\n{自家}for home use\n2. {自家・じか・1}private\n"},
    {"じかよう", " [news1]  自家用 /ji/,  (irregular)  自家 /j/,  [news1] じかよう /dʑi/\n1. (noun (common))\n"
                 " (transitive verb)\n{自家}for home use\n2. {自家・じか・1}private\n"},
    {"自家", "自家 /j/\none's own home\n"},
};

// Index first, then text: fuzzOne writes the files by position under the names for the format.
// Only the text is compressed.
std::vector<std::string> dictd(const Entries &entries, bool gzip) {
  const trvtools::dictd::DatabaseText db = trvtools::dictd::writeDatabase(entries);
  return {db.index, gzip ? gzipOf(db.dict) : db.dict};
}

// The data holds raw field bytes and may contain NULs.
struct StarWord {
  std::string word, data;
};

// .ifo, .idx, .dict and, when there are synonyms, .syn.
std::vector<std::string> starDict(const std::string &types, bool offsets64, bool gzip, const std::vector<StarWord> &words,
                                  const std::vector<std::pair<std::string, uint32_t>> &syn) {
  std::string idx, data;
  for (const StarWord &w : words) {
    // The offset is the size of the data so far, so this must run before the append below. With
    // "house\nhome" (10 bytes) first, Heim gets offset 10 and size 4. Offsets count uncompressed
    // bytes, even when the data is gzipped later.
    idx += w.word + '\0' + be(data.size(), offsets64 ? 8 : 4) + be(w.data.size(), 4);
    data += w.data;
  }
  std::string ifo = "StarDict's dict ifo file\nversion=2.4.2\nbookname=Seed book\nwordcount=" +
                    std::to_string(words.size()) + "\nauthor=Seeder\nwebsite=https://example.org/\n";
  // Without this line each field in the data has to start with its own type letter.
  if (!types.empty()) ifo += "sametypesequence=" + types + "\n";
  // Must agree with the 8-byte offsets written into the index above.
  if (offsets64) ifo += "idxoffsetbits=64\n";
  std::vector<std::string> files{ifo, idx, gzip ? gzipOf(data) : data};
  if (!syn.empty()) {
    std::string s;
    // The number is the zero-based position in words: {"Zuhause", 1} leads to Heim.
    for (const auto &[text, n] : syn) s += text + '\0' + be(n, 4);
    files.push_back(s);
  }
  return files;
}

}  // namespace

std::vector<Bytes> fuzzSeeds() {
  std::vector<Bytes> s;
  const auto add = [&s](ImportFormat f, uint8_t flags, const std::vector<std::string> &files) {
    s.push_back(importInput(f, flags, files));
  };
  add(ImportFormat::kDictd, 0, dictd(kEnglish, false));
  add(ImportFormat::kDictd, kImportCompile, dictd(kEnglish, true));
  add(ImportFormat::kDictd, kImportStrict, dictd(kJapanese, false));

  const std::string html = "a &lt;b&gt; &amp; &#228;&#x4E2D;<br>see <a href=\"bword://Heim\">Heim</a> <b>bold</b>";
  const std::string xdxf = "<k>Haus</k>\n<tr>haus</tr> <abr>fig.</abr> <ex>ein Haus</ex> <kref>Heim</kref>";
  // The explicit length 8 keeps the NUL and the W after it. An uppercase type is followed by a
  // four-byte size (3, then "abc"), a lowercase one ends at a NUL, and the last field ends with
  // the entry.
  const std::string typed = std::string("mhouse\0W", 8) + be(3, 4) + "abc" + "x<k>Haus</k> <kref>Heim</kref>";
  add(ImportFormat::kStarDict, 0, starDict("m", false, false, {{"Haus", "house\nhome"}, {"Heim", "home"}}, {}));
  // With "tm" the t field needs its NUL, while the closing m field is bounded by the entry size.
  // The lengths 10 and 9 count that NUL.
  add(ImportFormat::kStarDict, kImportCompile,
      starDict("tm", true, true, {{"Haus", std::string("haus\0house", 10)}, {"Heim", std::string("haim\0home", 9)}},
               {{"Häuschen", 0}, {"Zuhause", 1}}));
  add(ImportFormat::kStarDict, 0, starDict("h", false, false, {{"Haus", html}, {"Heim", "<i>home</i>"}}, {}));
  add(ImportFormat::kStarDict, 0, starDict("x", false, true, {{"Haus", xdxf}, {"Heim", "<dtrn>home</dtrn>"}}, {}));
  add(ImportFormat::kStarDict, kImportStrict, starDict("", false, false, {{"Haus", typed}, {"Heim", "mhome"}},
                                                       {{"Bude", 0}}));

  // Mixes a byte order mark, both line endings, a blank line and an empty third column.
  add(ImportFormat::kTsv, 0, {"\xEF\xBB\xBF# a table\r\nApfel\tapple\tfruit\r\nHaus\thouse\n\nBaum\ttree\t\tplant\n"});
  add(ImportFormat::kTsv, kImportCompile, {"Apfel\tapple\nÄpfel\tapples\tplural\n"});

  // Haus links to Heim before that entry appears, pieces come as arrays and as an object, and [5]
  // has no text of its own because style 5 is a literal.
  add(ImportFormat::kJsonl, kImportCompile,
      {"{\"dictionary\": {\"id\": \"fz\", \"language\": \"germ\", \"unicode\": true, \"fullName\": \"Seed\"}}\n"
       "{\"style\": 4, \"kind\": \"link\", \"link\": \"word\"}\n"
       "{\"style\": 5, \"kind\": \"literal\", \"text\": \"see\"}\n"
       "{\"word\": \"Haus\", \"pieces\": [[3, \"house\"], [5], [4, \"Heim\"]]}\n"
       "{\"word\": \"Heim\", \"pieces\": [{\"style\": 3, \"text\": \"home\"}]}\n"
       "{\"secondary\": \"haus\", \"words\": [\"Haus\"]}\n"
       "{\"info\": \"Usage\", \"text\": \"plain text, a/b\"}\n"
       "{\"meta\": \"IMG-\", \"hex\": \"89504e47\"}\n"
       "{\"meta\": \"SND-\", \"text\": \"raw bytes\"}\n"
       "{\"lang\": \"engl\", \"texts\": {\"0\": \"Seed\", \"2\": \"German\"}}\n"});
  // Leaves "unicode" out and names a code page instead; the é of the headword exists in
  // windows-1252.
  add(ImportFormat::kJsonl, 0,
      {"{\"dictionary\": {\"id\": \"fz\", \"language\": \"engl\", \"codePages\": [\"windows-1252\"]}}\n"
       "{\"word\": \"café\", \"pieces\": [[3, \"Kaffee\"]]}\n"});
  return s;
}

}  // namespace trvfuzz
