// Building the pieces of one article, shared by the importers.
#ifndef TARVIK_TOOLS_DICTIMPORT_INTERNAL_H
#define TARVIK_TOOLS_DICTIMPORT_INTERNAL_H

#include <map>
#include <string_view>
#include <vector>

#include "tools/dictimport/DictImport.h"

namespace trvtools::dictimport {

// The files of a StarDict dictionary: the .ifo, the .idx (or .idx.gz), the
// .dict.dz (or .dict), and the .syn when there is one (else empty).
struct StarDictFiles {
  std::string ifo, idx, dict, syn;
};
StarDictFiles starDictFiles(const std::string &ifoPath);

class ArticleBuilder {
 public:
  explicit ArticleBuilder(std::vector<dictc::DictPiece> &pieces) : pieces_(pieces) {}

  void text(unsigned style, std::string_view t) { detail::appendText(pieces_, style, t); }

  // A cross reference to `target`; it becomes a link, a pair link or text of
  // style fallback once the targets are known (resolveLinks).
  void reference(std::string_view target, unsigned fallback) {
    fallback_[pieces_.size()] = fallback;
    pieces_.push_back({kLink, std::string(target)});
  }

  // Text with "{target}" references, "<part of speech>" and "[label]"
  // groups inside; the rest is of style base. The braces are markup and go;
  // a reference "{word・reading・sense}" names its word before the first "・".
  void inlineText(std::string_view t, unsigned base, unsigned fallback) {
    while (!t.empty()) {
      const size_t at = t.find_first_of("{<[");
      if (at == std::string_view::npos) return text(base, t);
      text(base, t.substr(0, at));
      t.remove_prefix(at);
      const char close = t[0] == '{' ? '}' : t[0] == '<' ? '>' : ']';
      const size_t end = t.find(close, 1);
      if (end == std::string_view::npos) return text(base, t);
      if (t[0] == '{') {
        const std::string_view inner = t.substr(1, end - 1);
        const size_t dot = inner.find("・");
        const std::string_view target = inner.substr(0, dot);
        if (!detail::checkWord(target).empty() || target.find_first_of("{}") != std::string_view::npos) {
          text(fallback, t.substr(0, end + 1));
        } else {
          reference(target, fallback);
          if (dot != std::string_view::npos) text(fallback, inner.substr(dot));
        }
      } else {
        text(t[0] == '<' ? kPartOfSpeech : kLabel, t.substr(0, end + 1));
      }
      t.remove_prefix(end + 1);
    }
  }

  // Puts pieces before all that is built; the references move with theirs.
  void prepend(const std::vector<dictc::DictPiece> &head) {
    pieces_.insert(pieces_.begin(), head.begin(), head.end());
    std::map<size_t, unsigned> moved;
    for (const auto &[piece, style] : fallback_) moved.emplace(piece + head.size(), style);
    fallback_ = std::move(moved);
  }

  std::vector<size_t> references() const {
    std::vector<size_t> out;
    for (const auto &[piece, style] : fallback_) out.push_back(piece);
    return out;
  }
  unsigned fallbackOf(size_t piece) const { return fallback_.at(piece); }

 private:
  std::vector<dictc::DictPiece> &pieces_;
  std::map<size_t, unsigned> fallback_;
};

}  // namespace trvtools::dictimport

#endif
