// Several dictionaries at once: which ones a command works on (-d repeated,
// -d FOLDER, or the DICT operand), and the merger over them: one word list,
// each headword once with every dictionary's translation under it.
#ifndef TARVIK_TOOLS_TARVIK_DICTSET_H
#define TARVIK_TOOLS_TARVIK_DICTSET_H

#include <cstdint>
#include <string>
#include <vector>

#include "tarvik/merge.h"
#include "tools/tarvik/Cli.h"
#include "tools/tarvik/Dictionary.h"

namespace tarvik {

// Dictionaries given together that are not of one language pair: exit status 3.
constexpr int kStatusPairMismatch = 3;

// The dictionaries of a command and where its queries start among the
// operands: with -d, every operand is a query; without, the first operand is
// DICT. A folder given to -d stands for every dictionary in it (files that
// are not dictionaries are passed over). Throws UsageError without any.
struct DictChoice {
  std::vector<std::string> files;
  size_t firstQuery = 0;
};
DictChoice chooseDictionaries(const Args &args);

// One translation of a merged headword.
struct MergedTranslation {
  uint32_t dictionary;  // index into names()
  Article article;
};

// An open merge of two or more dictionaries of one language pair, in Unicode
// mode. Throws StatusFailure (kStatusPairMismatch) when the pairs differ and
// Failure when a dictionary cannot be opened.
class MergedDictionaries {
 public:
  explicit MergedDictionaries(const std::vector<std::string> &files);
  ~MergedDictionaries();
  MergedDictionaries(const MergedDictionaries &) = delete;
  MergedDictionaries &operator=(const MergedDictionaries &) = delete;

  MergeContext *ctx() { return &ctx_; }
  const std::vector<std::string> &names() const { return names_; }
  const std::vector<std::string> &files() const { return files_; }
  int32_t wordCount() { return MergeGetNumberOfWords(&ctx_); }

  // Positions at the first headword not before text; false when none is left.
  bool seek(const std::u16string &text, std::string &word);
  // Positions at the headword holding merged index i; false past the end.
  bool seekIndex(int32_t i, std::string &word);
  // Steps to the next headword; false at the end.
  bool next(std::string &word);
  int32_t currentIndex() { return MergeGetCurrentIndex(&ctx_); }
  // The dictionaries (indexes into names()) holding the current headword.
  std::vector<uint32_t> holders();
  // Every translation of the current headword.
  std::vector<MergedTranslation> translations();
  // Translations reached through the members' secondary indexes (other
  // written forms equal to text), skipping words already shown. Moves the
  // members: seek again afterwards.
  std::vector<MergedTranslation> secondaryTranslations(const std::u16string &text,
                                                       const std::vector<std::string> &shown);
  // StrWCMP of the two texts over the merge's sort table: -1, 0, 1.
  int compare(const std::u16string &a, const std::u16string &b);

  void check(int code, const std::string &doing);

 private:
  static int collect(ExtractorContext *ctx, const void *text, int32_t code);

  MergeContext ctx_{};
  std::string folder_;      // the folder the merge opens its members from
  std::string linkFolder_;  // a folder of links made for members of several folders
  std::vector<std::string> files_, names_;
  std::vector<Article> gathered_;
};

}  // namespace tarvik

#endif
