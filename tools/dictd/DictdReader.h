// Reads a dictd database: the ".index" file (headword TAB offset TAB length,
// the numbers in dictd's base-64 digits) and the ".dict" text, plain or
// gzip-compressed (".dict.dz" is gzip with a random-access table the reader
// does not need). The articles come back in index order, as UTF-8 bytes.
#ifndef TARVIK_TOOLS_DICTD_READER_H
#define TARVIK_TOOLS_DICTD_READER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trvtools::dictd {

struct Article {
  std::string headword;
  std::string text;  // the article as stored: its first line usually repeats the headword
  size_t line = 0;   // line of the entry in the index, from 1
};

struct Database {
  std::vector<Article> articles;  // entries named "00database…" are left out
  std::vector<Article> meta;      // those entries ("00databaseinfo", "00databaseshort" …)
};

// The value of dictd's base-64 number text (A-Z a-z 0-9 + /, most significant
// digit first); false for an empty text, another character or a value past 2^48.
bool decodeNumber(std::string_view digits, uint64_t &value);

// Reads indexPath and dictPath (plain or gzip, told by its first bytes). At
// most limit articles are kept (0: all). On failure returns false and sets
// error to "file:line: reason" or "file: reason".
bool readDatabase(const std::string &indexPath, const std::string &dictPath, Database &out, std::string &error,
                  size_t limit = 0);

}  // namespace trvtools::dictd

#endif
