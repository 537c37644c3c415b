// Words as a sound base stores them: the base's 8-bit encoding, normalised the
// way the reader normalises a search text, so that every stored word is found
// by the text it came from.
#include <algorithm>
#include <cstdio>
#include <new>

#include "tools/soundbase/SoundBaseCompiler.h"
#include "tools/soundbase/SoundBaseInternal.h"

namespace trvtools {
namespace soundbase {

// Takes the text one character at a time: the lead byte gives the number of continuation bytes and
// the first payload bits. C0 and C1 are not accepted as lead bytes, since they could only start
// overlong forms. On failure units keeps what was decoded before the bad character, so callers
// must test the result.
bool decodeUtf8(std::string_view text, std::u16string &units, std::string &why) {
  units.clear();
  for (size_t i = 0; i < text.size();) {
    const uint8_t b = uint8_t(text[i]);
    size_t more;
    uint32_t u;
    if (b < 0x80) {
      more = 0, u = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
      more = 1, u = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      more = 2, u = b & 0x0Fu;
    } else {
      why = b >= 0xF0 && b <= 0xF4 ? "has a character above U+FFFF" : "is not valid UTF-8";
      return false;
    }
    // i is below the size here, so the subtraction cannot wrap. A text ending in E2 82 has one
    // byte left where two are needed and is refused before the loop would read past the end.
    if (text.size() - i - 1 < more) {
      why = "is not valid UTF-8";
      return false;
    }
    for (size_t k = 1; k <= more; ++k) {
      const uint8_t c = uint8_t(text[i + k]);
      if ((c & 0xC0) != 0x80) {
        why = "is not valid UTF-8";
        return false;
      }
      // Each continuation byte adds six bits: E2 82 AC goes 0x02, 0x82, 0x20AC.
      u = u << 6 | (c & 0x3Fu);
    }
    // Three bytes can still spell a value that fits in fewer, or a surrogate; refusing both leaves
    // one byte form per unit.
    if ((more == 2 && u < 0x800) || (u >= 0xD800 && u <= 0xDFFF)) {
      why = "is not valid UTF-8";
      return false;
    }
    units.push_back(char16_t(u));
    i += 1 + more;
  }
  return true;
}

// U+0416 becomes D0 96. Surrogates are not checked for; units from decodeUtf8 hold none.
std::string encodeUtf8(std::u16string_view units) {
  std::string out;
  for (char16_t c : units) {
    const uint32_t u = c;
    if (u < 0x80) {
      out += char(u);
    } else if (u < 0x800) {
      out += char(0xC0 | u >> 6);
      out += char(0x80 | (u & 0x3F));
    } else {
      out += char(0xE0 | u >> 12);
      out += char(0x80 | (u >> 6 & 0x3F));
      out += char(0x80 | (u & 0x3F));
    }
  }
  return out;
}

// Quotes and backslashes are escaped too, so the end of the text stays recognisable. Bytes from
// 0x80 up pass unchanged; the cast keeps them from counting as negative, and so as control
// characters, where char is signed.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (uint8_t(c) < 0x20 || c == 0x7F || c == '"' || c == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(uint8_t(c)));
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace soundbase

namespace {

using soundbase::quoted;

enum class Coding { kCyrillic, kWestern, kAscii, kChinese };

Coding codingOf(const std::string &lang) {
  if (lang == "chin") return Coding::kChinese;
  if (lang == "russ") return Coding::kCyrillic;
  if (lang == "engl" || lang == "fren" || lang == "germ" || lang == "ital" || lang == "span")
    return Coding::kWestern;
  return Coding::kAscii;  // the lookups cannot convert other languages; ASCII is the same in all
}

// The byte the reader's converter makes of a unit, or -1 when it has none
// (the reader's "?" would never match the stored word).
int byteOf(char16_t u, Coding coding) {
  if (u < 0x80) return u;
  switch (coding) {
    case Coding::kCyrillic:
      // The 64 letters are contiguous in Unicode and in the 8-bit code: U+0410 gives 0xC0 and
      // U+044F gives 0xFF. The two letters tested next lie outside that run.
      if (u >= 0x410 && u <= 0x44F) return u - 0x350;
      if (u == 0x401) return 0xA8;
      if (u == 0x451) return 0xB8;
      return -1;
    case Coding::kWestern: {
      if (u >= 0xA0 && u <= 0xFF) return u;
      // These letters have bytes below 0xA0 that differ from their Unicode values, so they need a
      // table.
      static constexpr struct { char16_t unit; uint8_t byte; } kExtra[] = {
          {0x160, 0x8A}, {0x152, 0x8C}, {0x17D, 0x8E}, {0x161, 0x9A}, {0x153, 0x9C}, {0x17E, 0x9E}};
      for (const auto &e : kExtra)
        if (e.unit == u) return e.byte;
      return -1;
    }
    default:
      return -1;
  }
}

// Lower case by the Latin-1 rules of the reader's character table.
uint8_t lowerLatin1(uint8_t b) {
  // The gaps at 215 and 223 are the multiplication sign and sharp s, which have no lower-case form
  // 32 places up.
  if ((b >= 'A' && b <= 'Z') || (b >= 192 && b <= 214) || (b >= 216 && b <= 222)) return uint8_t(b + 32);
  return b;
}

bool isMark(uint8_t b) { return b == '?' || b == '!' || b == ',' || b == '.' || b == ';' || b == ':'; }

// Strips the ends only; runs of spaces inside stay. A text of nothing but spaces becomes empty,
// which normalise then refuses.
void trimSpaces(std::string &s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) {
    s.clear();
    return;
  }
  s = s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Always returns false, so that callers can return its result directly.
bool refuse(std::string *error, const std::string &text, const std::string &why) {
  if (error) *error = "word " + quoted(text) + " " + why;
  return false;
}

// Works through decoding, cutting, per-character conversion, trimming and the length check; stored
// is assigned only after all of them pass. For "engl", "Hello, World! (x)" becomes "hello  world",
// with two spaces because the comma turns into one.
bool normalise(const std::string &text, const std::string &lang, std::string &stored, std::string *error) {
  std::u16string units;
  std::string why;
  if (!soundbase::decodeUtf8(text, units, why)) return refuse(error, text, why);
  const Coding coding = codingOf(lang);
  // Without a "(" find gives npos and the whole text stays. The cut follows decoding, so malformed
  // UTF-8 behind the bracket is still refused, while digits there do no harm.
  if (coding != Coding::kChinese) units = units.substr(0, units.find(u'('));  // the reader drops the rest

  std::string out;
  for (char16_t u : units) {
    char unit[16];
    std::snprintf(unit, sizeof unit, "U+%04X", unsigned(u));
    if (u < 0x20 || u == 0x7F) return refuse(error, text, std::string("has the control character ") + unit);
    if (u >= '0' && u <= '9') return refuse(error, text, "has a digit; digits separate the words of a base");
    if (coding == Coding::kChinese) {
      // Chinese words stay UTF-8: only A to Z are lowered, and marks and brackets are kept.
      out += soundbase::encodeUtf8(std::u16string(1, u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u));
      continue;
    }
    const int b = byteOf(u, coding);
    if (b < 0) return refuse(error, text, std::string("has ") + unit + ", which the " + lang + " encoding cannot code");
    out += char(isMark(uint8_t(b)) ? ' ' : lowerLatin1(uint8_t(b)));
  }
  // Must follow the conversion, since marks at the ends have become spaces by now: "?!" ends up
  // empty.
  trimSpaces(out);
  if (out.empty()) return refuse(error, text, "is empty once normalised");
  // Counts stored bytes, not characters: a Cyrillic letter takes one, a Chinese character usually
  // three.
  if (out.size() > soundbase::format::kMaxWordBytes)
    return refuse(error, text,
                  "is " + std::to_string(out.size()) + " bytes long in the base; at most 63 fit");
  stored = std::move(out);
  return true;
}

}  // namespace

bool normaliseSoundWord(const std::string &text, const std::string &langCode, std::string &stored,
                        std::string *error) {
  try {
    return normalise(text, langCode, stored, error);
  } catch (const std::bad_alloc &) {
    if (error) *error = "out of memory";
    return false;
  }
}

// sorted is replaced only on success.
bool sortSoundWords(const std::vector<std::string> &texts, const std::string &langCode,
                    std::vector<SortedSoundWord> &sorted, std::string *error) {
  try {
    std::vector<SortedSoundWord> out;
    out.reserve(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      std::string s;
      if (!normalise(texts[i], langCode, s, error)) return false;
      out.push_back({std::move(s), i});
    }
    // std::string orders by unsigned bytes, the order of the reader's search.
    std::stable_sort(out.begin(), out.end(),
                     [](const SortedSoundWord &a, const SortedSoundWord &b) { return a.stored < b.stored; });
    // Sorting puts equal forms side by side, so comparing neighbours finds every duplicate: "Cat"
    // and "cat!" both give "cat". The stable sort makes the message name the earlier text first.
    for (size_t i = 1; i < out.size(); ++i) {
      if (out[i].stored == out[i - 1].stored) {
        if (error)
          *error = "words " + quoted(texts[out[i - 1].source]) + " and " + quoted(texts[out[i].source]) +
                   " are both stored as " + quoted(out[i].stored);
        return false;
      }
    }
    sorted = std::move(out);
    return true;
  } catch (const std::bad_alloc &) {
    if (error) *error = "out of memory";
    return false;
  }
}

bool makeLangText(const std::string &code, const std::string &marketingName, const std::string &languageName,
                  std::string &resource, std::string *error) {
  try {
    if (code.size() != 4 || !std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
      if (error) *error = "language code " + quoted(code) + " is not four lower-case letters";
      return false;
    }
    struct Name {
      const char *what;
      const std::string &text;
      size_t maxUnits;
      // 127 units take 254 bytes, which leaves room for the two-byte terminator in the 256-byte
      // field.
      std::u16string units;
    } names[] = {{"marketing name", marketingName, 127, {}}, {"language name", languageName, 129, {}}};
    for (Name &n : names) {
      std::string why;
      if (!soundbase::decodeUtf8(n.text, n.units, why) || n.units.size() > n.maxUnits ||
          n.units.find(u'\0') != std::u16string::npos) {
        // Decoding sets why itself; it is still empty when the length or the zero test failed.
        if (why.empty())
          why = n.units.size() > n.maxUnits ? "has more than " + std::to_string(n.maxUnits) + " UTF-16 units"
                                            : "holds a zero character";
        if (error) *error = code + " " + n.what + " " + quoted(n.text) + " " + why;
        return false;
      }
    }
    std::string out = code;
    // Appends the units low byte first, then pads with zeros to the field size, or by two bytes if
    // that reaches further. A field of 0 thus adds just the terminator. With the marketing name
    // "ab" the output grows from 4 to 260 bytes, where the language name starts.
    auto put = [&out](const std::u16string &units, size_t field) {
      const size_t start = out.size();
      for (char16_t u : units) {
        out += char(u & 0xFF);
        out += char(u >> 8);
      }
      out.resize(std::max(start + field, out.size() + 2), '\0');
    };
    put(names[0].units, soundbase::format::lang::kMarketingNameSize);
    put(names[1].units, 0);
    resource = std::move(out);
    return true;
  } catch (const std::bad_alloc &) {
    if (error) *error = "out of memory";
    return false;
  }
}

}  // namespace trvtools
