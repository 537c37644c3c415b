// The wire format of the dictionary server protocol (RFC 2229): command
// lines split into parameters, texts framed as the protocol's text blocks
// (dot-stuffed, CRLF, lines within the 1024-byte limit), quoted strings,
// and the UTF-8 checks a request's words go through. No I/O here.
#ifndef TARVIK_TOOLS_DICTSERVE_DICTPROTOCOL_H
#define TARVIK_TOOLS_DICTSERVE_DICTPROTOCOL_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::serve {

// A command or text line: at most 1024 bytes with its CRLF.
constexpr size_t kMaxLineBytes = 1024;

// Cuts what a client sends into command lines, in order. A line longer than
// the limit (with its line end) is dropped as it comes, so it never costs
// more than the limit in memory, and is reported once, at its end.
class LineReader {
 public:
  enum class Got { kNothing, kLine, kTooLong };
  // The bytes that came, after those before.
  void feed(std::string_view bytes);
  // The next whole line, without its LF and a CR before it (kLine); a line
  // over the limit (kTooLong); or kNothing until more comes.
  Got next(std::string &line);

 private:
  std::string pending_;
  size_t from_ = 0;  // the start of the next line in pending_
  bool discarding_ = false;
};

// The parameters of a command line: words separated by spaces or tabs; a
// word in double or single quotes may hold spaces; a backslash takes the
// next character as it stands. Empty when a quote is not closed.
std::optional<std::vector<std::string>> splitCommand(std::string_view line);

// True when text is well-formed UTF-8 of the Basic Multilingual Plane
// without control characters (what a word in a request may be).
bool isRequestText(std::string_view text);

// Upper-cased ASCII letters, for comparing keywords.
std::string upperAscii(std::string_view text);

// text in double quotes, with backslashes before quotes and backslashes;
// control characters become spaces.
std::string quoteWord(std::string_view text);

// text as one text block: its lines (split at LF; CR dropped; trailing empty
// lines left out) cut at character boundaries to fit the line limit,
// a leading "." doubled, each ended by CRLF, then ".\r\n".
std::string textBlock(std::string_view text);

}  // namespace tarvik::serve

#endif
