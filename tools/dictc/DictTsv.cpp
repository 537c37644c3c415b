// The plain source: headword TAB translation, further TAB-separated columns
// being further pieces (column k, counted from 0, has style 2 + k). Empty
// lines and lines starting with # are skipped; a line without a TAB is a fault.
// A byte-order mark before the first line (editors write one) is passed over.
#include "tools/dictc/DictInternal.h"

namespace trvtools::dictc {

bool parseTsv(std::string_view text, const std::string &name, DictSource &out, std::string *error) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<DictEntry> entries;
  size_t lineNo = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    const std::string where = name + ":" + std::to_string(lineNo);
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos || tab == 0) {
      if (error) *error = where + ": " + (tab == 0 ? "no headword before the TAB" : "no TAB after the headword");
      return false;
    }
    DictEntry e;
    e.word = std::string(line.substr(0, tab));
    e.where = where;
    unsigned style = 3;
    for (size_t from = tab + 1;; ++style) {
      const size_t next = std::min(line.find('\t', from), line.size());
      if (next > from) e.pieces.push_back({style, std::string(line.substr(from, next - from))});
      if (next == line.size()) break;
      from = next + 1;
    }
    entries.push_back(std::move(e));
  }
  out.entries.insert(out.entries.end(), std::make_move_iterator(entries.begin()),
                     std::make_move_iterator(entries.end()));
  return true;
}

}  // namespace trvtools::dictc
