// dictd databases in the FreeDict layouts: the first line names the written
// forms with their pronunciations, the next lines hold translations, notes,
// examples, sense numbers and "{word}" cross references.
#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "tools/dictd/DictdReader.h"
#include "tools/dictimport/DictImport.h"
#include "tools/dictimport/DictImportInternal.h"

namespace trvtools::dictimport {

using dictc::DictEntry;
using dictc::DictPiece;

namespace {

bool startsWith(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }

// The end of the bracket group opening at s[0] ("(…(…)…)" nests), or npos.
size_t groupEnd(std::string_view s, char open, char close) {
  int depth = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == open) ++depth;
    if (s[i] == close && --depth == 0) return i + 1;
  }
  return std::string_view::npos;
}

// Where " /pronunciation/" starts in a first line. A slash with a blank
// after it separates alternatives inside a form ("spoiled / spoilt").
size_t pronunciationStart(std::string_view s) {
  for (size_t at = s.find(" /"); at != std::string_view::npos; at = s.find(" /", at + 1)) {
    if (at + 2 < s.size() && s[at + 2] != ' ' && s.find('/', at + 2) != std::string_view::npos) return at;
  }
  return std::string_view::npos;
}

// The first line: written forms, each "form /pronunciation/", with labels
// "[…]", notes "(…)" and parts of speech "<…>" around them, separated by
// commas. The first form is returned as the headword.
std::string parseFirstLine(std::string_view line, ArticleBuilder &b) {
  std::string first;
  size_t i = 0;
  while (i < line.size()) {
    const std::string_view rest = line.substr(i);
    size_t n = 0;
    unsigned style = kPlain;
    if (rest[0] == ' ' || rest[0] == ',') {
      n = 1;
    } else if (rest[0] == '[' && (n = groupEnd(rest, '[', ']')) != std::string_view::npos) {
      style = kLabel;
    } else if (rest[0] == '(' && (n = groupEnd(rest, '(', ')')) != std::string_view::npos) {
      style = kNote;
    } else if (rest[0] == '<' && (n = rest.find('>')) != std::string_view::npos) {
      style = kPartOfSpeech, ++n;
    } else if (rest[0] == '/' && (n = rest.find('/', 1)) != std::string_view::npos) {
      style = kPronunciation, ++n;
    } else {
      // A form runs to its pronunciation; without one, to a part of speech
      // or to the end of the line. Slashes and commas inside it stay.
      n = pronunciationStart(rest);
      if (n == std::string_view::npos) n = rest.find(" <");
      if (n == std::string_view::npos) n = rest.size();
      style = kHeadword;
      if (first.empty()) first = std::string(rest.substr(0, n));
    }
    b.text(style, rest.substr(0, n));
    i += n;
  }
  return first;
}

// One line after the first.
void parseBodyLine(std::string_view line, ArticleBuilder &b) {
  size_t indent = 0;
  while (indent < line.size() && (line[indent] == ' ' || line[indent] == '\t')) ++indent;
  b.text(kPlain, line.substr(0, indent));
  std::string_view rest = line.substr(indent);
  if (rest.empty()) return;
  if (startsWith(rest, "Note:")) return b.inlineText(rest, kNote, kNote);
  for (std::string_view label : {"Synonyms:", "Synonym:", "see:", "See also:"}) {
    if (startsWith(rest, label)) {
      b.text(kNote, label);
      return b.inlineText(rest.substr(label.size()), kPlain, kNote);
    }
  }
  if (rest[0] == '"') return b.inlineText(rest, kExample, kExample);
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits > 0 && digits < rest.size() && rest[digits] == '.' &&
      (digits + 1 == rest.size() || rest[digits + 1] == ' ')) {
    b.text(kSenseNumber, rest.substr(0, digits + 1));
    rest.remove_prefix(digits + 1);
    const size_t sp = rest.find_first_not_of(' ');
    b.text(kPlain, rest.substr(0, sp == std::string_view::npos ? rest.size() : sp));
    if (sp == std::string_view::npos) return;
    rest.remove_prefix(sp);
  }
  // A line that is one parenthesised group is a part of speech.
  if (rest[0] == '(' && groupEnd(rest, '(', ')') == rest.size()) return b.text(kPartOfSpeech, rest);
  b.inlineText(rest, kTranslation, kTranslation);
}

// dictd's own search keys fold case and drop punctuation; a key that folds
// to a form the article names needs no secondary item.
std::string foldKey(std::string_view s) {
  std::string out;
  for (char c : s) {
    const uint8_t u = uint8_t(c);
    if (u < 0x80 && !std::isalnum(u) && c != ' ') continue;
    out.push_back(u < 0x80 ? char(std::tolower(u)) : c);
  }
  return out;
}

