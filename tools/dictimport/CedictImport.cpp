// CC-CEDICT as a Chinese-English dictionary: one entry per simplified
// headword, each line of the source a section of it (its reading with tone
// marks, the traditional form when it differs, the glosses), cross
// references "黃帝|黄帝[Huang2 di4]" as links, and the readings and
// traditional forms in the secondary index, which the Chinese filter shows
// when the user types Latin letters.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unordered_map>

#include "tools/dictimport/Cedict.h"
#include "tools/dictimport/DictImportInternal.h"
#include "tools/pinyin/Pinyin.h"

namespace trvtools::dictimport {

namespace {

bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string lower(std::string s) {
  // The cast matters: tolower is undefined for negative values, which UTF-8 bytes can be where
  // char is signed.
  for (char &c : s) c = char(std::tolower(uint8_t(c)));
  return s;
}

std::string baseName(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "trad simp [pin yin] /gloss/gloss/": the reason when the line is not so.
std::string parseTextLine(std::string_view l, CedictLine &out) {
  // The first two spaces delimit the headwords. b == a + 1 means two spaces in a row, which would
  // leave the simplified form empty.
  const size_t a = l.find(' ');
  const size_t b = a == std::string_view::npos ? a : l.find(' ', a + 1);
  if (b == std::string_view::npos || a == 0 || b == a + 1) return "expected 'TRADITIONAL SIMPLIFIED [PINYIN] /GLOSS/'";
  const size_t open = b + 1, close = l.find(']', open);
  if (open >= l.size() || l[open] != '[' || close == std::string_view::npos) return "no [pinyin] after the headwords";
  std::string_view rest = l.substr(close + 1);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\r')) rest.remove_suffix(1);
  // The size test keeps a lone "/" from serving as both the opening and the closing slash.
  if (rest.size() < 2 || rest.front() != '/' || rest.back() != '/') return "no /gloss/ after the pinyin";
  out.traditional = std::string(l.substr(0, a));
  out.simplified = std::string(l.substr(a + 1, b - a - 1));
  out.pinyin = std::string(l.substr(open + 1, close - open - 1));
  // With the outer slashes gone, "a//b" yields "a" and "b": empty stretches are skipped. The last
  // round sets from to size + 1, which ends the loop.
  rest = rest.substr(1, rest.size() - 2);
  for (size_t from = 0; from <= rest.size();) {
    size_t end = rest.find('/', from);
    if (end == std::string_view::npos) end = rest.size();
    if (end > from) out.glosses.emplace_back(rest.substr(from, end - from));
    from = end + 1;
  }
  return out.glosses.empty() ? "no gloss" : "";
}

// Bad lines go to refused and reading goes on, so the result is true whatever the text holds. The
// line number also counts blank and comment lines, to match what an editor shows.
bool readText(const std::string &path, const std::string &text, size_t limit, std::vector<CedictLine> &out,
              std::vector<std::string> &refused) {
  const std::string name = baseName(path);
  size_t number = 0;
  for (size_t from = 0; from < text.size();) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string_view l = std::string_view(text).substr(from, end - from);
    from = end + 1;
    ++number;
    // A UTF-8 byte order mark would otherwise become part of the first headword or hide a leading
    // "#".
    if (number == 1 && l.substr(0, 3) == "\xEF\xBB\xBF") l.remove_prefix(3);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (l.empty() || l[0] == '#') continue;
    // Only accepted lines are in out, so refused ones do not use up the limit.
    if (limit && out.size() == limit) break;
    CedictLine c;
    c.where = name + ":" + std::to_string(number);
    if (const std::string why = parseTextLine(l, c); !why.empty()) {
      refused.push_back(c.where + ": " + why);
      continue;
    }
    out.push_back(std::move(c));
  }
  return true;
}

// A classifier [traditional, simplified, pinyin] as the text form writes it.
std::string classifierText(const nlohmann::json &c) {
  // An empty string tells readModule that the row is unusable.
  if (!c.is_array() || c.size() != 3 || !c[0].is_string() || !c[1].is_string() || !c[2].is_string()) return "";
  const std::string t = c[0], s = c[1], p = c[2];
  // ["個", "个", "ge4"] becomes "個|个[ge4]"; equal forms are written once, without the bar.
  return (t == s ? s : t + "|" + s) + "[" + p + "]";
}

bool readModule(const std::string &path, const std::string &text, size_t limit, std::vector<CedictLine> &out,
                std::vector<std::string> &refused, std::string &why) {
  const std::string name = baseName(path);
  const size_t start = text.find('{');
  if (text.compare(0, 14, "export default") != 0 || start == std::string::npos) {
    why = name + ": not the cc-cedict data module (no 'export default {')";
    return false;
  }
  // The last argument turns exceptions off: a syntax error, including text after the object, gives
  // a discarded value to test for.
  nlohmann::json doc = nlohmann::json::parse(text.begin() + ptrdiff_t(start), text.end(), nullptr, false);
  if (doc.is_discarded() && !text.empty() && text.back() != '}') {
    // A module may end in ";" or a line break after its object.
    size_t end = text.find_last_of('}');
    if (end != std::string::npos && end > start)
      doc = nlohmann::json::parse(text.begin() + ptrdiff_t(start), text.begin() + ptrdiff_t(end + 1), nullptr, false);
  }
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("all") || !doc["all"].is_array()) {
    why = name + ": the module's object is not JSON with an \"all\" array";
    return false;
  }
  // An empty table stands in for a missing one, so any classifier number is then out of range and
  // its entry is refused. It is static because classifiers keeps a reference to it.
  static const nlohmann::json kNone = nlohmann::json::array();
  const nlohmann::json &classifiers =
      doc.contains("classifierLookup") && doc["classifierLookup"].is_array() ? doc["classifierLookup"] : kNone;
  const nlohmann::json &all = doc["all"];
  for (size_t i = 0; i < all.size(); ++i) {
    if (limit && out.size() == limit) break;
    const nlohmann::json &e = all[i];
    CedictLine c;
    c.where = name + ":" + std::to_string(i + 1);
    std::string reason;
    // Only the first four columns are required; the classifier numbers in e[5] are optional, and
    // e[4] is not read.
    if (!e.is_array() || e.size() < 4 || !e[0].is_string() || !e[1].is_string() || !e[2].is_string()) {
      reason = "not [traditional, simplified, pinyin, glosses, ...]";
    } else {
      c.traditional = e[0], c.simplified = e[1], c.pinyin = e[2];
      if (e[3].is_string()) {
        c.glosses.push_back(e[3]);
      } else if (e[3].is_array()) {
        for (const nlohmann::json &g : e[3])
          if (g.is_string())
            c.glosses.push_back(g);
          else
            reason = "a gloss that is not text";
      } else {
        reason = "glosses that are not text";
      }
      // The package moves the "CL:" glosses into its classifier table.
      std::string cl;
      // The numbers are turned back into one gloss of the text form, such as
      // "CL:個|个[ge4],位[wei4]", so that both forms of the source reach Sections alike.
      if (reason.empty() && e.size() > 5 && e[5].is_array()) {
        for (const nlohmann::json &k : e[5]) {
          const std::string t = k.is_number_unsigned() && k.get<size_t>() < classifiers.size()
                                    ? classifierText(classifiers[k.get<size_t>()])
                                    : "";
          // Both a number past the table and a malformed row arrive here as an empty string, and
          // either one refuses the whole entry.
          if (t.empty()) reason = "a classifier number outside the classifier table";
          cl += (cl.empty() ? "CL:" : ",") + t;
        }
      }
      if (!cl.empty()) c.glosses.push_back(cl);
      if (reason.empty() && (c.traditional.empty() || c.simplified.empty() || c.glosses.empty()))
        reason = "an empty headword or no gloss";
    }
    if (!reason.empty()) {
      refused.push_back(c.where + ": " + reason);
      continue;
    }
    out.push_back(std::move(c));
  }
  return true;
}

// Builds the articles' pieces: readings with tone marks, references as links.
class Sections {
 public:
  // Only a reference is kept, so the builder must outlive this object.
  explicit Sections(ArticleBuilder &b) : b_(b) {}

