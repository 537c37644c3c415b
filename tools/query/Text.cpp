/*
 * Converts between UTF-8 and UTF-16 and makes text fit to print in messages. One strict decoder
 * serves toUnits, printable and shown, which differ in what they do with a fault: toUnits refuses
 * the whole text, printable puts a question mark, shown writes the bytes as escapes. The way back,
 * toUtf8, has no failure and replaces a lone surrogate by U+FFFD.
 */
#include "tools/query/Text.h"

#include "tools/query/Query.h"

namespace tarvik::query {

namespace {

bool highSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool lowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void putUtf8(std::string &out, uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | c >> 6);
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | c >> 12);
    out += char(0x80 | (c >> 6 & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | c >> 18);
    out += char(0x80 | (c >> 12 & 0x3F));
    out += char(0x80 | (c >> 6 & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// The character of well-formed UTF-8 at s[i] and its length; 0 for a fault.
size_t decodeUtf8(std::string_view s, size_t i, uint32_t &c) {
  const uint8_t b = uint8_t(s[i]);
  size_t n = 0;
  if (b < 0x80) {
    c = b;
    return 1;
  }
  // C0 and C1 are left out, as they could only begin overlong forms of ASCII characters.
  if (b >= 0xC2 && b <= 0xDF) {
    c = b & 0x1F, n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    c = b & 0x0F, n = 3;
  } else if (b >= 0xF0 && b <= 0xF4) {
    c = b & 0x07, n = 4;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const uint8_t t = uint8_t(s[i + k]);
    if ((t & 0xC0) != 0x80) return 0;
    c = c << 6 | (t & 0x3F);
  }
  // Refuses overlong forms, surrogates and values past the last code point: E0 9F BF decodes to
  // 0x7FF, which belongs in two bytes.
  if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

bool toUnits(std::string_view s, std::u16string &out) {
  out.clear();
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    uint32_t c = 0;
    const size_t n = decodeUtf8(s, i, c);
    // out then holds the units before the fault, so callers must go by the result.
    if (n == 0) return false;
    if (c >= 0x10000) {
      // U+1F600 becomes 0xF600, whose upper bits give D83D and whose lower ten bits give DE00.
      c -= 0x10000;
      out.push_back(char16_t(0xD800 | c >> 10));
      out.push_back(char16_t(0xDC00 | (c & 0x3FF)));
    } else {
      out.push_back(char16_t(c));
    }
    i += n;
  }
  return true;
}

std::string toUtf8(std::u16string_view units) {
  std::string out;
  // Three bytes per unit is the most that can come out; a surrogate pair takes four for its two
  // units.
  out.reserve(units.size() * 3);
  for (size_t i = 0; i < units.size(); ++i) {
    const uint32_t u = units[i];
    if (highSurrogate(u) && i + 1 < units.size() && lowSurrogate(units[i + 1])) {
      putUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (highSurrogate(u) || lowSurrogate(u)) {
      putUtf8(out, 0xFFFD);
    } else {
      putUtf8(out, u);
    }
  }
  return out;
}

std::string toUtf8(const uint16_t *units) { return toUtf8(unitsOf(units)); }

// A null pointer gives an empty string, like a text of length zero.
void assignUnits(std::u16string &out, const uint16_t *p) {
  size_t n = 0;
  if (p != nullptr)
    while (p[n] != 0) ++n;
  out.assign(reinterpret_cast<const char16_t *>(p != nullptr ? p : reinterpret_cast<const uint16_t *>(u"")), n);
}

std::u16string unitsOf(const uint16_t *p) {
  std::u16string s;
  assignUnits(s, p);
  return s;
}

bool isSpace(char16_t u) {
  return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == 0x00A0 || u == 0x3000 ||
         (u >= 0x2000 && u <= 0x200A) || u == 0x202F || u == 0x205F;
}

std::string codeLetters(uint32_t code) {
  std::string s;
  for (int k = 0; k < 4; ++k) {
    // Reads the lowest byte first and leaves out zero bytes: 0x6261 gives "ab".
    const char c = char(code >> (8 * k));
    if (c != 0) s.push_back(c > ' ' && c < 127 ? c : '?');
  }
  return s;
}

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint32_t c = 0;
    const size_t n = decodeUtf8(text, i, c);
    if (n == 0 || (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
      out += '?';
      // A bad byte is stepped over singly, so decoding can pick up again at the very next one.
      i += n == 0 ? 1 : n;
      continue;
    }
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

std::string shown(std::string_view text, size_t most) {
  std::string out;
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++characters) {
    // Tested only while text remains, so a text of exactly most characters gets no ellipsis. A bad
    // byte counts as one character although its escape takes four.
    if (characters == most) return out + "…";
    uint32_t c = 0;
    const size_t n = decodeUtf8(text, i, c);
    if (n == 0 || c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
      // One escape for each byte of a bad sequence or of a control character.
      const size_t bytes = n == 0 ? 1 : n;
      for (size_t k = 0; k < bytes; ++k) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        const uint8_t b = uint8_t(text[i + k]);
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 15];
      }
      i += bytes;
      continue;
    }
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace tarvik::query
