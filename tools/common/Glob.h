// Whole-word wildcard matching for the tools: "?" one character, "*" any run
// (also an empty one); other characters match when same(pattern unit, word
// unit) holds, so a caller can match by collation. Linear in the word for
// each star it returns to: only the latest star is ever resumed.
#ifndef TARVIK_TOOLS_COMMON_GLOB_H
#define TARVIK_TOOLS_COMMON_GLOB_H

#include <string>
#include <string_view>

namespace trvtools {

template <typename Same>
bool globMatch(std::u16string_view pattern, std::u16string_view word, Same same) {
  size_t p = 0, w = 0, starP = std::u16string::npos, starW = 0;
  while (w < word.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++, starW = w;
    } else if (p < pattern.size() && (pattern[p] == u'?' || same(pattern[p], word[w]))) {
      ++p, ++w;
    } else if (starP != std::u16string::npos) {
      p = starP + 1, w = ++starW;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

}  // namespace trvtools

#endif
