// An independent decoder of compiled sound bases for the compiler's tests:
// it reads a base through the engine's resource container and walks the word
// list the way the sound reader does, with every read bounds-checked, so a
// compiler fault shows up as a failed decode rather than a crash.
#ifndef TARVIK_TESTS_SOUNDBASE_BASEDECODER_H
#define TARVIK_TESTS_SOUNDBASE_BASEDECODER_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sound/SoundFormat.h"
#include "tools/resdb/ResourceDbWriter.h"

namespace trvtest {

class BaseDecoder {
 public:
  // Loads every resource the decoder needs from folder + identifier + ".prc".
  BaseDecoder(const std::string &folder, uint32_t identifier);

  bool ok() const { return error_.empty(); }
  const std::string &error() const { return error_; }

  // Header fields.
  uint32_t le(size_t offset, int bytes) const;
  std::string text(size_t offset) const;  // a zero-terminated header text field
  uint32_t version() const { return le(trv::sound::format::head::kVersion, 4); }
  int wordCount() const {
    namespace head = trv::sound::format::head;
    return int(trv::sound::format::isPaged(version()) ? le(head::kWordCount32, 4) : le(head::kWordCount16, 2));
  }
  const trvtools::Bytes &header() const { return header_; }
  const trvtools::Bytes &tree() const { return tree_; }
  size_t pageCount() const { return pages_.size(); }

  struct Block {
    std::string key;
    uint32_t count, page, bit;
  };
  const std::vector<Block> &blocks() const { return blocks_; }

  // Every word in stream order, decoded from the first block straight
  // through; fails on a malformed stream.
  std::optional<std::vector<std::string>> allWords();
  // The reader's lookup: the block search by key, then the scan. -1 when
  // the text is not a word; nullopt on a decode failure.
  std::optional<int> find(const std::string &text);
  // The word at number n, decoded from the start of its block.
  std::optional<std::string> word(int n);
  // The recording of word n, located as the reader locates it.
  std::optional<trvtools::Bytes> recording(int n);

 private:
  bool seek(size_t block);
  bool next();             // decodes the word after the current one
  bool symbol(uint8_t &s);  // one prefix-code symbol at the stream position

  std::string error_;
  trvtools::Bytes header_, tree_;
  std::vector<trvtools::Bytes> pages_;
  std::vector<Block> blocks_;
  std::map<int, trvtools::Bytes> waves_;
  // Stream position and current word, as the reader keeps them.
  uint32_t page_ = 0, bit_ = 0;
  std::string word_;
  int number_ = -1;
};

}  // namespace trvtest

#endif
