// Translations as the decoder's callback delivers them (UTF-16 pieces, each
// with its style), gathered into articles: one piece of code for the
// command-line tool and the DICT server, which both call the engine only
// through its exported functions.
#ifndef TARVIK_TOOLS_COMMON_ARTICLE_H
#define TARVIK_TOOLS_COMMON_ARTICLE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarvik/decoder.h"
#include "tarvik/locale.h"

namespace tarvik {

// Zero-terminated UTF-16 units as UTF-8 (no surrogate handling, as the
// engine), through the engine's own conversion; "" for null.
inline std::string toUtf8(const uint16_t *units) {
  if (units == nullptr) return "";
  const uint16_t size = StrUTF16_2UTF8(nullptr, units);  // with the terminator
  if (size <= 1) return "";
  std::string out(size, '\0');
  StrUTF16_2UTF8(reinterpret_cast<uint8_t *>(out.data()), units);
  out.resize(size - 1);
  return out;
}

inline std::string toUtf8(std::u16string_view units) {
  const std::u16string terminated(units);
  return toUtf8(reinterpret_cast<const uint16_t *>(terminated.c_str()));
}

// One piece of a translation as the decoder delivered it.
struct ArticlePiece {
  int32_t style;
  std::string text;  // UTF-8
};

struct Article {
  std::string word;  // the word the decoder started the translation with
  std::vector<ArticlePiece> pieces;
  // The pieces' texts joined: the article as plain text.
  std::string plain() const {
    std::string text;
    for (const ArticlePiece &p : pieces) text += p.text;
    return text;
  }
};

// Adds what a translation callback received (UTF-16 text, its code) to the
// articles: a start opens an article, a piece goes into the last one.
inline void gatherPiece(std::vector<Article> &into, const void *text, int32_t code) {
  const auto *units = static_cast<const uint16_t *>(text);
  if (code == TRV_TRANSLATION_START) {
    into.push_back({toUtf8(units), {}});
  } else if (code >= 0) {
    if (into.empty()) into.push_back({});
    into.back().pieces.push_back({code, toUtf8(units)});
  }
}

}  // namespace tarvik

#endif  // TARVIK_TOOLS_COMMON_ARTICLE_H
