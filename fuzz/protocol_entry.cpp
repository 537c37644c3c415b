// The DICT protocol reader: the input is what a client sends (after a first
// byte that picks how it arrives, in pieces of 1 to 64 bytes). It is cut
// into command lines as the server cuts it, and every line is split into
// parameters, checked as request text and answered by a responder over a
// small compiled pair, as a connection answers it. Checks: the lines do not
// depend on how the bytes arrive; quoting a parameter and splitting it again
// gives it back; the request-text check agrees with an independent decoder;
// every answer and every text block is framed as the protocol asks.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "tools/dictc/DictCompiler.h"
#include "tools/dictserve/DictLibrary.h"
#include "tools/dictserve/DictProtocol.h"

namespace trvfuzz {

namespace {

using namespace tarvik::serve;
namespace dictc = trvtools::dictc;

// The small pair every input is answered over, compiled once.
const Catalogue &catalogue() {
  static const std::unique_ptr<Catalogue> c = [] {
    dictc::DictSource en, de;
    en.id = "ende", en.language = "engl", en.unicode = true, en.fullName = "English - German";
    de.id = "deen", de.language = "germ", de.unicode = true, de.fullName = "German - English";
    for (const char *w : {"house", "home", "hose", "Hello!", "apple", "colour", "long"})
      en.entries.push_back({w, {dictc::DictPiece{3, std::string(w) + "\nHaus.\n.dot"}}, std::nullopt, ""});
    for (const char *w : {"Haus", "Heim", "Apfel", "Straße", "Äpfel"})
      de.entries.push_back({w, {dictc::DictPiece{3, std::string(w) + "\nhouse"}}, std::nullopt, ""});
    en.infos.push_back({"info", {{1, "Seed pair\nfor the protocol"}}});
    dictc::DictOptions o;
    o.wordList = true;
    dictc::DictBuild build;
    std::string error;
    const std::string folder = scratchFolder() + "serve/";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!dictc::compilePair(en, de, o, build, &error) || !dictc::writeDictionaries(folder, build, &error))
      fail(error.c_str(), __FILE__, __LINE__);
    auto cat = std::make_unique<Catalogue>();
    if (!cat->load(folder, &error)) fail(error.c_str(), __FILE__, __LINE__);
    return cat;
  }();
  return *c;
}

// UTF-8 of the Basic Multilingual Plane, shortest forms, no surrogates, no
// ASCII control character: decoded on its own terms.
bool modelRequestText(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const uint8_t b = uint8_t(s[i]);
    uint32_t c;
    size_t n;
    if (b < 0x80) c = b, n = 1;
    else if (b >= 0xC0 && b < 0xE0) c = b & 0x1F, n = 2;
    else if (b >= 0xE0 && b < 0xF0) c = b & 0x0F, n = 3;
    else return false;
    if (s.size() - i < n) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
      c = c << 6 | (uint8_t(s[i + k]) & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800};
    if (c < least[n] || (c >= 0xD800 && c < 0xE000) || c < 0x20 || c == 0x7F) return false;
    i += n;
  }
  return true;
}

bool hasControl(std::string_view s) {
  for (const char c : s)
    if (uint8_t(c) < 0x20 || c == 0x7F) return true;
  return false;
}

// CRLF lines within the limit; the first opens with a status code.
void checkFramed(const std::string &answer) {
  FUZZ_CHECK(answer.size() >= 6);
  FUZZ_CHECK(answer[0] >= '1' && answer[0] <= '5' && answer[1] >= '0' && answer[1] <= '9' && answer[2] >= '0' &&
             answer[2] <= '9' && answer[3] == ' ');
  for (size_t from = 0; from < answer.size();) {
    const size_t nl = answer.find('\n', from);
    FUZZ_CHECK(nl != std::string::npos && nl > from && answer[nl - 1] == '\r');
    FUZZ_CHECK(nl + 1 - from <= kMaxLineBytes);
    FUZZ_CHECK(answer.find('\r', from) == nl - 1);  // no CR inside a line
    from = nl + 1;
  }
}

// A text block gives back the text: its lines un-stuffed and joined are the
// text without its CRs, line breaks and trailing blank lines.
void checkTextBlock(std::string_view text) {
  const std::string block = textBlock(text);
  FUZZ_CHECK(block.size() >= 3 && block.compare(block.size() - 3, 3, ".\r\n") == 0);
  std::string joined;
  for (size_t from = 0; from < block.size() - 3;) {
    const size_t nl = block.find("\r\n", from);
    FUZZ_CHECK(nl != std::string::npos && nl + 2 - from <= kMaxLineBytes);
    std::string_view line = std::string_view(block).substr(from, nl - from);
    FUZZ_CHECK(line != ".");
    if (!line.empty() && line[0] == '.') {
      FUZZ_CHECK(line.size() > 1 && line[1] == '.');
      line.remove_prefix(1);
    }
    joined.append(line);
    from = nl + 2;
  }
  std::string want;
  for (const char c : text)
    if (c != '\r') want += c;
  while (!want.empty() && want.back() == '\n') want.pop_back();
  std::string flat;
  for (const char c : want)
    if (c != '\n') flat += c;
  FUZZ_CHECK(joined == flat);
}

}  // namespace

int fuzzOne(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 64;
  const std::string_view stream(reinterpret_cast<const char *>(data + 1), size - 1);

  LineReader whole, pieces;
  whole.feed(stream);
  std::vector<std::string> lines, again;
  std::vector<bool> tooLong;
  std::string line;
  for (LineReader::Got g; (g = whole.next(line)) != LineReader::Got::kNothing;) {
    lines.push_back(g == LineReader::Got::kLine ? line : "");
    tooLong.push_back(g == LineReader::Got::kTooLong);
  }
  for (size_t at = 0; at < stream.size(); at += piece) {
    pieces.feed(stream.substr(at, piece));
    for (LineReader::Got g; (g = pieces.next(line)) != LineReader::Got::kNothing;)
      again.push_back(g == LineReader::Got::kLine ? line : "");
  }
  FUZZ_CHECK(again == lines);

  ResponderSettings settings;
  settings.maxResults = 50;
  settings.version = "fuzz";
  ServerCounters counters;
  Responder responder(catalogue(), settings, counters);
  checkFramed(responder.banner());
  for (size_t i = 0; i < lines.size() && i < 32; ++i) {
    if (tooLong[i]) {
      checkFramed(Responder::lineTooLong());
      continue;
    }
    const std::string &l = lines[i];
    FUZZ_CHECK(l.size() < kMaxLineBytes && l.find('\n') == std::string::npos);
    FUZZ_CHECK(isRequestText(l) == modelRequestText(l));
    if (const auto words = splitCommand(l)) {
      std::string quoted;
      bool plain = true;
      for (const std::string &w : *words) {
        plain = plain && !hasControl(w);
        quoted += (quoted.empty() ? "" : " ") + quoteWord(w);
      }
      if (plain) FUZZ_CHECK(splitCommand(quoted) == words);
    }
    bool quit = false;
    const std::string answer = responder.answer(l, quit);
    if (!answer.empty()) checkFramed(answer);
    if (quit) break;
  }
  checkTextBlock(stream.substr(0, 16384));
  return 0;
}

}  // namespace trvfuzz
