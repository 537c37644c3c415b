// The JSON Lines source (FORMAT.md): one object a line, its first key naming
// what it is. Every fault is reported as file:line: reason, and unknown keys
// are faults, so a misspelt field never goes silently missing.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tools/dictc/DictInternal.h"

namespace trvtools::dictc {
namespace {

using nlohmann::json;

// Reads one JSON object for the line handlers. The getters share one contract: an absent key
// returns true and leaves out as it was, so the caller's default stands, while a value of the
// wrong type sets why and returns false. Handlers can therefore chain the getters with || and stop
// at the first fault.
class Line {
 public:
  Line(const json &obj, std::string where) : obj_(obj), where_(std::move(where)) {}
  const std::string &where() const { return where_; }

  // Handlers call this before the getters, because a getter says nothing of keys it isn't asked
  // for.
  bool keys(std::initializer_list<const char *> allowed, std::string &why) const {
    const std::set<std::string> ok(allowed.begin(), allowed.end());
    for (auto it = obj_.begin(); it != obj_.end(); ++it)
      if (!ok.count(it.key())) return fail("unknown key " + quote(it.key()), why);
    return true;
  }
  // A key whose value is null counts as present, so the getters refuse it instead of falling back
  // to the default.
  bool has(const char *key) const { return obj_.contains(key); }
  bool text(const char *key, std::string &out, std::string &why) const {
    if (!has(key)) return true;
    if (!obj_[key].is_string()) return fail(std::string(key) + " is not a string", why);
    out = obj_[key].get<std::string>();
    return true;
  }
  bool number(const char *key, uint64_t max, uint64_t &out, std::string &why) const {
    if (!has(key)) return true;
    return numberOf(obj_[key], key, max, out, why);
  }
  bool flag(const char *key, bool &out, std::string &why) const {
    if (!has(key)) return true;
    if (!obj_[key].is_boolean()) return fail(std::string(key) + " is not true or false", why);
    out = obj_[key].get<bool>();
    return true;
  }
  // The digits are decoded into a local, so out is engaged only when the whole string is good. An
  // empty string gives an engaged but empty value, which differs from an absent key.
  bool hex(const char *key, std::optional<Bytes> &out, std::string &why) const {
    std::string h;
    if (!has(key)) return true;
    if (!text(key, h, why)) return false;
    Bytes b;
    if (!hexBytes(h, b)) return fail(std::string(key) + " is not an even number of hex digits", why);
    out = std::move(b);
    return true;
  }
  // Appends to out, and a bad element leaves the earlier ones in it; callers pass a fresh list and
  // drop it on failure.
  bool texts(const char *key, std::vector<std::string> &out, std::string &why) const {
    if (!has(key)) return true;
    const json &a = obj_[key];
    if (!a.is_array()) return fail(std::string(key) + " is not a list of strings", why);
    for (const json &v : a) {
      if (!v.is_string()) return fail(std::string(key) + " is not a list of strings", why);
      out.push_back(v.get<std::string>());
    }
    return true;
  }
  // [style, "text"], [style] or {"style": n, "text": "..."}.
  bool pieces(const char *key, std::vector<DictPiece> &out, std::string &why) const {
    if (!has(key)) return true;
    const json &a = obj_[key];
    if (!a.is_array()) return fail(std::string(key) + " is not a list", why);
    out.reserve(out.size() + a.size());
    for (const json &p : a) {
      DictPiece piece;
      uint64_t style = 0;
      // These point into the parsed object, so that both spellings of a piece share the checks
      // below without copying the values.
      const json *styleValue = nullptr, *textValue = nullptr;
      // [5, "a"] gives style 5 with text "a", and [5] gives style 5 with the text left as
      // DictPiece has it. An empty array or one of three falls through to the error.
      if (p.is_array() && (p.size() == 1 || p.size() == 2)) {
        styleValue = &p[0];
        if (p.size() == 2) textValue = &p[1];
      } else if (p.is_object() && p.contains("style")) {
        // A piece is read without a Line of its own, so its unknown keys are checked here.
        for (auto it = p.begin(); it != p.end(); ++it)
          if (it.key() != "style" && it.key() != "text") return fail("a piece has an unknown key " + quote(it.key()), why);
        styleValue = &p["style"];
        if (p.contains("text")) textValue = &p["text"];
      } else {
        return fail("a piece is [style, \"text\"], [style] or {\"style\": n, \"text\": \"...\"}", why);
      }
      if (!numberOf(*styleValue, "piece style", 255, style, why)) return false;
      if (textValue && !textValue->is_string()) return fail("a piece text is not a string", why);
      piece.style = unsigned(style);
      if (textValue) piece.text = textValue->get<std::string>();
      out.push_back(std::move(piece));
    }
    return true;
  }
  // The const lookup of nlohmann::json requires the key to exist, so call has() first or know from
  // the dispatch that it is there.
  const json &operator[](const char *key) const { return obj_[key]; }