  // One source line: "reading  traditional" and a line per gloss.
  void add(const CedictLine &c, bool first) {
    if (!first) b_.text(kPlain, "\n");
    b_.text(kPronunciation, pinyin::withToneMarks(c.pinyin));
    if (c.traditional != c.simplified) {
      b_.text(kPlain, "  ");
      b_.text(kHeadword, c.traditional);
    }
    size_t senses = 0;
    // Classifier glosses are not senses. Numbers appear only when at least two other glosses
    // exist, and they skip the classifiers: "a", "CL:…", "b" are numbered 1 and 2 on the first and
    // third lines.
    for (const std::string &g : c.glosses) senses += g.compare(0, 3, "CL:") != 0;
    size_t sense = 0;
    for (const std::string &g : c.glosses) {
      b_.text(kPlain, "\n");
      std::string_view rest = g;
      if (rest.substr(0, 3) == "CL:") {
        b_.text(kLabel, "CL:");
        rest.remove_prefix(3);
      } else if (senses > 1) {
        b_.text(kSenseNumber, std::to_string(++sense) + ".");
        b_.text(kPlain, " ");
      }
      gloss(rest);
    }
  }

 private:
  // Text with references "trad|simp[pin1 yin1]" or "simp[pin1 yin1]".
  void gloss(std::string_view g) {
    // Everything before done has already been handed to the builder. A bracket that is passed over
    // leaves done alone, so its text goes out unchanged with the next reference or with the final
    // call.
    size_t done = 0;
    for (size_t open = g.find('['); open != std::string_view::npos; open = g.find('[', open + 1)) {
      const size_t close = g.find(']', open);
      if (close == std::string_view::npos) break;
      const std::string_view reading = g.substr(open + 1, close - open - 1);
      // Walks back from the bracket over the form: in "see 黃帝|黄帝[Huang2 di4]" it stops at the
      // space. It does not go below done, so text already written is not taken again.
      size_t from = open;
      while (from > done && wordByte(uint8_t(g[from - 1]))) --from;
      const std::string_view form = g.substr(from, open - from);
      // A form in plain ASCII is not taken for a Chinese word, even with a valid reading after it.
      if (!isReading(reading) || !hasNonAscii(form)) continue;
      const size_t bar = form.find('|');
      // Two bars make the form ambiguous. Without a bar both searches give npos, which passes.
      if (bar != form.rfind('|')) continue;
      // The link aims at the simplified form, because entries are named by it.
      const std::string_view target = bar == std::string_view::npos ? form : form.substr(bar + 1);
      if (target.empty() || !detail::checkWord(target).empty()) continue;
      // Order matters here, as pieces are appended: the text before the form, then "黃帝|" as
      // ordinary text, then the target 黄帝 alone as the reference, then its reading.
      b_.text(kTranslation, g.substr(done, from - done));
      if (bar != std::string_view::npos) b_.text(kTranslation, form.substr(0, bar + 1));
      b_.reference(target, kTranslation);
      b_.text(kPronunciation, "[" + pinyin::withToneMarks(reading) + "]");
      done = close + 1;
      // The search resumes after the closing bracket.
      open = close;
    }
    b_.text(kTranslation, g.substr(done));
  }

