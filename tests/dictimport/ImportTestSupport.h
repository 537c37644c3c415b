// Shared by the importer tests: pieces as short text, gzip writers, and a
// compiled dictionary read back through the decoder.
#ifndef TARVIK_TESTS_DICTIMPORT_SUPPORT_H
#define TARVIK_TESTS_DICTIMPORT_SUPPORT_H

#include <cstdint>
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

// Big-endian bytes of v, n of them.
std::string be(uint64_t v, int n);

// A StarDict dictionary written from the format's description.
struct StarDictWord {
  std::string word, data;  // data: the article's fields as stored
};
struct StarDictWriter {
  std::string types;       // sametypesequence; empty: every field carries its type
  bool offsets64 = false;  // idxoffsetbits=64
  int dict = 0;            // 0 plain .dict, 1 gzip .dict.dz, 2 dictzip .dict.dz
  std::vector<std::pair<std::string, uint32_t>> syn;
  std::string extraIdx;  // appended raw to the .idx
  // Writes name.ifo, .idx, .dict (or .dict.dz) and .syn; returns the .ifo's path.
  std::string write(const trvtest::TempDir &dir, const std::string &name,
                    const std::vector<StarDictWord> &words) const;
};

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
