// The protocol's framing on its own: command lines split into parameters,
// texts framed as text blocks, and the words a request may carry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/dictserve/DictProtocol.h"

using namespace tarvik::serve;

namespace {

TEST(DictProtocol, SplitsCommandLines) {
  using Words = std::vector<std::string>;
  const struct {
    const char *line;
    bool ok;
    Words words;
  } kCases[] = {
      {"DEFINE ende house", true, {"DEFINE", "ende", "house"}},
      {"  MATCH\t* prefix  ho  ", true, {"MATCH", "*", "prefix", "ho"}},
      {"DEFINE ende \"house boat\"", true, {"DEFINE", "ende", "house boat"}},
      {"DEFINE ende 'house boat'", true, {"DEFINE", "ende", "house boat"}},
      {"DEFINE ende \"say \\\"hi\\\"\"", true, {"DEFINE", "ende", "say \"hi\""}},
      {"DEFINE ende a\\ b", true, {"DEFINE", "ende", "a b"}},
      {"DEFINE ende \"\"", true, {"DEFINE", "ende", ""}},
      {"", true, {}},
      {"DEFINE ende \"open", false, {}},
  };
  for (const auto &c : kCases) {
    // The result is an optional. A blank line gives an empty list of words, while a quote left
    // open gives no list at all, so the two outcomes must stay distinct.
    const auto got = splitCommand(c.line);
    ASSERT_EQ(got.has_value(), c.ok) << c.line;
    if (c.ok) {
      EXPECT_EQ(*got, c.words) << c.line;
    }
  }
}

// Lines as they come, in pieces of any size: CR LF or LF ends a line, and
// a line over the limit is one "too long" at its end, however it arrives.
TEST(DictProtocol, CutsWhatComesIntoLines) {
  const std::string atLimit(kMaxLineBytes - 2, 'a'), overLimit(kMaxLineBytes, 'b');  // 1024 bytes with CR LF; 1025 with LF
  const std::string huge(5 * kMaxLineBytes, 'c');
  const std::string stream = "SHOW DB\r\nSTATUS\n\r\n" + atLimit + "\r\n" + overLimit + "\n" + huge + "\r\nQUIT\npart";
  const std::vector<std::string> want = {"SHOW DB", "STATUS", "", atLimit, "<too long>", "<too long>", "QUIT"};
  for (const size_t piece : {size_t(1), size_t(2), size_t(7), size_t(1000), stream.size()}) {
    LineReader reader;
    std::vector<std::string> got;
    for (size_t at = 0; at < stream.size(); at += piece) {
      reader.feed(std::string_view(stream).substr(at, piece));
      std::string line;
      for (LineReader::Got g; (g = reader.next(line)) != LineReader::Got::kNothing;)
        got.push_back(g == LineReader::Got::kLine ? line : "<too long>");
    }
    EXPECT_EQ(got, want) << "pieces of " << piece;
  }
}

TEST(DictProtocol, RequestTextIsUtf8OfThePlane) {
  const struct {
    const char *text;
    bool ok;
  } kCases[] = {
      {"house", true},
      {"Stra\xC3\x9F"
       "e",
       true},
      {"\xE6\x97\xA5", true},
      {"", true},
      {"\xFF", false},
      {"\xC3", false},
      {"\xC0\xAF", false},  // overlong "/"
      {"\xED\xA0\x80", false},
      {"\xF0\x9F\x98\x80", false},  // surrogate, beyond U+FFFF
      {"a\tb", false},
      {"a\x7F", false},
  };
  for (const auto &c : kCases) EXPECT_EQ(isRequestText(c.text), c.ok) << c.text;
}

TEST(DictProtocol, TextBlocksAreDotStuffedCrlfAndWithinTheLineLimit) {
  // Each LF ends a line and a CR before it is not doubled, so "four\r\n" stays one CRLF. A line
  // that opens with a dot gains one more, and the blank lines at the end are dropped.
  EXPECT_EQ(textBlock("one\n.two\n..three\n.\nfour\r\n\n\n"), "one\r\n..two\r\n...three\r\n..\r\nfour\r\n.\r\n");
  EXPECT_EQ(textBlock(""), ".\r\n");
  // A long line is cut at character boundaries; joined, the pieces are the line.
  std::string line;
  while (line.size() < 5000) line += "ä.";
  // The line repeats a two-byte character and a dot, so a cut at a fixed byte count could fall
  // inside a character, and a piece may open with a dot that needs stuffing.
  const std::string block = textBlock(line);
  std::string joined;
  size_t from = 0;
  while (true) {
    const size_t end = block.find("\r\n", from);
    ASSERT_NE(end, std::string::npos);
    std::string l = block.substr(from, end - from);
    from = end + 2;
    if (l == ".") break;
    EXPECT_LE(l.size() + 2, kMaxLineBytes);
    // Undoes the stuffing. This comes after the check for the lone dot, or the terminator would be
    // taken for text.
    if (l[0] == '.') l.erase(0, 1);
    EXPECT_NE(uint8_t(l[0]) & 0xC0, 0x80) << "a line starts inside a character";
    joined += l;
  }
  // The terminator is the last thing in the block.
  EXPECT_EQ(from, block.size());
  EXPECT_EQ(joined, line);
}

TEST(DictProtocol, QuotesWords) {
  EXPECT_EQ(quoteWord("house"), "\"house\"");
  // The control byte comes back as a space, while quotes and backslashes are kept behind a
  // backslash.
  EXPECT_EQ(quoteWord("a \"b\" \\c\x01"), "\"a \\\"b\\\" \\\\c \"");
}

}  // namespace