  // Bytes of a referenced form: Han (any non-ASCII), Latin letters and
  // digits ("T恤", "卡拉OK"), and the bar between the two forms.
  static bool wordByte(uint8_t c) { return c >= 0x80 || std::isalnum(c) || c == '|'; }
  static bool hasNonAscii(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return uint8_t(c) >= 0x80; });
  }
  // At least one tone digit from 1 to 5 is required, so an ordinary bracketed remark stays text:
  // "ge4" passes, "sic" has no digit, and "1997" fails at its first 9.
  static bool isReading(std::string_view r) {
    if (r.empty()) return false;
    bool digit = false;
    for (size_t i = 0; i < r.size(); ++i) {
      const char c = r[i];
      // The middle dot between parts of a name is two bytes in UTF-8; the extra step skips the
      // second one.
      if (r.substr(i, 2) == "\xC2\xB7") {
        ++i;
      } else if (c >= '1' && c <= '5') {
        digit = true;
      } else if (!std::isalpha(uint8_t(c)) && c != ' ' && c != ':' && c != ',') {
        return false;
      }
    }
    return digit;
  }

  ArticleBuilder &b_;
};

}  // namespace

// Only the file name is examined, so a folder called "cedict" does not make every ".txt" in it
// match.
bool isCedictPath(const std::string &path) {
  const std::string name = lower(baseName(path));
  return endsWith(name, ".u8") || endsWith(name, ".js") ||
         (endsWith(name, ".txt") && name.find("cedict") != std::string::npos);
}

bool readCedictLines(const std::string &path, size_t limit, std::vector<CedictLine> &out,
                     std::vector<std::string> &refused, std::string &why) {
  // out is replaced, while refused is only appended to.
  out.clear();
  std::string text;
  if (!detail::readFileMaybeGzip(path, text, why)) return false;
  if (endsWith(lower(path), ".js")) return readModule(path, text, limit, out, refused, why);
  return readText(path, text, limit, out, refused);
}