  // Returns false so that a caller can set the message and leave in a single return statement.
  bool fail(const std::string &reason, std::string &why) const {
    why = where_ + ": " + reason;
    return false;
  }

 private:
  // The parser keeps only integers without a minus sign as unsigned, so -1, 3.0 and "3" are all
  // refused, as is a number too large for 64 bits, which it holds as a floating-point value.
  bool numberOf(const json &v, const char *key, uint64_t max, uint64_t &out, std::string &why) const {
    if (!v.is_number_unsigned() || v.get<uint64_t>() > max)
      return fail(std::string(key) + " is not a whole number from 0 to " + std::to_string(max), why);
    out = v.get<uint64_t>();
    return true;
  }
  // Two digits make a byte, the high half first: "4a" gives 4 << 4 | 10 = 74. Both letter cases
  // are taken. On a bad digit out keeps the bytes before it, which is why hex() passes a scratch
  // buffer.
  static bool hexBytes(const std::string &h, Bytes &out) {
    if (h.size() % 2) return false;
    auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
    for (size_t i = 0; i < h.size(); i += 2) {
      const int a = digit(h[i]), b = digit(h[i + 1]);
      if (a < 0 || b < 0) return false;
      out.push_back(uint8_t(a << 4 | b));
    }
    return true;
  }