struct LanguageName {
  const char *iso, *code;
};
constexpr LanguageName kLanguages[] = {
    {"eng", "engl"}, {"deu", "germ"}, {"ger", "germ"}, {"fra", "fren"}, {"fre", "fren"}, {"ita", "ital"},
    {"spa", "span"}, {"por", "port"}, {"rus", "russ"}, {"jpn", "japa"}, {"nld", "dutc"}, {"swe", "swed"},
    {"pol", "poli"}, {"ces", "czec"}, {"hun", "hung"}, {"fin", "finn"}, {"dan", "dani"}, {"nor", "norw"},
    {"nob", "norw"}, {"isl", "icel"}, {"lat", "lati"}, {"ell", "gree"}, {"tur", "turk"}, {"ara", "arab"},
    {"hrv", "croa"}, {"srp", "serb"}, {"slk", "slvk"}, {"slv", "slvn"}, {"bul", "bulg"}, {"ukr", "ukra"},
    {"ron", "roma"}, {"lit", "lith"}, {"lav", "latv"}, {"est", "esto"}, {"heb", "hebr"}, {"cat", "ctln"},
    {"hye", "arme"}, {"ina", "inte"},
};

const char *languageOf(std::string_view iso) {
  for (const LanguageName &l : kLanguages)
    if (iso == l.iso) return l.code;
  return nullptr;
}

// "…/freedict-eng-deu.index": engl to germ, identifier "ende".
void guessLanguages(const std::string &indexPath, dictc::DictSource &s) {
  const size_t slash = indexPath.find_last_of('/');
  std::string_view name = std::string_view(indexPath).substr(slash == std::string::npos ? 0 : slash + 1);
  if (startsWith(name, "freedict-")) name.remove_prefix(9);
  if (name.size() < 7 || name[3] != '-') return;
  const char *from = languageOf(name.substr(0, 3));
  const char *to = languageOf(name.substr(4, 3));
  if (!from || !to) return;
  s.language = from;
  s.pairLanguage = to;
  s.id = std::string(name.substr(0, 2)) + std::string(name.substr(4, 2));
}