// Works in three passes: read the lines, check and group them by simplified headword, then build
// one entry per group along with its references and secondary keys. In strict mode the first
// refusal fails the import; otherwise the refused item is reported and left out. On failure out
// may be partly filled.
bool readCedict(const std::string &path, const ImportOptions &options, Imported &out, std::string *error) {
  out = Imported{};
  std::vector<CedictLine> lines;
  std::string why;
  // The number of lines is not known yet; with a total of 0 the meter gives no time left.
  detail::Meter reading(options.progress, "read", 0);
  if (!readCedictLines(path, options.limit, lines, out.report.refused, why)) {
    if (error) *error = why;
    return false;
  }
  reading.finish(lines.size());
  if (options.strict && !out.report.refused.empty()) {
    if (error) *error = out.report.refused.front();
    return false;
  }
  // Starts from the lines refused while reading; refuse adds those rejected later, so the summary
  // counts both.
  size_t refused = out.report.refused.size();
  // Returns whether to carry on. When it returns false, the callers take the line it has just
  // stored as the error.
  auto refuse = [&](const std::string &line) {
    out.report.refused.push_back(line);
    ++refused;
    return !options.strict;
  };

  dictc::DictSource &s = out.source;
  s.id = "zhen";
  s.language = "chin";
  s.pairLanguage = "engl";
  s.unicode = true;
  s.punctuationIgnorable = true;  // "xi'an" finds xian, "lu:4" finds lu4
  s.styles = importStyles();
  s.fullName = "CC-CEDICT Chinese-English";
  s.shortName = "CC-CEDICT";
  s.author = "CC-CEDICT contributors (MDBG)";
  s.site = "https://www.mdbg.net/chinese/dictionary?page=cc-cedict";
  s.description = "Community-maintained Chinese-English dictionary, licensed under CC BY-SA 4.0";
  s.infos.push_back({"Licence",
                     {{1,
                       "CC-CEDICT is licensed under a Creative Commons Attribution-ShareAlike 4.0 International "
                       "License: https://creativecommons.org/licenses/by-sa/4.0/"}}});

  // One entry per simplified headword, its lines in source order.
  std::vector<std::vector<const CedictLine *>> groups;
  std::unordered_map<std::string, size_t> groupOf;
  detail::Meter parsing(options.progress, "parse", lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const CedictLine &c = lines[i];
    parsing.tick(i + 1);
    std::string reason = detail::checkWord(c.simplified);
    if (reason.empty()) reason = detail::checkWord(c.traditional);
    if (reason.empty()) reason = detail::checkText(c.pinyin);
    // Keeps the first reason found; later glosses do not overwrite it.
    for (const std::string &g : c.glosses) reason = reason.empty() ? detail::checkText(g) : reason;
    if (!reason.empty()) {
      if (!refuse(c.where + ": " + reason)) {
        if (error) *error = out.report.refused.back();
        return false;
      }
      continue;
    }
    // groups.size() is the index the new group is about to get. For a headword seen before,
    // emplace changes nothing and at points to its existing group.
    const auto [at, added] = groupOf.emplace(c.simplified, groups.size());
    if (added) groups.emplace_back();
    // The groups point into lines, which must therefore not be changed or resized until the
    // entries are built.
    groups[at->second].push_back(&c);
  }
  parsing.finish(lines.size());

  std::map<std::string, std::vector<std::string>> keys;  // sorted: the same input gives the same source
  for (const std::vector<const CedictLine *> &g : groups) {
    dictc::DictEntry e;
    e.word = g.front()->simplified;
    e.where = g.front()->where;
    // The builder writes straight into e.pieces, so e may be moved away only once the builder is
    // no longer needed.
    ArticleBuilder b(e.pieces);
    Sections sections(b);
    std::vector<std::string> own;  // the entry's keys, each once
    // Several lines of one entry often share a reading, hence the duplicate test. A key that could
    // not be a headword is dropped without a refusal.
    auto key = [&own](const std::string &k) {
      if (detail::checkWord(k).empty() && std::find(own.begin(), own.end(), k) == own.end()) own.push_back(k);
    };
    for (const CedictLine *c : g) {
      sections.add(*c, c == g.front());
      for (const std::string &k : pinyin::searchKeys(c->pinyin)) key(k);
      if (c->traditional != c->simplified) key(c->traditional);
    }
    // Tested before references and keys are recorded, so that a dropped entry leaves nothing
    // pointing at it.
    if (e.pieces.size() >= 20480) {
      if (!refuse(e.where + ": " + std::to_string(e.pieces.size()) + " pieces; a translation holds at most 20479")) {
        if (error) *error = out.report.refused.back();
        return false;
      }
      continue;
    }
    // s.entries.size() is the index this entry gets from the push_back below, so the references
    // must be recorded first. resolveLinks later uses the entry and piece numbers to find each
    // target, and the fallback style for one that stays text.
    for (const size_t piece : b.references()) out.references.push_back({s.entries.size(), piece, b.fallbackOf(piece)});
    // own has no repeats and each headword has one entry, so a word is listed once under a key.
    // Entries that share a key are listed in source order.
    for (const std::string &k : own) keys[k].push_back(e.word);
    s.entries.push_back(std::move(e));
  }
  // The loop variable is a non-const reference so that the word lists can be moved out; keys is
  // not used afterwards.
  for (auto &[text, words] : keys) s.secondary.push_back(dictc::DictSecondaryItem::of(text, std::move(words)));
  // The line count covers what the reader accepted, including lines refused later by the word and
  // text checks.
  out.report.summary.push_back(baseName(path) + ": " + std::to_string(lines.size()) + " lines, " +
                               std::to_string(s.entries.size()) + " entries, " + std::to_string(s.secondary.size()) +
                               " secondary keys, " + std::to_string(refused) + " refused");
  return true;
}

}  // namespace trvtools::dictimport
