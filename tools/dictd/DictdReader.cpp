/*
 * Loads a dictd database into memory as separate articles. readDatabase first reads the whole
 * article text through zlib, then walks the index line by line, decoding offset and length with
 * decodeNumber and cutting each article out of that text. The first bad line ends the read with an
 * error that names it. The caller's Database is added to and not cleared, so articles stored
 * before a failure stay in it.
 */
#include "tools/dictd/DictdReader.h"

#include <zlib.h>

#include <cstdio>
#include <fstream>

namespace trvtools::dictd {
namespace {

// The result is signed so that -1 can mark a non-digit; decodeNumber has to test for it before
// converting to unsigned.
int digitValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The whole text of the file; gzopen reads a plain file unchanged.
bool readText(const std::string &path, std::string &out, std::string &error) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) {
    error = path + ": cannot open";
    return false;
  }
  // zlib takes a new buffer size only before the first read.
  gzbuffer(f, 1 << 17);
  char buffer[1 << 16];
  int n;
  while ((n = gzread(f, buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
  // A stream that ends early reads as its end, with the error kept: asked
  // for every time, and its text copied while the stream (which owns it) is
  // still open.
  int code = Z_OK;
  const char *text = gzerror(f, &code);
  std::string why = code != Z_OK ? std::string(text ? text : "read error") : std::string();
  if (why.compare(0, path.size() + 2, path + ": ") == 0) why.erase(0, path.size() + 2);  // zlib names the file
  const int closed = gzclose(f);
  if (why.empty() && closed != Z_OK) {
    error = path + ": read error";
    return false;
  }
  if (!why.empty()) {
    error = path + (code == Z_ERRNO ? ": read error: " + why : ": corrupt or truncated gzip data (" + why + ")");
    return false;
  }
  return true;
}

}  // namespace

bool decodeNumber(std::string_view digits, uint64_t &value) {
  // Eight digits of six bits make 48 bits, so the shifts below cannot overflow. Leading "A" digits
  // count towards the eight.
  if (digits.empty() || digits.size() > 8) return false;
  value = 0;
  for (char c : digits) {
    const int d = digitValue(c);
    if (d < 0) return false;
    // "BA" gives 1, then 1 << 6 | 0 = 64.
    value = value << 6 | uint64_t(d);
  }
  return true;
}

bool readDatabase(const std::string &indexPath, const std::string &dictPath, Database &out, std::string &error,
                  size_t limit) {
  std::ifstream index(indexPath, std::ios::binary);
  if (!index) {
    error = indexPath + ": cannot open";
    return false;
  }
  std::string text;
  if (!readText(dictPath, text, error)) return false;
  std::string line;
  size_t number = 0;
  while (std::getline(index, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const size_t tab1 = line.find('\t');
    // Without a first tab npos is passed on, since npos + 1 would wrap to 0 and search from the
    // start.
    const size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
    uint64_t offset, length;
    const auto where = [&] { return indexPath + ":" + std::to_string(number) + ": "; };
    if (tab2 == std::string::npos) {
      error = where() + "expected headword, offset and length separated by tabs";
      return false;
    }
    // A fourth column (the original headword of some indexes) is ignored.
    const size_t tab3 = line.find('\t', tab2 + 1);
    const std::string_view lengthDigits =
        std::string_view(line).substr(tab2 + 1, tab3 == std::string::npos ? std::string::npos : tab3 - tab2 - 1);
    if (!decodeNumber(std::string_view(line).substr(tab1 + 1, tab2 - tab1 - 1), offset) ||
        !decodeNumber(lengthDigits, length)) {
      error = where() + "offset or length is not a dictd number";
      return false;
    }
    // The offset is tested first, so the subtraction cannot wrap. An offset equal to the text size
    // passes with length 0 and gives an empty article.
    if (offset > text.size() || length > text.size() - offset) {
      error = where() + "article lies past the end of " + dictPath;
      return false;
    }
    Article a{line.substr(0, tab1), text.substr(size_t(offset), size_t(length)), number};
    // rfind from position 0 is a prefix test. These entries do not count towards the limit.
    if (a.headword.rfind("00database", 0) == 0 || a.headword.rfind("00-database", 0) == 0) {
      out.meta.push_back(std::move(a));
      continue;
    }
    out.articles.push_back(std::move(a));
    if (limit != 0 && out.articles.size() >= limit) break;
  }
  return true;
}

}  // namespace trvtools::dictd
