// Shared by the importer tests: pieces as short text, gzip writers, and a
// compiled dictionary read back through the decoder.
#ifndef TARVIK_TESTS_DICTIMPORT_SUPPORT_H
#define TARVIK_TESTS_DICTIMPORT_SUPPORT_H

#include <string>
#include <utility>
#include <vector>

#include "tests/testsupport/TestSupport.h"
#include "tools/dictimport/DictImport.h"

namespace importtest {

// "H[Haus] _[ ] P[/haus/]": one letter per style, the text in brackets.
std::string show(const std::vector<trvtools::dictc::DictPiece> &pieces);
// The pieces' texts one after another.
std::string joined(const std::vector<trvtools::dictc::DictPiece> &pieces);

// gzip of data; with dictzip, the header carries the random-access table.
std::string gzip(const std::string &data, bool dictzip);

trvtools::Bytes bytes(const std::string &s);

// One delivered translation: its word and its pieces (style, UTF-16 text).
struct Delivered {
  std::u16string word;
  std::vector<std::pair<int, std::u16string>> pieces;
  bool operator<(const Delivered &o) const { return word != o.word ? word < o.word : pieces < o.pieces; }
  bool operator==(const Delivered &o) const { return word == o.word && pieces == o.pieces; }
};
// Every translation of dictionary id in folder, in word-list order (the
// pair opened too, so pair links decode).
std::vector<Delivered> decodeAll(const std::string &folder, const std::string &id, std::string &error);
// What the source's entries must deliver (styles all coded or links).
std::vector<Delivered> expectedOf(const trvtools::dictc::DictSource &s);

}  // namespace importtest

#endif