  // Not owned: the parsed object must outlive the Line. In parseJsonl both last for one turn of
  // the loop, and the nested Line of dictionaryLine refers into the same object.
  const json &obj_;
  std::string where_;
};

// Settings go straight into s, so a later dictionary line changes only the keys it names and keeps
// the others.
bool dictionaryLine(const Line &l, DictSource &s, std::string &why) {
  if (!l["dictionary"].is_object()) return l.fail("dictionary is an object of settings", why);
  const Line d(l["dictionary"], l.where());
  if (!d.keys({"id", "language", "pairLanguage", "unicode", "codePages", "author", "site", "fullName", "shortName",
               "thematicName", "description", "pairName", "languageName", "pairLanguageName", "shortPairName",
               "secondTableLanguage", "phon", "vers", "punctuationIgnorable"},
              why))
    return false;
  // texts() appends, so the list is gathered apart and then replaces the old one instead of
  // growing it.
  std::vector<std::string> pages;
  if (!d.text("id", s.id, why) || !d.text("language", s.language, why) ||
      !d.text("pairLanguage", s.pairLanguage, why) || !d.flag("unicode", s.unicode, why) ||
      !d.texts("codePages", pages, why) || !d.text("author", s.author, why) || !d.text("site", s.site, why) ||
      !d.text("fullName", s.fullName, why) || !d.text("shortName", s.shortName, why) ||
      !d.text("thematicName", s.thematicName, why) || !d.text("description", s.description, why) ||
      !d.text("pairName", s.pairName, why) || !d.text("languageName", s.languageName, why) ||
      !d.text("pairLanguageName", s.pairLanguageName, why) || !d.text("shortPairName", s.shortPairName, why) ||
      !d.text("secondTableLanguage", s.secondTableLanguage, why) || !d.hex("phon", s.phon, why) ||
      !d.hex("vers", s.vers, why) || !d.flag("punctuationIgnorable", s.punctuationIgnorable, why))
    return false;
  // Tested by presence, not by content: an empty list in the source still replaces the pages
  // already set.
  if (d.has("codePages")) s.codePages = pages;
  return true;
}

bool styleLine(const Line &l, DictSource &s, std::string &why) {
  if (!l.keys({"style", "kind", "link", "text", "prefix", "suffix", "codePage"}, why)) return false;
  DictStyle st;
  uint64_t number = 0, page = 0;
  // A line without "kind" is a coded style, since text() leaves this value alone when the key is
  // absent.
  std::string kind = "coded", link;
  if (!l.number("style", 255, number, why) || !l.text("kind", kind, why) || !l.text("link", link, why) ||
      !l.text("text", st.literal, why) || !l.text("prefix", st.prefix, why) || !l.text("suffix", st.suffix, why) ||
      !l.number("codePage", 2, page, why))
    return false;
  // The limits given to number() above, 255 and 2, make these narrowing casts lossless.
  st.number = unsigned(number);
  st.codePage = unsigned(page);
  static const std::map<std::string, LinkKind> kLinks = {
      {"word", LinkKind::kSameDict}, {"pair", LinkKind::kPairDict},       {"headword", LinkKind::kHeadword},
      {"roman", LinkKind::kRoman},   {"decimal", LinkKind::kDecimal}, {"letter", LinkKind::kLetter}};
  if (kind == "coded") {
    st.kind = StyleKind::kCoded;
  } else if (kind == "literal") {
    st.kind = StyleKind::kLiteral;
  } else if (kind == "link") {
    st.kind = StyleKind::kLink;
    const auto it = kLinks.find(link);
    // A link style that has no "link" key ends here too, as its name is not in the table.
    if (it == kLinks.end()) return l.fail("link is word, pair, headword, roman, decimal or letter", why);
    st.link = it->second;
  } else {
    return l.fail("kind is coded, literal or link", why);
  }
  // These two look at the key itself, so even an empty "link" or "text" is refused on a style of
  // the wrong kind.
  if (st.kind != StyleKind::kLink && l.has("link")) return l.fail("only link styles have a link", why);
  if (st.kind != StyleKind::kLiteral && l.has("text")) return l.fail("only literal styles have a text", why);
  s.styles.push_back(std::move(st));
  return true;
}

bool entryLine(const Line &l, DictSource &s, std::string &why) {
  if (!l.keys({"word", "pieces", "headwordIndex"}, why)) return false;
  DictEntry e;
  // The position stays with the entry, so a fault found after parsing can still name its file and
  // line.
  e.where = l.where();
  uint64_t index = 0;
  if (!l.text("word", e.word, why) || !l.pieces("pieces", e.pieces, why) ||
      !l.number("headwordIndex", 0xFFFFFFFFu, index, why))
    return false;
  // Set only when the key is there, so an explicit 0 is stored like any other index. The limit
  // above makes the cast lossless.
  if (l.has("headwordIndex")) e.headwordIndex = uint32_t(index);
  s.entries.push_back(std::move(e));
  return true;
}

bool secondaryLine(const Line &l, DictSource &s, std::string &why) {
  if (!l.keys({"secondary", "words"}, why)) return false;
  DictSecondaryItem item;
  item.where = l.where();
  if (!l.text("secondary", item.text, why) || !l.texts("words", item.words, why)) return false;
  s.secondary.push_back(std::move(item));
  return true;
}

bool infoLine(const Line &l, DictSource &s, std::string &why) {
  if (!l.keys({"info", "pieces", "text"}, why)) return false;
  DictInfo info;
  std::string text;
  if (!l.text("info", info.name, why) || !l.pieces("pieces", info.pieces, why) || !l.text("text", text, why))
    return false;
  // The plain text becomes a piece of style 1 ahead of the listed ones, wherever its key stands in
  // the line: text "a" with pieces [[4, "b"]] gives style 1 "a", then style 4 "b".
  if (l.has("text")) info.pieces.insert(info.pieces.begin(), DictPiece{1, text});
  s.infos.push_back(std::move(info));
  return true;
}

bool metaLine(const Line &l, const std::string &folder, DictSource &s, std::string &why) {
  if (!l.keys({"meta", "hex", "text", "file"}, why)) return false;
  DictMetaItem m;
  std::string text, file;
  std::optional<Bytes> hex;
  if (!l.text("meta", m.type, why) || !l.hex("hex", hex, why) || !l.text("text", text, why) ||
      !l.text("file", file, why))
    return false;
  // The three flags add up as integers, so none (0) and two or more are both refused, and just one
  // branch below fills the bytes.
  if (l.has("hex") + l.has("text") + l.has("file") != 1) return l.fail("a meta item has one of hex, text, file", why);
  if (hex) m.bytes = *hex;
  if (l.has("text")) m.bytes.assign(text.begin(), text.end());
  if (l.has("file")) {
    // A relative name is taken from the source file's folder, not the working directory: "a.bin"
    // named in "d/x.jsonl" is read from "d/a.bin".
    const std::string path = !file.empty() && file[0] == '/' ? file : folder + file;
    std::ifstream in(path, std::ios::binary);
    if (!in) return l.fail("cannot read " + path, why);
    m.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  s.meta.push_back(std::move(m));
  return true;
}

bool langLine(const Line &l, DictSource &s, std::string &why) {
  if (!l.keys({"lang", "texts"}, why)) return false;
  DictLangStrings lang;
  if (!l.text("lang", lang.code, why)) return false;
  if (l.has("texts")) {
    if (!l["texts"].is_object()) return l.fail("texts maps kinds (\"0\" to \"10\") to strings", why);
    for (auto it = l["texts"].begin(); it != l["texts"].end(); ++it) {
      const std::string &k = it.key();
      // The order matters: length and digits are checked before std::stoul, which would throw on
      // text that is no number or on one too large. "10" passes, "11" does not, and "07" counts as
      // kind 7.
      if (k.empty() || k.size() > 2 || k.find_first_not_of("0123456789") != std::string::npos || std::stoul(k) > 10 ||
          !it->is_string())
        return l.fail("texts maps kinds (\"0\" to \"10\") to strings", why);
      lang.texts[unsigned(std::stoul(k))] = it->get<std::string>();
    }
  }
  s.langs.push_back(std::move(lang));
  return true;
}

}  // namespace

// Adds to what out already holds. The work is done on a copy that is moved back after the last
// line, so a fault anywhere leaves out unchanged. The first fault ends the parse; error may be
// null.
bool parseJsonl(std::string_view text, const std::string &name, DictSource &out, std::string *error) {
  DictSource s = out;
  // Room for an entry a line, made once (see parseTsv).
  s.entries.reserve(s.entries.size() + size_t(std::count(text.begin(), text.end(), '\n')) + 1);
  const size_t slash = name.rfind('/');
  // Keeps its trailing slash, so metaLine can join by plain concatenation; it is empty when the
  // name has no slash.
  const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  std::string why;
  size_t lineNo = 0;
  for (size_t at = 0; at < text.size();) {
    // A last line without a newline makes find return npos, which min turns into the text's size;
    // at then becomes size + 1 and the loop ends.
    const size_t end = std::min(text.find('\n', at), text.size());
    std::string_view raw = text.substr(at, end - at);
    at = end + 1;
    ++lineNo;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    // Blank lines are skipped after lineNo has been counted, so reported numbers match the file.
    if (raw.find_first_not_of(" \t") == std::string_view::npos) continue;
    const std::string where = name + ":" + std::to_string(lineNo);
    // With exceptions turned off, bad JSON comes back as a discarded value, which the next test
    // catches.
    const json obj = json::parse(raw, nullptr, false);
    if (obj.is_discarded() || !obj.is_object() || obj.empty()) {
      if (error) *error = where + ": not a JSON object";
      return false;
    }
    const Line l(obj, where);
    bool ok;
    // The kind is chosen by which key is present, in this order, not by its place in the line. A
    // line with both "word" and "info" goes to entryLine, which then refuses "info" as unknown.
    if (obj.contains("dictionary"))
      ok = l.keys({"dictionary"}, why) && dictionaryLine(l, s, why);
    else if (obj.contains("style"))
      ok = styleLine(l, s, why);
    else if (obj.contains("word"))
      ok = entryLine(l, s, why);
    else if (obj.contains("secondary"))
      ok = secondaryLine(l, s, why);
    else if (obj.contains("info"))
      ok = infoLine(l, s, why);
    else if (obj.contains("meta"))
      ok = metaLine(l, folder, s, why);
    else if (obj.contains("lang"))
      ok = langLine(l, s, why);
    else
      ok = l.fail("a line holds one of dictionary, style, word, secondary, info, meta, lang", why);
    if (!ok) {
      if (error) *error = why;
      return false;
    }
  }
  out = std::move(s);
  return true;
}

bool readSourceFile(const std::string &path, DictSource &out, std::string *error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = path + ": cannot be read";
    return false;
  }
  // Read once into a string of the file's size (a string stream would hold
  // the text twice, and more while it grows); a pipe has no size and is
  // read as it comes.
  std::string text;
  std::error_code ec;
  // If file_size fails it returns the largest value and sets ec, hence the test of ec as well as
  // of size before the resize.
  const uintmax_t size = std::filesystem::is_regular_file(path, ec) ? std::filesystem::file_size(path, ec) : 0;
  if (size > 0 && !ec) {
    text.resize(size_t(size));
    in.read(text.data(), std::streamsize(size));
    // A file that shrank after its size was taken gives a short read, which is an error here and
    // not a truncated source.
    if (uintmax_t(in.gcount()) != size) {
      if (error) *error = path + ": cannot be read";
      return false;
    }
  } else {
    // Regular files that report size 0 come this way too; an empty one simply yields an empty
    // text.
    std::ostringstream all;
    all << in.rdbuf();
    text = std::move(all).str();
  }
  // The suffix is matched in lower case only; other names are read as JSON Lines. The path is
  // passed on as the source's name, for messages and, in parseJsonl, for the folder of meta files.
  const bool tsv = path.size() > 4 && path.compare(path.size() - 4, 4, ".tsv") == 0;
  return tsv ? parseTsv(text, path, out, error) : parseJsonl(text, path, out, error);
}

}  // namespace trvtools::dictc
