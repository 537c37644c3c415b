// The tool's view of one compiled dictionary: the DICT argument, an open
// decoder context that closes on every path out, the text conversions between
// the command line (UTF-8) and the decoder's UTF-16, and translations
// gathered piece by piece with their styles.
#ifndef TARVIK_TOOLS_TARVIK_DICTIONARY_H
#define TARVIK_TOOLS_TARVIK_DICTIONARY_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tarvik/decoder.h"
#include "tools/common/Article.h"
#include "tools/tarvik/SoundBase.h"

namespace tarvik {

// "the dictionary's quick-access index is damaged (code 0x434)" and the like.
std::string describeDictCode(int code);
// Whether an engine code says the dictionary file is damaged or not a
// dictionary of its name (rather than, say, a word not found).
bool isDictDamageCode(int code);
// Throws "<what>: <describeDictCode(code)>": a StatusFailure (kStatusDamaged)
// for a damage code, else a Failure.
[[noreturn]] void throwDictCode(const std::string &what, int code);

// UTF-8 to UTF-16 units of the Basic Multilingual Plane; throws Failure
// naming `what` for text that is not UTF-8 or leaves the plane.
std::u16string toUnits(std::string_view utf8, std::string_view what);
// A four-byte code as its letters, first letter in the lowest byte; bytes
// that are not printable ASCII shown as "?".
std::string codeLetters(uint32_t code);

// The word numbers an item of ctx's secondary index equal to text leads to
// (none without such an item or without the index); a decoder code on failure.
int secondaryWordNumbers(ExtractorContext *ctx, const std::u16string &text, std::vector<int32_t> &words);

// An open dictionary.
class Dictionary {
 public:
  // Opens DICT (FOLDER/ID.prc) and, when it names one, its pair dictionary;
  // throws Failure with a reason naming the file.
  explicit Dictionary(std::string_view arg);
  ~Dictionary();
  Dictionary(const Dictionary &) = delete;
  Dictionary &operator=(const Dictionary &) = delete;

  ExtractorContext *ctx() { return ctx_.get(); }
  const BasePath &path() const { return path_; }
  int32_t wordCount() const { return int32_t(ctx_->wordCount); }
  // Empty when the pair dictionary opened, or the dictionary has none.
  const std::string &pairProblem() const { return pairProblem_; }
  // The full name, else the short name, else the identifier.
  std::string displayName();

  // Word number i as UTF-8 (its translation passed over); throws Failure.
  std::string wordAt(int32_t i);
  // The number of the first word not before text in the dictionary's
  // collation; wordCount() when every word is before it.
  int32_t lowerBound(const std::u16string &text);
  // StrWCMP of the two texts over the dictionary's compare table: -1, 0, 1.
  int compare(const std::u16string &a, const std::u16string &b);
  // The word numbers an item of the secondary index equal to text leads to;
  // empty without such an item or without the index.
  std::vector<int32_t> secondaryWords(const std::u16string &text);
  // The translation of word i; throws Failure.
  Article translation(int32_t i);
  // Information text n: its name and body.
  std::string infoName(int32_t n);
  Article infoText(int32_t n);
  // A header string of a kind (TRV_DICT_STRING_...), printable; empty when
  // the dictionary has none.
  std::string headerString(uint32_t kind);

  // Throws Failure for a failed decoder call.
  void check(int code, std::string_view doing);

 private:
  static int collect(ExtractorContext *ctx, const void *text, int32_t code);

  BasePath path_;
  std::unique_ptr<ExtractorContext> ctx_;
  std::string pairProblem_;
  std::vector<Article> gathered_;  // translations delivered by the current call
};

}  // namespace tarvik

#endif
