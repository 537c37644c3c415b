/*
 * Turns received bytes into command lines and words, and turns answers into quoted strings and
 * text blocks. LineReader keeps state between calls: feed adds bytes, then next is called until it
 * returns kNothing. The other functions are stateless and work on the text they are given.
 */
#include "tools/dictserve/DictProtocol.h"

#include <cstdint>

namespace tarvik::serve {

void LineReader::feed(std::string_view bytes) {
  if (from_ > 0) {  // what was taken goes before more is kept
    pending_.erase(0, from_);
    from_ = 0;
  }
  pending_.append(bytes);
}

LineReader::Got LineReader::next(std::string &line) {
  const size_t nl = pending_.find('\n', from_);
  if (nl == std::string::npos) {
    // A line over the limit is dropped as it comes; its end gets the answer.
    if (pending_.size() - from_ > kMaxLineBytes) discarding_ = true;
    // Drops the bytes but keeps the flag, so the tail that ends this line is still reported as
    // kTooLong, however short it is.
    if (discarding_) pending_.clear(), from_ = 0;
    return Got::kNothing;
  }
  const std::string_view whole = std::string_view(pending_).substr(from_, nl - from_);
  // Moves past the line before its length is judged, so an overlong one is consumed too. The bytes
  // themselves stay until the next feed.
  from_ = nl + 1;
  // The 1 is the LF; a CR is still counted in whole. So 1023 bytes before the LF pass and 1024 do
  // not.
  if (discarding_ || whole.size() + 1 > kMaxLineBytes) {
    discarding_ = false;
    return Got::kTooLong;
  }
  line.assign(whole);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return Got::kLine;
}

std::optional<std::vector<std::string>> splitCommand(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) return words;
    std::string word;
    char quote = 0;
    // A quote opens a quoted word only at the word's start; in a'b it is an ordinary character. ""
    // gives an empty word.
    if (line[i] == '"' || line[i] == '\'') quote = line[i++];
    bool closed = quote == 0;
    while (i < line.size()) {
      const char c = line[i];
      if (quote == 0 && (c == ' ' || c == '\t')) break;
      ++i;
      if (c == quote) {
        closed = true;
        break;
      }
      // A backslash that ends the line has nothing to escape and is kept as itself.
      if (c == '\\' && i < line.size()) {
        word += line[i++];
        continue;
      }
      word += c;
    }
    if (!closed) return std::nullopt;
    words.push_back(std::move(word));
  }
}

bool isRequestText(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const uint8_t b = uint8_t(s[i]);
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7F) return false;
      ++i;
      continue;
    }
    size_t n = 0;
    uint32_t c = 0;
    if ((b & 0xE0) == 0xC0) {
      n = 2, c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      n = 3, c = b & 0x0F;
    } else {
      return false;  // a continuation byte first, or a character beyond the plane the engine holds
    }
    if (i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      const uint8_t t = uint8_t(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
      c = c << 6 | (t & 0x3F);
    }
    // Refuses overlong forms, such as C0 AF for "/", and surrogates.
    if ((n == 2 && c < 0x80) || (n == 3 && c < 0x800) || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char &c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

std::string quoteWord(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    // Without the cast, UTF-8 bytes would be negative where char is signed, and would become
    // spaces.
    out += uint8_t(c) < 0x20 || c == 0x7F ? ' ' : c;
  }
  return out + "\"";
}

std::string textBlock(std::string_view text) {
  // Room for the content of a line: the limit less CRLF and a possible extra dot.
  constexpr size_t kRoom = kMaxLineBytes - 3;
  std::vector<std::string_view> lines;
  for (size_t from = 0; from <= text.size();) {
    size_t nl = text.find('\n', from);
    if (nl == std::string_view::npos) nl = text.size();
    lines.push_back(text.substr(from, nl - from));
    from = nl + 1;
  }
  auto blank = [](std::string_view l) { return l.find_first_not_of("\r") == std::string_view::npos; };
  while (!lines.empty() && blank(lines.back())) lines.pop_back();
  std::string out;
  out.reserve(text.size() + 2 * lines.size() + 3);
  for (std::string_view line : lines) {
    std::string clean;
    for (const char c : line)
      if (c != '\r') clean += c;
    std::string_view rest = clean;
    // Runs once even for an empty line, which keeps blank lines inside the text. 1500 ASCII bytes
    // become pieces of 1021 and 479.
    do {
      size_t cut = rest.size();
      if (cut > kRoom) {
        cut = kRoom;
        while (cut > 0 && (uint8_t(rest[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
      }
      // Tested for each piece, since a cut can leave a dot at the start of a line.
      if (!rest.empty() && rest[0] == '.') out += '.';
      out.append(rest.substr(0, cut));
      out += "\r\n";
      rest.remove_prefix(cut);
    } while (!rest.empty());
  }
  return out + ".\r\n";
}

}  // namespace tarvik::serve
