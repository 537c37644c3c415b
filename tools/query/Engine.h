// The layer's hold on the engine: one open dictionary (its decoder context,
// its pair, the translations its callback gathers) and its two lists as word
// sources; the descriptions of the engine's codes. Used by one session, so
// by one thread at a time.
#ifndef TARVIK_TOOLS_QUERY_ENGINE_H
#define TARVIK_TOOLS_QUERY_ENGINE_H

#include <cstdint>
#include <string>
#include <vector>

#include "tarvik/decoder.h"
#include "tools/query/Finder.h"
#include "tools/query/Fold.h"
#include "tools/query/Query.h"

namespace tarvik::query {

// "the dictionary's quick-access index is damaged (code 0x434)" and the like.
std::string describeCode(int code);
// Whether a code says the file is damaged or not a dictionary of its name.
bool isDamage(int code);
// The status of a failed engine call: "<what>: <description>".
Status engineStatus(const std::string &what, int code);

class OpenDictionary {
 public:
  OpenDictionary() = default;
  ~OpenDictionary();
  OpenDictionary(const OpenDictionary &) = delete;
  OpenDictionary &operator=(const OpenDictionary &) = delete;

  // Opens the file and, when it names one, its pair dictionary (a pair that
  // does not open leaves pairProblem() set). masses: the collation's mass of
  // every unit (massesOf()), or null. Returns 0 or the engine's code.
  int open(const DictionaryInfo &info, const uint16_t *masses = nullptr);
  ExtractorContext *ctx() { return &ctx_; }
  const DictionaryInfo &info() const { return *info_; }
  const Folder &folder() const { return folder_; }
  const std::string &pairProblem() const { return pairProblem_; }
  int32_t wordCount() const { return int32_t(ctx_.wordCount); }

  // The main list: the first word not before text (wordCount() when none),
  // word i, and word i with its article.
  int lowerBound(const std::u16string &text, int32_t &at);
  int word(int32_t i, std::u16string &out);
  int article(int32_t i, std::u16string &headword, std::vector<Piece> &pieces);

  // The secondary index (other written forms, readings).
  bool hasOtherForms() const { return ctx_.hasSecondaryIndex != 0 && ctx_.secondaryCount > 0; }
  int32_t otherFormCount() const { return hasOtherForms() ? int32_t(ctx_.secondaryCount) : 0; }
  int otherFormLowerBound(const std::u16string &text, int32_t &at);
  int otherForm(int32_t i, std::u16string &out);
  // The word numbers item i leads to (each checked against the word count).
  int otherFormTargets(int32_t i, std::vector<int32_t> &words);

  // Information text n; a header string (TRV_DICT_STRING_...), "" when none.
  int infoText(int32_t n, InfoText &out);
  std::string headerString(uint32_t kind);

 private:
  static int collect(ExtractorContext *ctx, const void *text, int32_t code);

  ExtractorContext ctx_{};
  const DictionaryInfo *info_ = nullptr;
  Folder folder_;
  std::string pairProblem_;
  // What the callback received during the current call: per translation
  // begun, its word and pieces.
  struct Gathered {
    std::u16string word;
    std::vector<Piece> pieces;
  };
  std::vector<Gathered> gathered_;
};

// A dictionary's headwords, or its other forms, as a finder reads them.
class DictionarySource final : public WordSource {
 public:
  DictionarySource(OpenDictionary &d, int dictionary, bool otherForms)
      : d_(d), dictionary_(dictionary), otherForms_(otherForms) {}
  int dictionary() const override { return dictionary_; }
  bool otherForms() const override { return otherForms_; }
  int32_t size() const override { return otherForms_ ? d_.otherFormCount() : d_.wordCount(); }
  const Folder &folder() const override { return d_.folder(); }
  int seek(const std::u16string &text, int32_t &position) override {
    return otherForms_ ? d_.otherFormLowerBound(text, position) : d_.lowerBound(text, position);
  }
  int word(int32_t position, std::u16string &out) override {
    return otherForms_ ? d_.otherForm(position, out) : d_.word(position, out);
  }

 private:
  OpenDictionary &d_;
  int dictionary_;
  bool otherForms_;
};

}  // namespace tarvik::query

#endif
