// Faster finders: an index of one sorted list, built once from the list and
// kept in memory, answering lev, fuzzy, suffix, substring and wildcards that
// begin with a wildcard without reading the list. It holds each headword
// once per run of equal words (as the walk answers), its folded keys in a
// small alphabet of codes, and its text where the codes do not spell it.
//
// - lev and fuzzy: the list read as a trie. The words stand in list order,
//   each with the number of keys it shares with the word before it; an edit
//   distance row per key of the current word is kept, so a word computes only
//   the rows past what it shares, and once a prefix is beyond the distance
//   every following word that shares it is passed over at once (a pointer to
//   the next word that shares less).
// - suffix, substring, wildcards: the keys of all words are one array, each
//   word ended by a 0 code, searched for the query's keys (for a wildcard,
//   its longest literal piece, each candidate then matched as the walk does);
//   suffixes, and wildcards that end with their longest piece, from the runs
//   ordered by their keys read backwards (a binary search).
// - prefix (completions): a binary search of the runs, when the list stands
//   in the order of its keys; only from an index already built, unless the
//   host is long-lived.
//
// Built on demand: the CLI answers its first whole-list query of a list by
// the walk and builds the index at its second (a batch), so a one-shot query
// costs what it did; long-lived hosts (a server, a web page) build it at the
// first. Built once under a once-flag and only read afterwards, so sessions on
// many threads share it.
#ifndef TARVIK_TOOLS_QUERY_INDEX_H
#define TARVIK_TOOLS_QUERY_INDEX_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tools/query/Finder.h"

namespace tarvik::query {

class ListIndex {
 public:
  // Reads every word of source, in order. Returns 0 or an engine code (out
  // then empty); kBuildRefused (out empty) when the list's keys do not fit the
  // index's alphabet.
  static int build(WordSource &source, std::unique_ptr<ListIndex> &out);
  static constexpr int kBuildRefused = -1;

  // Answers pattern as walkFinder() would on the list; false when this index
  // cannot (the caller walks). Reads nothing of the dictionary.
  bool find(const Pattern &pattern, size_t limit, std::vector<Found> &out, bool &more) const;

  size_t runs() const { return runs_.size() - 1; }
  size_t bytes() const;  // memory held

 private:
  ListIndex() = default;
  template <typename C>
  bool findAs(const std::vector<C> &arena, const Pattern &pattern, size_t limit, std::vector<Found> &out,
              bool &more) const;
  template <typename C>
  void near(const std::vector<C> &arena, const std::vector<C> &query, int32_t most,
            std::vector<std::pair<int32_t, uint32_t>> &hits) const;
  // Sorts bySuffix_; the runs whose codes end with tail, ascending; how the
  // end of run compares with tail (0: it ends with it).
  template <typename C>
  void sortBySuffix(const std::vector<C> &arena);
  template <typename C>
  void endingWith(const std::vector<C> &arena, const std::vector<C> &tail, std::vector<uint32_t> &runs) const;
  template <typename C>
  int endCompare(const std::vector<C> &arena, uint32_t run, const std::vector<C> &tail) const;
  template <typename C>
  bool codesOf(const std::vector<uint32_t> &keys, std::vector<C> &out) const;

  // Keeps only the texts the codes do not spell (at(i): code i of the arena).
  template <typename At>
  void spellTexts(const At &at);
  int32_t position(uint32_t run) const;
  void text(uint32_t run, std::u16string &out) const;

  std::vector<uint32_t> alphabet_;      // the distinct keys, ascending: key alphabet_[c - 1] is code c
  std::vector<uint8_t> narrow_;         // the codes, when fewer than 255 keys
  std::vector<uint16_t> wide_;          // or else
  // Per run, read together as the trie walk reads them; runs() + 1 entries.
  struct Run {
    uint32_t keys;  // where its codes start
    uint32_t link;  // the first run after it that shares fewer keys << 5 | the keys it shares with the run before (at most 31)
    uint32_t shared() const { return link & 31; }
    uint32_t next() const { return link >> 5; }
  };
  static constexpr uint32_t kMostRuns = 1u << 27;
  std::vector<Run> runs_;
  std::vector<uint32_t> bySuffix_;      // the runs ordered by their codes read backwards
  std::vector<int32_t> repeats_;        // positions of words equal to the word before them, ascending
  // A run's text is spelt by its codes when it has one unit a key, each the
  // unit its key most often stands for ("house"); the others ("House",
  // "co-op") are kept in blocks of kBlock, each after the first front coded.
  std::vector<char16_t> spelling_;       // by code
  std::vector<uint64_t> spelt_;          // a bit per run: spelt by its codes
  std::vector<uint32_t> unspeltBefore_;  // per 64 runs: the texts kept before them
  std::vector<uint8_t> texts_;
  std::vector<uint32_t> textBlocks_;     // where each block starts
  bool inKeyOrder_ = false;             // each run's codes not before the previous run's
  uint32_t shortRuns_ = 0;              // runs of fewer keys than an edit distance takes
  static constexpr uint32_t kBlock = 16;
};

// The finder the catalogue offers: the index of the list when it has one
// (or, by the policy, builds it now), else the walk. One per catalogue.
class IndexFinder final : public Finder {
 public:
  // longLived: build an index at the first query that needs it (servers);
  // otherwise at the second for the same list.
  void setLongLived(bool on) { longLived_ = on; }
  static bool covers(Strategy s);
  int find(WordSource &source, const Pattern &pattern, size_t limit, std::vector<Found> &out,
           bool &more) const override;
  // The index of a list, building it when build and the policy say so; null
  // when the walk answers (not yet, or the list cannot be indexed).
  const ListIndex *index(WordSource &source, bool build = true) const;
  // The memory the indexes built so far hold.
  size_t bytes() const;
  // Whether a list's index is built (for tests).
  bool holds(int dictionary, bool otherForms) const;

 private:
  struct Slot {
    std::once_flag once;
    std::unique_ptr<ListIndex> index;
    std::atomic<bool> built{false};
    std::atomic<int> asked{0};
  };
  bool longLived_ = false;
  mutable std::mutex mutex_;  // guards slots_ (not what the slots hold)
  mutable std::map<std::pair<int, bool>, std::unique_ptr<Slot>> slots_;
};

}  // namespace tarvik::query

#endif
