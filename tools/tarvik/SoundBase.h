// The tool's view of one sound base: the BASE argument split the way the
// container composes file names, an open context that closes on every path
// out, and the text conversions between the command line and the base.
#ifndef TARVIK_TOOLS_TARVIK_SOUNDBASE_H
#define TARVIK_TOOLS_TARVIK_SOUNDBASE_H

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tarvik/sound.h"
#include "tools/pinyin/ChineseSound.h"
#include "tools/query/Query.h"

namespace tarvik {

// FOLDER/ID.prc, where ID is the database identifier of one to four bytes.
struct BasePath {
  std::string folder;  // ends in "/" ("./" for a bare file name)
  std::string id;
  uint32_t identifier = 0;
  std::string file() const { return folder + id + ".prc"; }
};

// Splits a BASE argument; throws UsageError for a name the container cannot
// open (no ".prc", an identifier of no or more than four bytes, a folder
// path too long).
BasePath parseBasePath(std::string_view arg);

// "the decoding tree is damaged (code 0x50D)" and the like.
std::string describeCode(int code);

// Whether an engine code says the base's data is damaged (rather than, say,
// out of memory).
bool isDamageCode(int code);

// Throws "<what>: <describeCode(code)>": a StatusFailure (kStatusDamaged) for
// a damage code, else a Failure.
[[noreturn]] void throwCode(const std::string &what, int code);

// Checks a resource database file (a sound base or a dictionary, as noun
// names it in messages) against its own directory, which the container
// cannot: the directory must lie in the file and every resource start inside
// it, in order, and be shorter than 65536 bytes. Throws StatusFailure
// (kStatusDamaged) naming the first fault, Failure when the file cannot be read.
void checkDirectory(const std::string &file, std::string_view noun = "base");

// An open sound base.
class SoundBase {
 public:
  // Opens BASE after checkDirectory; throws Failure with a reason naming the
  // file (a StatusFailure, kStatusDamaged, when the base is damaged).
  explicit SoundBase(std::string_view arg, SoundCallback callback = nullptr);
  ~SoundBase();
  SoundBase(const SoundBase &) = delete;
  SoundBase &operator=(const SoundBase &) = delete;

  GlobalContext *ctx() { return ctx_.get(); }
  const BasePath &path() const { return path_; }
  // The base file's device and inode, to tell it from an output file.
  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }
  int32_t wordCount() const { return ctx_->wordCount; }
  uint32_t language() const;
  bool chinese() const { return ctx_->isChinese != 0; }

  // Little-endian header fields.
  uint32_t header32(size_t offset) const;
  uint16_t header16(size_t offset) const;
  uint8_t header8(size_t offset) const { return ctx_->header[offset]; }

  // A word as the base stores it (8-bit, zero-terminated within `size`
  // bytes) as printable UTF-8.
  std::string wordText(const uint8_t *word, size_t size) const;
  // A command-line word (UTF-8) as UTF-16 units, cut to the 63 units the
  // Java binding looks up; throws Failure for text that is not UTF-8. In a
  // Chinese base, pinyin with tone numbers or tone marks becomes the
  // syllables the base stores ("ni3 hao3": "niˇhaoˇ"), and so does a word
  // the readings dictionary knows (in characters, or pinyin without tones);
  // a word in characters without one throws Failure.
  std::u16string lookupUnits(std::string_view utf8) const;
  // The Chinese dictionary whose readings lookupUnits uses (not owned; may
  // be null).
  void setReadings(const trvtools::pinyin::ReadingDictionary *dict) { readings_ = dict; }

  // The number of the word `utf8` names, -1 when it is not in the base, or
  // wordCount() for a sequence of syllables of a Chinese base. Throws Failure
  // when the lookup fails.
  int32_t find(std::string_view utf8);
  // The word number n as printable UTF-8; throws Failure.
  std::string wordAt(int32_t n);

 private:
  BasePath path_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::unique_ptr<GlobalContext> ctx_;
  const trvtools::pinyin::ReadingDictionary *readings_ = nullptr;
};

// The Chinese dictionary of --dict DICT, opened through the query layer, for
// a base's readings (SoundBase::setReadings). Throws as the dictionary
// commands do when it cannot be opened.
class ReadingsDictionary {
 public:
  explicit ReadingsDictionary(const std::string &file);
  const trvtools::pinyin::ReadingDictionary *get() const { return &dict_; }

 private:
  query::Catalogue catalogue_;
  std::unique_ptr<query::Session> session_;
  trvtools::pinyin::ReadingDictionary dict_;
};

// UTF-16 units (no surrogate pairs) as UTF-8, control characters shown as "?".
std::string printableUtf8(const uint16_t *units);
// Bytes shown as UTF-8: as they stand when they are UTF-8, otherwise widened
// byte for byte; control characters shown as "?". Stops at a zero byte.
std::string printableBytes(const uint8_t *bytes, size_t size);

}  // namespace tarvik

#endif
