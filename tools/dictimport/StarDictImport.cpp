// StarDict dictionaries: ".ifo" settings, ".idx" (word, offset, size per
// entry, big-endian), the ".dict" article data (plain or gzip) and the
// optional ".syn" (synonym, entry number), which becomes the secondary index.
#include <cstring>
#include <fstream>
#include <map>
#include <optional>

#include "tools/dictimport/DictImport.h"
#include "tools/dictimport/DictImportInternal.h"

namespace trvtools::dictimport {

namespace {

// Returns false so a caller can write "return fail(...)" and set the reason in one step; a null
// error pointer drops the message.
bool fail(std::string *error, const std::string &why) {
  if (error) *error = why;
  return false;
}

std::string baseName(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The first byte ends up highest: 00 00 01 02 gives 258. The cast to uint8_t keeps bytes of 0x80
// and above from being sign-extended into the result, and more than eight bytes would push the
// first ones out.
uint64_t bigEndian(std::string_view b) {
  uint64_t v = 0;
  for (char c : b) v = v << 8 | uint8_t(c);
  return v;
}

bool fileExists(const std::string &path) { return std::ifstream(path, std::ios::binary).good(); }

// Decodes the few entities markup text uses; others stay as written.
std::string entities(std::string_view t) {
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '&') {
      out.push_back(t[i]);
      continue;
    }
    const size_t semi = t.find(';', i);
    // An entity must have its semicolon at most ten bytes after the "&". Otherwise just the "&" is
    // copied and the scan goes on with the next character.
    if (semi == std::string_view::npos || semi - i > 10) {
      out.push_back('&');
      continue;
    }
    const std::string_view name = t.substr(i + 1, semi - i - 1);
    static const std::map<std::string_view, const char *> kNamed = {
        {"lt", "<"}, {"gt", ">"}, {"amp", "&"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
    const auto it = kNamed.find(name);
    uint32_t code = 0;
    bool numeric = false;
    if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      // Needs at least one digit after "#" or "#x", so "&#x;" is no number and stays written out.
      numeric = name.size() > (hex ? 2u : 1u);
      for (size_t k = hex ? 2 : 1; numeric && k < name.size(); ++k) {
        const char c = name[k];
        const int d = c >= '0' && c <= '9'          ? c - '0'
                      : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                    : -1;
        // Testing code before the multiplication keeps it within 32 bits: at most 0xFFFF * 16 +
        // 15. A number that passes 0xFFFF on its last digit, as "&#x1F600;" does, is caught by the
        // range test after the loop.
        if (d < 0 || code > 0xFFFF) numeric = false;
        code = code * (hex ? 16 : 10) + uint32_t(d);
      }
      // Only characters the dictionary can store; the rest stays written out.
      if (code == 0 || code > 0xFFFF || (code >= 0xD800 && code < 0xE000) || (code < 0x20 && code != '\n'))
        numeric = false;
    }
    if (it != kNamed.end()) {
      out += it->second;
    } else if (numeric) {
      // UTF-8 by hand in one, two or three bytes; the range test above leaves nothing that needs
      // four. U+00E9 becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29.
      if (code < 0x80) {
        out.push_back(char(code));
      } else if (code < 0x800) {
        out.push_back(char(0xC0 | code >> 6));
        out.push_back(char(0x80 | (code & 0x3F)));
      } else {
        out.push_back(char(0xE0 | code >> 12));
        out.push_back(char(0x80 | (code >> 6 & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
      }
    } else {
      out.append(t.substr(i, semi - i + 1));
    }
    i = semi;
  }
  return out;
}

// The style an XDXF or HTML element gives its text; 0: the enclosing one.
unsigned styleOfTag(std::string_view tag) {
  static const std::map<std::string_view, unsigned> kTags = {
      {"tr", kPronunciation}, {"ex", kExample}, {"pos", kPartOfSpeech}, {"gr", kPartOfSpeech},
      {"abr", kLabel},        {"k", kHeadword}, {"co", kNote},          {"dtrn", kTranslation}};
  const auto it = kTags.find(tag);
  return it == kTags.end() ? 0 : it->second;
}

// Markup ("h" HTML, "g" Pango, "x" XDXF): the tags go, their text stays.
// "<kref>w</kref>" and "<a href="bword://w">w</a>" are references to w;
// "<br>" is a line break.
void markupField(std::string_view t, ArticleBuilder &b) {
  // A stack of open styles whose bottom entry, the default, stays in place, so styles.back() is
  // valid throughout.
  std::vector<unsigned> styles{kTranslation};
  std::string pendingHref;
  bool inKref = false;
  std::string linkText;
  size_t i = 0;
  while (i < t.size()) {
    const size_t lt = t.find('<', i);
    const std::string_view chunk = t.substr(i, lt == std::string_view::npos ? std::string_view::npos : lt - i);
    // Inside a link the text is held back in linkText, because only the closing tag tells whether
    // it becomes a reference or ordinary text.
    if (inKref || !pendingHref.empty()) {
      linkText += entities(chunk);
    } else {
      const std::string text = entities(chunk);
      size_t from = 0;
      // Line breaks are passed on separately as kPlain: "a\nb" gives "a" in the current style, a
      // plain "\n", then "b" from the call after the loop.
      for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1) {
        b.text(styles.back(), std::string_view(text).substr(from, nl - from));
        b.text(kPlain, "\n");
      }
      b.text(styles.back(), std::string_view(text).substr(from));
    }
    if (lt == std::string_view::npos) break;
    const size_t gt = t.find('>', lt);
    if (gt == std::string_view::npos) {
      b.text(styles.back(), entities(t.substr(lt)));  // a lone "<" is text
      break;
    }
    // A leading slash marks a closing tag, a trailing one an empty element, and the name ends at
    // the first blank. "</K>" gives closing and "k", "<br/>" gives empty and "br".
    std::string_view tag = t.substr(lt + 1, gt - lt - 1);
    const bool closing = !tag.empty() && tag[0] == '/';
    if (closing) tag.remove_prefix(1);
    const bool empty = !tag.empty() && tag.back() == '/';
    if (empty) tag.remove_suffix(1);
    const size_t sp = tag.find_first_of(" \t\n");
    std::string name(tag.substr(0, sp));
    for (char &c : name) c = char(std::tolower(uint8_t(c)));
    i = gt + 1;
    if (name == "br") {
      b.text(kPlain, "\n");
    } else if (name == "kref") {
      if (!closing) {
        inKref = true, linkText.clear();
      } else if (inKref) {
        inKref = false;
        // checkWord() returns the reason a word is unusable, so an empty result means it can be a
        // reference; otherwise the text survives without the link.
        if (detail::checkWord(linkText).empty())
          b.reference(linkText, styles.back());
        else
          b.text(styles.back(), linkText);
        linkText.clear();
      }
    } else if (name == "a") {
      if (!closing) {
        const size_t h = tag.find("bword://");
        if (h != std::string_view::npos) {
          std::string_view href = tag.substr(h + 8);
          href = href.substr(0, href.find_first_of("\"'"));
          pendingHref = entities(href), linkText.clear();
        }
      } else if (!pendingHref.empty()) {
        // A reference carries just the word it shows, so the link survives only where text and
        // target agree: "went" linking to "go" is added as text in the current style.
        if (linkText == pendingHref && detail::checkWord(linkText).empty())
          b.reference(linkText, styles.back());
        else
          b.text(styles.back(), linkText);
        pendingHref.clear(), linkText.clear();
      }
    } else if (const unsigned st = styleOfTag(name); st != 0 && !empty) {
      // Opening tags push and closing tags pop; the size test keeps the bottom entry when a
      // closing tag comes without its opening one. Empty elements never get here, as no closing
      // tag would pop their style.
      if (!closing)
        styles.push_back(st);
      else if (styles.size() > 1)
        styles.pop_back();
    }
  }
  b.text(styles.back(), linkText);  // an element left open keeps its text
}

void textField(char type, std::string_view t, ArticleBuilder &b) {
  if (type == 'h' || type == 'g' || type == 'x' || type == 'k') return markupField(t, b);
  const unsigned style = type == 't' || type == 'y' ? kPronunciation : kTranslation;
  size_t from = 0;
  for (size_t nl; (nl = t.find('\n', from)) != std::string_view::npos; from = nl + 1) {
    b.text(style, t.substr(from, nl - from));
    b.text(kPlain, "\n");
  }
  b.text(style, t.substr(from));
}

// Doubles as the framing rule in parseArticle(): a lower-case type ends at a zero byte, an
// upper-case one starts with a four-byte size.
bool isTextType(char c) { return c >= 'a' && c <= 'z'; }

// Splits one article into its fields and adds the text fields as pieces.
// Returns a reason when the data does not hold what the types say.
std::string parseArticle(std::string_view data, const std::string &types, ArticleBuilder &b, size_t &skipped) {
  bool any = false;
  std::string bad;  // why the first text field that is not UTF-8 is not
  auto add = [&](char type, std::string_view field) {
    if (!isTextType(type) || type == 'r') {
      ++skipped;  // sounds, pictures and resource lists have no text to show
      return;
    }
    // Checked before it is cut into pieces: the markup reader assumes UTF-8.
    if (!bad.empty()) return;
    bad = detail::checkText(field);
    if (!bad.empty()) return;
    if (any) b.text(kPlain, "\n");
    any = true;
    textField(type, field, b);
  };
  // With a type sequence from the settings the fields carry no type byte. "tm" over "abc\0def"
  // gives t "abc" and m "def".
  if (!types.empty()) {
    for (size_t k = 0; k < types.size(); ++k) {
      const char type = types[k];
      const bool last = k + 1 == types.size();
      if (last) {
        // The last field has neither terminator nor size: it takes all the bytes that remain.
        add(type, data);
        break;
      }
      if (isTextType(type)) {
        const size_t end = data.find('\0');
        if (end == std::string_view::npos) return "field " + std::to_string(k + 1) + " has no terminating zero";
        add(type, data.substr(0, end));
        data.remove_prefix(end + 1);
      } else {
        if (data.size() < 4) return "field " + std::to_string(k + 1) + " has no size";
        const uint64_t n = bigEndian(data.substr(0, 4));
        // Compared by subtraction, which the check above keeps from wrapping; adding 4 to n is
        // done only once n is known to fit.
        if (n > data.size() - 4) return "field " + std::to_string(k + 1) + " runs past the article";
        add(type, data.substr(4, n));
        data.remove_prefix(4 + n);
      }
    }
    return bad;
  }
  // Without a sequence each field starts with its own type byte, and the loop runs until the
  // article is used up.
  for (size_t k = 1; !data.empty(); ++k) {
    const char type = data[0];
    data.remove_prefix(1);
    if (isTextType(type)) {
      const size_t end = data.find('\0');
      add(type, data.substr(0, end));
      // A text field that runs to the end of the article may lack its zero; it then takes
      // everything left.
      data.remove_prefix(end == std::string_view::npos ? data.size() : end + 1);
    } else if (type >= 'A' && type <= 'Z') {
      if (data.size() < 4) return "field " + std::to_string(k) + " has no size";
      const uint64_t n = bigEndian(data.substr(0, 4));
      if (n > data.size() - 4) return "field " + std::to_string(k) + " runs past the article";
      add(type, data.substr(4, n));
      data.remove_prefix(4 + n);
    } else {
      return "field " + std::to_string(k) + " has the unknown type byte " + std::to_string(uint8_t(type));
    }
  }
  return bad;
}

}  // namespace

StarDictFiles starDictFiles(const std::string &ifoPath) {
  const std::string base = ifoPath.substr(0, ifoPath.size() - 4);
  // The plain index is preferred to the gzip one, but the compressed article data to the plain.
  // For these two a name is returned even when neither file exists, while a missing synonym file
  // gives an empty path, which readStarDict() takes as no synonyms.
  return {ifoPath, fileExists(base + ".idx") ? base + ".idx" : base + ".idx.gz",
          fileExists(base + ".dict.dz") ? base + ".dict.dz" : base + ".dict",
          fileExists(base + ".syn") ? base + ".syn" : ""};
}

// Reads the settings, then the index with its articles, then the synonyms, which need the finished
// index. Damaged files end the import with false; a single unusable entry is recorded as refused
// and skipped unless options.strict is set. After a false return, out may be partly filled.
bool readStarDict(const std::string &ifoPath, const ImportOptions &options, Imported &out, std::string *error) {
  out = Imported{};
  std::string ifo, why;
  if (!detail::readFileMaybeGzip(ifoPath, ifo, why)) return fail(error, why);
  const std::string ifoName = baseName(ifoPath);
  // Settings: "key=value" lines after the magic first line.
  std::map<std::string, std::string> settings;
  {
    size_t line = 1, at = ifo.find('\n');
    const std::string first = ifo.substr(0, at);
    if (first != "StarDict's dict ifo file" && first != "StarDict's dict ifo file\r")
      return fail(error, ifoName + ":1: not a StarDict .ifo file");
    while (at != std::string::npos) {
      const size_t next = ifo.find('\n', at + 1);
      std::string l = ifo.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
      ++line;
      at = next;
      if (!l.empty() && l.back() == '\r') l.pop_back();
      if (l.empty()) continue;
      const size_t eq = l.find('=');
      // An "=" in first place would mean an empty key. Only the first "=" splits, so values may
      // hold more of them, and a repeated key keeps its last value.
      if (eq == std::string::npos || eq == 0)
        return fail(error, ifoName + ":" + std::to_string(line) + ": expected key=value");
      settings[l.substr(0, eq)] = l.substr(eq + 1);
    }
  }
  // A missing key reads as an empty string here, which parseArticle() takes to mean that fields
  // name their own types.
  const std::string types = settings["sametypesequence"];
  for (char c : types)
    if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z'))
      return fail(error, ifoName + ": sametypesequence holds a character that is no type");
  const std::string &bits = settings["idxoffsetbits"];
  if (!bits.empty() && bits != "32" && bits != "64") return fail(error, ifoName + ": idxoffsetbits is " + bits);
  // Only the offset changes width; the size after it is four bytes in both cases.
  const size_t offsetBytes = bits == "64" ? 8 : 4;

  const std::string base = ifoPath.substr(0, ifoPath.size() - 4);
  std::string idx, dict, syn;
  const StarDictFiles files = starDictFiles(ifoPath);
  const std::string &idxPath = files.idx, &dictPath = files.dict;
  if (!detail::readFileMaybeGzip(idxPath, idx, why) || !detail::readFileMaybeGzip(dictPath, dict, why))
    return fail(error, why);
  if (!files.syn.empty() && !detail::readFileMaybeGzip(files.syn, syn, why)) return fail(error, why);
  const std::string idxName = baseName(idxPath), synName = baseName(base + ".syn");

  dictc::DictSource &s = out.source;
  s.unicode = true;
  s.punctuationIgnorable = true;  // as with dictd: "hello" finds "Hello!"
  s.styles = importStyles();
  s.fullName = detail::latin1(settings["bookname"], 63);
  s.author = detail::latin1(settings["author"], 63);
  s.site = detail::latin1(settings["website"], 63);
  s.description = detail::latin1(settings["description"], 126);
  {
    // Keeps the first four letters or digits of the file name: "my-dict2" gives "mydi".
    std::string id;
    for (char c : baseName(base))
      if (std::isalnum(uint8_t(c)) && id.size() < 4) id.push_back(c);
    s.id = id;
  }

  // Entries in index order; number i of the ".syn" names the i-th.
  std::vector<std::optional<size_t>> entryOf;
  size_t refused = 0, skippedFields = 0, done = 0;
  const size_t declared = std::strtoull(settings["wordcount"].c_str(), nullptr, 10);
  detail::Meter parsing(options.progress, "parse", declared);
  // Records the refusal and returns whether the import may go on; in strict mode callers turn the
  // recorded line into the error.
  auto refuse = [&](const std::string &line) {
    out.report.refused.push_back(line);
    ++refused;
    return !options.strict;
  };
  for (size_t at = 0; at < idx.size();) {
    if (options.limit && done == options.limit) break;
    const std::string where = idxName + ":" + std::to_string(done + 1);
    const size_t end = idx.find('\0', at);
    // An entry needs its zero byte, then the offset and a four-byte size: 8 bytes, or 12 with
    // 64-bit offsets.
    if (end == std::string::npos || idx.size() - end - 1 < offsetBytes + 4)
      return fail(error, where + ": the index ends inside an entry");
    const std::string word = idx.substr(at, end - at);
    const uint64_t offset = bigEndian(std::string_view(idx).substr(end + 1, offsetBytes));
    const uint64_t size = bigEndian(std::string_view(idx).substr(end + 1 + offsetBytes, 4));
    at = end + 1 + offsetBytes + 4;
    parsing.tick(++done);
    // Added before any refusal, so that positions match the index numbers synonyms use. With the
    // second of three entries refused, entryOf holds 0, nothing, 1.
    entryOf.emplace_back();
    // The index is whole, so an article past the data means the data file
    // was cut: damage, not an entry to leave out.
    if (offset > dict.size() || size > dict.size() - offset)
      return fail(error, where + ": the article lies past the end of " + baseName(dictPath) + " (" +
                             std::to_string(dict.size()) + " bytes; cut short?)");
    std::string reason = detail::checkWord(word);
    dictc::DictEntry e;
    e.word = word;
    e.where = where;
    ArticleBuilder b(e.pieces);
    if (reason.empty())
      reason = parseArticle(std::string_view(dict).substr(size_t(offset), size_t(size)), types, b, skippedFields);
    if (reason.empty() && e.pieces.empty()) reason = "an article without text";
    // Shown under its headword as a dictd article is, unless it names its
    // own (an XDXF key first).
    if (reason.empty() && e.pieces.front().style != kHeadword) b.prepend(detail::headwordLine(word));
    if (reason.empty() && e.pieces.size() >= 20480)
      reason = std::to_string(e.pieces.size()) + " pieces; a translation holds at most 20479";
    if (!reason.empty()) {
      if (!refuse(where + ": " + reason)) return fail(error, out.report.refused.back());
      continue;
    }
    // Takes the position the entry is about to get, so this and the references must be recorded
    // before push_back.
    entryOf.back() = s.entries.size();
    for (const size_t piece : b.references()) out.references.push_back({s.entries.size(), piece, b.fallbackOf(piece)});
    s.entries.push_back(std::move(e));
  }
  parsing.finish(done);
  // A differing count is only reported; with a limit the loop stops early, so the comparison would
  // mean nothing.
  if (declared != done && !options.limit)
    out.report.summary.push_back(ifoName + ": wordcount says " + std::to_string(declared) + ", the index holds " +
                                 std::to_string(done));

  size_t synonyms = 0;
  for (size_t at = 0, n = 1; at < syn.size(); ++n) {
    const std::string where = synName + ":" + std::to_string(n);
    const size_t end = syn.find('\0', at);
    if (end == std::string::npos || syn.size() - end - 1 < 4)
      return fail(error, where + ": the file ends inside an entry");
    const std::string word = syn.substr(at, end - at);
    const uint64_t number = bigEndian(std::string_view(syn).substr(end + 1, 4));
    at = end + 5;
    std::string reason = detail::checkWord(word);
    // Entry numbers count from 0. This test comes before entryOf is indexed, and a failed one
    // leaves a reason that keeps the lookup below from running.
    if (reason.empty() && number >= entryOf.size()) {
      if (options.limit) continue;  // an entry past the limit
      reason = "entry " + std::to_string(number) + " is past the index's " + std::to_string(entryOf.size());
    }
    if (reason.empty() && !entryOf[number]) reason = "its entry was refused";
    if (!reason.empty()) {
      if (!refuse(where + ": " + reason)) return fail(error, out.report.refused.back());
      continue;
    }
    s.secondary.push_back(dictc::DictSecondaryItem::of(word, {s.entries[*entryOf[number]].word}));
    s.secondary.back().where = where;
    ++synonyms;
  }
  out.report.summary.push_back(
      ifoName + ": " + std::to_string(done) + " index entries, " + std::to_string(s.entries.size()) + " articles, " +
      std::to_string(synonyms) + " synonyms, " + std::to_string(refused) + " refused" +
      (skippedFields ? ", " + std::to_string(skippedFields) + " fields without text left out" : ""));
  return true;
}

}  // namespace trvtools::dictimport
