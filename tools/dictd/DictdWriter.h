// Writes a dictd database as dictfmt does, for the tests and the fuzz seeds
// that need one: the reader's counterpart (DictdReader.h).
#ifndef TARVIK_TOOLS_DICTD_WRITER_H
#define TARVIK_TOOLS_DICTD_WRITER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace trvtools::dictd {

// dictd's base-64 number text of v, most significant digit first (what
// decodeNumber reads).
std::string encodeNumber(uint64_t v);

struct DatabaseText {
  std::string index, dict;  // the ".index" and the ".dict" text
};

// entries are (key, article text): each text is stored once however many
// keys stand for it, and the index is sorted by key (bytewise, equal keys
// in their order).
DatabaseText writeDatabase(const std::vector<std::pair<std::string, std::string>> &entries);

}  // namespace trvtools::dictd

#endif
