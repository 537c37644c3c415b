// Code pages and compare tables from ICU. A compare table orders words as the
// language's speakers expect at primary strength: every character's primary
// collation elements become masses (equal primaries, equal mass; masses in
// primary order), a character of several elements sorts as its expansion, and
// a character without a primary is ignorable. Imported dictionaries also make
// punctuation and ASCII symbols ignorable, so that "hello" finds "Hello!" as
// their own search keys did.
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/ulocdata.h>
#include <unicode/unorm2.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "tarvik/collation.h"
#include "tools/dictc/DictInternal.h"

namespace trvtools::dictc {
namespace {

// Rows point at string literals, so a row handed out by findLanguage stays valid for the whole
// run.
struct Language {
  const char *code, *locale, *codePage;
};
// The language codes of the dictionary header, their ICU locales and the
// Windows code page a single-byte dictionary of the language uses.
constexpr Language kLanguages[] = {
    {"engl", "en", "windows-1252"}, {"fren", "fr", "windows-1252"}, {"germ", "de", "windows-1252"},
    {"ital", "it", "windows-1252"}, {"span", "es", "windows-1252"}, {"port", "pt", "windows-1252"},
    {"russ", "ru", "windows-1251"}, {"ukra", "uk", "windows-1251"}, {"serb", "sr", "windows-1251"},
    {"hung", "hu", "windows-1250"}, {"lith", "lt", "windows-1257"}, {"finn", "fi", "windows-1252"},
    {"icel", "is", "windows-1252"}, {"lati", "la", "windows-1252"}, {"japa", "ja", "windows-1252"},
    {"arab", "ar", "windows-1256"}, {"slvk", "sk", "windows-1250"}, {"inte", "ia", "windows-1252"},
    {"ctnn", "ca", "windows-1252"}, {"cast", "es", "windows-1252"}, {"latv", "lv", "windows-1257"},
    {"esto", "et", "windows-1257"}, {"swed", "sv", "windows-1252"}, {"poli", "pl", "windows-1250"},
    {"slvn", "sl", "windows-1250"}, {"croa", "hr", "windows-1250"}, {"czec", "cs", "windows-1250"},
    {"dutc", "nl", "windows-1252"}, {"hebr", "he", "windows-1255"}, {"roma", "ro", "windows-1250"},
    {"bulg", "bg", "windows-1251"}, {"norw", "nb", "windows-1252"}, {"dani", "da", "windows-1252"},
    {"gree", "el", "windows-1253"}, {"turk", "tr", "windows-1254"}, {"arme", "hy", "windows-1252"},
    {"vene", "vec", "windows-1252"}, {"geno", "lij", "windows-1252"}, {"ctln", "ca", "windows-1252"},
    {"chin", "zh", "windows-1252"},
};

// Matches the four-letter code exactly, case included. Null means unknown, which icuLocale reports
// as false and usualCodePage replaces by a default.
const Language *findLanguage(const std::string &code) {
  for (const Language &l : kLanguages)
    if (code == l.code) return &l;
  return nullptr;
}

std::string hex4(uint32_t u) {
  char b[16];
  std::snprintf(b, sizeof b, "U+%04X", u);
  return b;
}

// Closers for unique_ptr, so that the early returns of unitPrimaries and unitMasses release the
// ICU objects too.
struct CollatorCloser {
  void operator()(UCollator *c) const { ucol_close(c); }
};
struct ElementsCloser {
  void operator()(UCollationElements *e) const { ucol_closeElements(e); }
};

// The 32-bit primaries of one unit's collation elements, in order.
bool unitPrimaries(UCollator *coll, uint16_t unit, std::vector<uint32_t> &out) {
  out.clear();
  UErrorCode st = U_ZERO_ERROR;
  const UChar text[1] = {UChar(unit)};
  std::unique_ptr<UCollationElements, ElementsCloser> it(ucol_openElements(coll, text, 1, &st));
  if (U_FAILURE(st)) return false;
  bool lastPrimary = false;
  for (;;) {
    const int32_t order = ucol_next(it.get(), &st);
    if (U_FAILURE(st)) return false;
    if (order == UCOL_NULLORDER) break;
    const uint32_t o = uint32_t(order);
    // ICU hands out a long primary in two orders, the second marked by both bits of 0xC0. For
    // instance 0x2A3C0500 followed by 0x7F0000C0 becomes the primary 0x2A3C7F00.
    if ((o & 0xC0) == 0xC0) {  // continuation: the low half of a long primary
      if (lastPrimary) out.back() |= o >> 16;
      continue;
    }
    // Remembers whether the last element added a primary. Without it, the continuation of an
    // element with no primary would be mixed into the primary of an earlier one. Such elements, a
    // combining accent for instance, add nothing, which is why an accented letter can end up equal
    // to its base letter.
    lastPrimary = (o >> 16) != 0;
    if (lastPrimary) out.push_back(o & 0xFFFF0000u);
  }
  return true;
}

// Punctuation, and the ASCII symbols dictd leaves out of its keys too ("+"
// of "A+E unit", "$", "`"); letters, digits and blanks are none.
bool isMark(uint16_t u) {
  // The ASCII range is tested by hand because u_ispunct leaves out symbols such as "+" and "$".
  // Above ASCII only punctuation counts, so a currency sign there keeps its weight.
  if (u < 0x80) return u > 0x20 && u < 0x7F && !std::isalnum(u);
  return u_ispunct(u);
}

// Masses (1 based, in primary order) of every unit; an empty list is an
// ignorable unit.
bool unitMasses(const std::string &language, const std::vector<uint16_t> &units, bool punctuationIgnorable,
                std::vector<std::vector<uint16_t>> &masses, std::string &why) {
  std::string locale;
  if (!icuLocale(language, locale)) {
    why = "unknown language code " + quote(language);
    return false;
  }
  UErrorCode st = U_ZERO_ERROR;
  std::unique_ptr<UCollator, CollatorCloser> coll(ucol_open(locale.c_str(), &st));
  if (U_FAILURE(st)) {
    why = "ICU has no collation for " + locale + ": " + u_errorName(st);
    return false;
  }
  ucol_setStrength(coll.get(), UCOL_PRIMARY);
  std::vector<std::vector<uint32_t>> prim(units.size());
  std::vector<uint32_t> all;
  for (size_t i = 0; i < units.size(); ++i) {
    if (units[i] == 0 || (units[i] >= 0xD800 && units[i] <= 0xDFFF)) continue;
    if (punctuationIgnorable && isMark(units[i])) continue;
    if (!unitPrimaries(coll.get(), units[i], prim[i])) {
      why = "ICU cannot collate " + hex4(units[i]);
      return false;
    }
    all.insert(all.end(), prim[i].begin(), prim[i].end());
  }
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  const size_t surrogates =
      size_t(std::count_if(units.begin(), units.end(), [](uint16_t u) { return u >= 0xD800 && u <= 0xDFFF; }));
  if (all.size() + surrogates > 0x7FFF) {
    why = std::to_string(all.size() + surrogates) + " distinct primary weights; a compare table holds 32767";
    return false;
  }
  masses.assign(units.size(), {});
  for (size_t i = 0; i < units.size(); ++i)
    for (uint32_t p : prim[i])
      masses[i].push_back(uint16_t(1 + (std::lower_bound(all.begin(), all.end(), p) - all.begin())));
  // The halves of a character beyond U+FFFF have no primary of their own:
  // they sort after every other character, unit by unit (by code point).
  std::vector<size_t> halves;
  for (size_t i = 0; i < units.size(); ++i)
    if (units[i] >= 0xD800 && units[i] <= 0xDFFF) halves.push_back(i);
  std::sort(halves.begin(), halves.end(), [&](size_t a, size_t b) { return units[a] < units[b]; });
  for (size_t k = 0; k < halves.size(); ++k) masses[halves[k]] = {uint16_t(1 + all.size() + k)};
  return true;
}

}  // namespace

std::string quote(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Leaves locale untouched when the code is unknown.
bool icuLocale(const std::string &language, std::string &locale) {
  const Language *l = findLanguage(language);
  if (!l) return false;
  locale = l->locale;
  return true;
}

// An unknown language is no error here; it gets the Western page, and unitMasses refuses it once a
// compare table is built.
std::string usualCodePage(const std::string &language) {
  const Language *l = findLanguage(language);
  return l ? l->codePage : "windows-1252";
}

// Fills both directions of the page, byte to unit and unit to byte, by converting one byte at a
// time. The converter is closed by hand, so each return after a successful open has to close it.
bool loadCodePage(const std::string &name, CodePage &out, std::string &why) {
  UErrorCode st = U_ZERO_ERROR;
  UConverter *conv = ucnv_open(name.c_str(), &st);
  if (U_FAILURE(st)) {
    why = "unknown code page " + quote(name);
    return false;
  }
  // By default ICU would turn an unmapped byte into U+FFFD; stopping makes the conversion fail, so
  // the loop below can tell such bytes and skip them.
  ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &st);
  if (ucnv_getMaxCharSize(conv) != 1) {
    ucnv_close(conv);
    why = "code page " + quote(name) + " is not a single-byte code page";
    return false;
  }
  out = CodePage{name, {}, {}};
  // Byte 0 is left out and keeps unit 0, the same value that marks an unmapped byte.
  for (int b = 1; b < 256; ++b) {
    UChar u[4];
    const char in = char(b);
    // ICU functions do nothing when entered with a failed status, so without this reset one
    // unmapped byte would make all later ones look unmapped.
    st = U_ZERO_ERROR;
    ucnv_reset(conv);
    const int32_t n = ucnv_toUChars(conv, u, 4, &in, 1, &st);
    if (U_FAILURE(st) || n != 1) continue;  // unmapped bytes stay 0
    out.unit[size_t(b)] = u[0];
    // emplace keeps the first pair: when two bytes show the same unit, text is written with the
    // lower byte.
    out.byte.emplace(u[0], uint8_t(b));
  }
  ucnv_close(conv);
  return true;
}

// A record is the 16-bit unit and a 16-bit zero, so the record of byte b starts at offset 4 * b;
// unmapped bytes keep their place with zeros.
Bytes codePageResource(const CodePage &page) {
  Bytes b;
  for (uint16_t u : page.unit) {
    putLe16(b, u);
    putLe16(b, 0);
  }
  return b;
}

bool normalise(const std::string &text, std::string &out, std::string &why) {
  // ASCII without a zero is its own NFC form: most pieces of a large source
  // need no trip through ICU.
  if (std::all_of(text.begin(), text.end(), [](char c) { return c > 0 && uint8_t(c) < 0x80; })) {
    out = text;
    return true;
  }
  UErrorCode st = U_ZERO_ERROR;
  int32_t n = 0;
  u_strFromUTF8(nullptr, 0, &n, text.data(), int32_t(text.size()), &st);
  if (st != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(st)) {
    why = "not valid UTF-8";
    return false;
  }
  // So is valid UTF-8 without a zero or a character beyond U+FFFF that ICU
  // finds in NFC on its bytes, as nearly every text is: no conversion there
  // and back.
  if (std::none_of(text.begin(), text.end(), [](char c) { return c == 0 || uint8_t(c) >= 0xF0; })) {
    st = U_ZERO_ERROR;
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(st);
    if (U_SUCCESS(st) && nfc->isNormalizedUTF8(icu::StringPiece(text.data(), int32_t(text.size())), st) &&
        U_SUCCESS(st)) {
      out = text;
      return true;
    }
  }
  std::u16string u(size_t(n), u'\0');
  st = U_ZERO_ERROR;
  u_strFromUTF8(reinterpret_cast<UChar *>(u.data()), n, nullptr, text.data(), int32_t(text.size()), &st);
  if (U_FAILURE(st)) {
    why = "not valid UTF-8";
    return false;
  }
  const UNormalizer2 *nfc = unorm2_getNFCInstance(&st);
  std::u16string norm(u.size() * 3 + 1, u'\0');
  const int32_t m = unorm2_normalize(nfc, reinterpret_cast<const UChar *>(u.data()), int32_t(u.size()),
                                     reinterpret_cast<UChar *>(norm.data()), int32_t(norm.size()), &st);
  if (U_FAILURE(st)) {
    why = std::string("cannot be normalised: ") + u_errorName(st);
    return false;
  }
  norm.resize(size_t(m));
  for (char16_t c : norm)
    if (c == 0) {
      why = "holds a zero character";
      return false;
    }
  // A character beyond U+FFFF is stored as its two surrogates, three bytes
  // each: the engine's UTF-16 operations carry them as the two units.
  out = utf8(norm);
  return true;
}

std::u16string utf16(std::string_view s) {
  std::u16string out;
  utf16Into(s, out);
  return out;
}

void utf16Into(std::string_view s, std::u16string &out) {
  out.clear();
  for (size_t i = 0; i < s.size();) {
    const uint8_t b = uint8_t(s[i]);
    if (b < 0x80) {
      out.push_back(b);
      i += 1;
    } else if (b < 0xE0 && i + 1 < s.size()) {
      out.push_back(char16_t((b & 0x1F) << 6 | (uint8_t(s[i + 1]) & 0x3F)));
      i += 2;
    } else if (i + 2 < s.size()) {
      out.push_back(char16_t((b & 0x0F) << 12 | (uint8_t(s[i + 1]) & 0x3F) << 6 | (uint8_t(s[i + 2]) & 0x3F)));
      i += 3;
    } else {
      break;
    }
  }
}

// Encodes each unit by itself, without joining surrogate pairs. U+20AC becomes E2 82 AC.
std::string utf8(std::u16string_view text) {
  std::string out;
  for (char16_t u : text) {
    if (u < 0x80) {
      out.push_back(char(u));
    } else if (u < 0x800) {
      out.push_back(char(0xC0 | u >> 6));
      out.push_back(char(0x80 | (u & 0x3F)));
    } else {
      out.push_back(char(0xE0 | u >> 12));
      out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(char(0x80 | (u & 0x3F)));
    }
  }
  return out;
}

// Stops at the first character the page lacks, leaving the part converted so far in out. out is
// cleared before text is read, so the two must not be the same string.
bool toCodePage(const std::string &text, const CodePage &page, std::string &out, std::string &why) {
  out.clear();
  for (char16_t u : utf16(text)) {
    const auto it = page.byte.find(u);
    if (it == page.byte.end()) {
      why = "character " + hex4(u) + " cannot be written in " + page.name;
      return false;
    }
    out.push_back(char(it->second));
  }
  return true;
}

// Builds the per-byte entries, then the record count, then the expansion records. An entry is all
// ones for an ignorable byte, a mass shifted left by 8 (mass 5 gives 0x500), or a record number
// below 255; the ranges do not overlap.
bool byteCompareTable(const std::string &language, const CodePage &page, std::vector<uint32_t> &table, std::string &why,
                      bool punctuationIgnorable) {
  const std::vector<uint16_t> units(page.unit.begin(), page.unit.end());
  std::vector<std::vector<uint16_t>> masses;
  if (!unitMasses(language, units, punctuationIgnorable, masses, why)) return false;
  table.assign(TRV_BYTE_CMP_ENTRIES + 1, 0);
  std::vector<uint32_t> records;
  uint32_t count = 0;
  for (size_t b = 0; b < 256; ++b) {
    const std::vector<uint16_t> &m = masses[b];
    if (b == 0 || page.unit[b] == 0 || m.empty()) {
      table[b] = 0xFFFFFFFFu;
    } else if (m.size() == 1) {
      table[b] = uint32_t(m[0]) << 8;  // above 255, and its bits 8..23 are the wide mass
    } else {
      // An expansion: one record for the byte alone, the masses of its elements.
      table[b] = count++;
      // The byte sits in the top eight bits, as in 0xE6000000 for byte 0xE6. A record is eight
      // words: these four and four mass slots.
      const uint32_t key = uint32_t(b) << 24;
      records.insert(records.end(), {key, key, 0xFF000000u, 1});
      // Unused slots are zero and masses after the fourth are not stored. Masses 12 and 20 give
      // 0xC00, 0x1400, 0, 0.
      for (size_t k = 0; k < 4; ++k) records.push_back(k < m.size() ? uint32_t(m[k]) << 8 : 0);
    }
  }
  if (count > 255) {  // per-byte entries 0..254 name records
    why = "more than 255 expanding characters in " + page.name;
    return false;
  }
  table[TRV_BYTE_CMP_ENTRIES] = count;
  table.insert(table.end(), records.begin(), records.end());
  return true;
}

// Widens the given units by the language's letters and their other case, ranks them all together,
// then writes simple entries followed by complex ones.
bool wideCompareTable(const std::string &language, const std::set<uint16_t> &given, Bytes &table, std::string &why,
                      bool punctuationIgnorable) {
  std::set<uint16_t> units = given;
  std::string locale;
  if (!icuLocale(language, locale)) {
    why = "unknown language code " + quote(language);
    return false;
  }
  // The language's letters in both cases, so lookups by any of them find a place.
  UErrorCode st = U_ZERO_ERROR;
  // Locale data is a bonus: when ICU has none, the table is built from the given units alone and
  // no error is reported.
  if (ULocaleData *data = ulocdata_open(locale.c_str(), &st); U_SUCCESS(st)) {
    if (USet *set = ulocdata_getExemplarSet(data, nullptr, USET_ADD_CASE_MAPPINGS, ULOCDATA_ES_STANDARD, &st);
        U_SUCCESS(st) && set) {
      for (int32_t i = 0, n = uset_getItemCount(set); i < n; ++i) {
        UChar32 lo, hi;
        UErrorCode s2 = U_ZERO_ERROR;
        // Items that are strings, such as the Czech "ch", have no single unit to enter in the
        // table.
        if (uset_getItem(set, i, &lo, &hi, nullptr, 0, &s2) != 0) continue;  // strings
        // c is wider than 16 bits, so the loop also ends when hi is 0xFFFF.
        for (UChar32 c = lo; c <= hi && c <= 0xFFFF; ++c) units.insert(uint16_t(c));
      }
      uset_close(set);
    }
    ulocdata_close(data);
  }
  // Walks a copy because the loop inserts into units; letters added here are not mapped again. A
  // case partner beyond U+FFFF is replaced by the unit itself.
  for (uint16_t u : std::set<uint16_t>(units)) {
    units.insert(uint16_t(u_toupper(u) <= 0xFFFF ? u_toupper(u) : u));
    units.insert(uint16_t(u_tolower(u) <= 0xFFFF ? u_tolower(u) : u));
  }
  units.erase(0);
  // The set yields ascending units without duplicates, and simple is filled in that order, as the
  // sorted flag in the header declares.
  const std::vector<uint16_t> list(units.begin(), units.end());
  std::vector<std::vector<uint16_t>> masses;
  if (!unitMasses(language, list, punctuationIgnorable, masses, why)) return false;

  std::vector<CmpSimpleEntry> simple;
  std::vector<CmpComplexEntry> complex;
  for (size_t i = 0; i < list.size(); ++i) {
    if (masses[i].empty()) continue;  // no entry: ignorable
    if (masses[i].size() == 1) {
      simple.push_back({list[i], masses[i][0]});
      continue;
    }
    CmpComplexEntry e{};
    e.units[0] = list[i];
    for (size_t k = 0; k < 4 && k < masses[i].size(); ++k) e.masses[k] = masses[i][k];
    complex.push_back(e);
    // A placeholder: the entry's index is known only after complex has been sorted.
    simple.push_back({list[i], 0});
  }
  // Complex entries in the order the comparison expects (descending units),
  // each start unit marked with its entry's index.
  std::sort(complex.begin(), complex.end(),
            [](const CmpComplexEntry &a, const CmpComplexEntry &b) { return a.units[0] > b.units[0]; });
  // Must follow the sort, since i is the entry's final position. Each unit occurs once in simple,
  // so each complex entry marks one simple entry.
  for (size_t i = 0; i < complex.size(); ++i)
    for (CmpSimpleEntry &s : simple)
      if (s.unit == complex[i].units[0]) s.mass = uint16_t(TRV_CMP_COMPLEX_FLAG | i);
  // The index shares its field with the flag, hence the limit; the check comes before anything is
  // written to table.
  if (complex.size() > 0x7FFF) {
    why = "too many expanding characters for a compare table";
    return false;
  }
  table.clear();
  putLe32(table, TRV_WIDE_CMP_HEADER_LENGTH);
  putLe32(table, TRV_WIDE_CMP_SORTED);
  putLe32(table, 0);
  // Units are distinct and exclude 0, so there are at most 65535 simple entries and the count fits
  // its field.
  putLe16(table, uint16_t(simple.size()));
  putLe16(table, uint16_t(complex.size()));
  putLe16(table, 0);
  putLe16(table, 0);
  for (const CmpSimpleEntry &s : simple) putLe16(table, s.unit), putLe16(table, s.mass);
  for (const CmpComplexEntry &c : complex) {
    for (uint16_t u : c.units) putLe16(table, u);
    for (uint16_t m : c.masses) putLe16(table, m);
  }
  // The fields above take 20 bytes and a simple entry 4, so at most 16378 simple entries fit,
  // fewer with complex ones. On failure table still holds the oversized bytes.
  if (table.size() > kMaxResource) {
    why = "the compare table needs " + std::to_string(table.size()) + " bytes; a resource holds 65535";
    return false;
  }
  return true;
}

}  // namespace trvtools::dictc