// The text of a "00-database-…" entry: dictfmt may repeat the key on the
// first line, which goes, as do blank lines around the text and CRs.
std::string metaText(std::string_view text) {
  const size_t nl = text.find('\n');
  std::string_view first = text.substr(0, nl);
  while (!first.empty() && first.front() == ' ') first.remove_prefix(1);
  if (startsWith(first, "00database") || startsWith(first, "00-database"))
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
  std::string out;
  for (char c : text)
    if (c != '\r') out.push_back(c);
  out.erase(0, std::min(out.find_first_not_of('\n'), out.size()));
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The entries written for readers (dictfmt's own markers and character lists
// are not) become the dictionary's information texts under dictd's names:
// "short" (the name; also the full name when it fits), "info" (maintainer,
// edition, licence …) and "url" (also the site when it fits).
void metaTexts(const std::vector<dictd::Article> &meta, dictc::DictSource &s, ImportReport &report) {
  constexpr size_t kMaxInfo = 32000;  // a resource holds 65535 bytes once its slashes are doubled
  for (const char *key : {"short", "info", "url"}) {
    for (const dictd::Article &m : meta) {
      if (m.headword != std::string("00database") + key && m.headword != std::string("00-database-") + key) continue;
      const std::string text = metaText(m.text);
      std::string bad = detail::checkText(text);
      if (bad.empty() && text.find('\0') != std::string::npos) bad = "a zero byte";
      if (bad.empty() && text.size() > kMaxInfo)
        bad = std::to_string(text.size()) + " bytes; at most " + std::to_string(kMaxInfo);
      if (!bad.empty() || text.empty()) {
        if (!bad.empty()) report.summary.push_back(m.headword + " left out: " + bad);
        break;
      }
      std::string line = text.substr(0, text.find('\n'));
      while (!line.empty() && line.front() == ' ') line.erase(0, 1);
      if (std::string_view(key) == "short" && s.fullName.empty()) s.fullName = detail::latin1(line, 63);
      if (std::string_view(key) == "url" && s.site.empty()) s.site = detail::latin1(line, 63);
      s.infos.push_back({key, {{1, std::string(key) == "info" ? text : line}}});
      break;
    }
  }
}

}  // namespace

bool readDictd(const std::string &indexPath, const std::string &dictPath, const ImportOptions &options, Imported &out,
               std::string *error) {
  out = Imported{};
  dictd::Database db;
  std::string why;
  detail::Meter reading(options.progress, "read", 0);
  if (!dictd::readDatabase(indexPath, dictPath, db, why, options.limit)) {
    if (error) *error = why;
    return false;
  }
  reading.finish(db.articles.size());
  dictc::DictSource &s = out.source;
  s.unicode = true;  // FreeDict text is UTF-8 with IPA: no code page holds it
  // dictd's keys drop punctuation: "hello" leads to "Hello!" and "coop" to "co-op".
  s.punctuationIgnorable = true;
  s.styles = importStyles();
  guessLanguages(indexPath, s);
  if (s.id.empty()) {
    // Otherwise the file name's first four letters and digits name it.
    const size_t slash = indexPath.find_last_of('/');
    std::string name = indexPath.substr(slash == std::string::npos ? 0 : slash + 1);
    name = name.substr(0, name.rfind(".index"));
    for (char c : name)
      if (std::isalnum(uint8_t(c)) && s.id.size() < 4) s.id.push_back(c);
  }
  metaTexts(db.meta, s, out.report);

  const std::string indexName = indexPath.substr(indexPath.find_last_of('/') + 1);
  // One entry per article: index lines sharing an article's text are its
  // other keys, which the secondary index keeps.
  std::unordered_map<std::string_view, size_t> entryOfText;
  std::vector<std::vector<std::string>> keysOf;  // per entry: its forms, folded
  // At most one entry an article: no room left over once the list is large.
  s.entries.reserve(db.articles.size());
  detail::Meter parsing(options.progress, "parse", db.articles.size());
  size_t refused = 0, secondary = 0, done = 0;
  // Leaves the entry out; false when that fails the import (strict).
  auto refuse = [&](const std::string &line) {
    out.report.refused.push_back(line);
    ++refused;
    if (options.strict && error) *error = line;
    return !options.strict;
  };
  for (const dictd::Article &a : db.articles) {
    parsing.tick(++done);
    const std::string where = indexName + ":" + std::to_string(a.line);
    const auto seen = entryOfText.find(a.text);
    if (seen != entryOfText.end()) {
      const std::string key = foldKey(a.headword);
      std::vector<std::string> &keys = keysOf[seen->second];
      if (std::find(keys.begin(), keys.end(), key) == keys.end() && detail::checkWord(a.headword).empty()) {
        keys.push_back(key);
        s.secondary.push_back(dictc::DictSecondaryItem::of(a.headword, {s.entries[seen->second].word}));
        s.secondary.back().where = where;
        ++secondary;
      }
      continue;
    }
    // Checked before it is cut into pieces: the parsing assumes UTF-8.
    if (const std::string bad = detail::checkText(a.text); !bad.empty()) {
      if (!refuse(where + ": " + bad)) return false;
      continue;
    }
    std::string_view text = a.text;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    DictEntry e;
    e.where = where;
    ArticleBuilder b(e.pieces);
    const size_t nl = text.find('\n');
    std::string word = parseFirstLine(text.substr(0, nl), b);
    while (!word.empty() && word.back() == ' ') word.pop_back();
    if (word.empty() || !detail::checkWord(word).empty()) word = a.headword;
    for (size_t at = nl; at != std::string_view::npos;) {
      b.text(kPlain, "\n");
      const size_t next = text.find('\n', at + 1);
      parseBodyLine(text.substr(at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1), b);
      at = next;
    }
    e.word = word;
    std::string reason = detail::checkWord(e.word);
    if (reason.empty() && e.pieces.empty()) reason = "an empty article";
    if (reason.empty() && e.pieces.size() >= 20480)
      reason = std::to_string(e.pieces.size()) + " pieces; a translation holds at most 20479";
    if (!reason.empty()) {
      if (!refuse(where + ": " + reason)) return false;
      continue;
    }
    const size_t number = s.entries.size();
    for (const size_t piece : b.references()) out.references.push_back({number, piece, b.fallbackOf(piece)});
    std::vector<std::string> keys{foldKey(e.word), foldKey(a.headword)};
    // Written forms after the first (the Japanese layout names several).
    for (const DictPiece &p : e.pieces) {
      if (p.style != kHeadword) continue;
      std::string form = p.text;
      while (!form.empty() && form.back() == ' ') form.pop_back();
      const std::string key = foldKey(form);
      if (std::find(keys.begin(), keys.end(), key) != keys.end() || !detail::checkWord(form).empty()) continue;
      keys.push_back(key);
      s.secondary.push_back(dictc::DictSecondaryItem::of(form, {e.word}));
      s.secondary.back().where = where;
      ++secondary;
    }
    if (foldKey(a.headword) != foldKey(e.word) && detail::checkWord(a.headword).empty()) {
      s.secondary.push_back(dictc::DictSecondaryItem::of(a.headword, {e.word}));
      s.secondary.back().where = where;
      ++secondary;
    }
    entryOfText.emplace(a.text, number);
    keysOf.push_back(std::move(keys));
    // Grown piece by piece and text by text: up to twice the room otherwise.
    e.pieces.shrink_to_fit();
    for (DictPiece &p : e.pieces) p.text.shrink_to_fit();
    s.entries.push_back(std::move(e));
  }
  parsing.finish(done);
  out.report.summary.push_back(indexName + ": " + std::to_string(db.articles.size()) + " index entries, " +
                               std::to_string(s.entries.size()) + " articles, " + std::to_string(secondary) +
                               " secondary keys, " + std::to_string(refused) + " refused");
  return true;
}

}  // namespace trvtools::dictimport
