// The plain source: headword TAB translation, further TAB-separated columns
// being further pieces (column k, counted from 0, has style 2 + k). Empty
// lines and lines starting with # are skipped; a line without a TAB is a fault.
// A byte-order mark before the first line (editors write one) is passed over.
#include <algorithm>

#include "tools/dictc/DictInternal.h"

namespace trvtools::dictc {

bool parseTsv(std::string_view text, const std::string &name, DictSource &out, std::string *error) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // Entries go straight into the source, room made once for every line: a
  // vector of ten million entries grown by doubling would hold both its old
  // and its new block at the last step, and a third of the new one unused.
  const size_t before = out.entries.size();
  out.entries.reserve(before + size_t(std::count(text.begin(), text.end(), '\n')) + 1);
  size_t lineNo = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos || tab == 0) {
      if (error)
        *error = name + ":" + std::to_string(lineNo) + ": " +
                 (tab == 0 ? "no headword before the TAB" : "no TAB after the headword");
      out.entries.resize(before);
      return false;
    }
    DictEntry &e = out.entries.emplace_back();
    e.word = std::string(line.substr(0, tab));
    e.where = name + ":" + std::to_string(lineNo);
    e.pieces.reserve(size_t(std::count(line.begin() + ptrdiff_t(tab), line.end(), '\t')));
    unsigned style = 3;
    for (size_t from = tab + 1;; ++style) {
      const size_t next = std::min(line.find('\t', from), line.size());
      if (next > from) e.pieces.push_back({style, std::string(line.substr(from, next - from))});
      if (next == line.size()) break;
      from = next + 1;
    }
  }
  return true;
}

}  // namespace trvtools::dictc
