// The reference finder: every strategy as a walk of a sorted list, from the
// first word its pattern's literal beginning allows to the last (or over the
// whole list). Faster finders are checked against it.
#include <algorithm>

#include "tools/query/Finder.h"

namespace tarvik::query {

namespace {

class WalkFinder final : public Finder {
 public:
  int find(WordSource &source, const Pattern &pattern, size_t limit, std::vector<Found> &out,
           bool &more) const override {
    more = false;
    if (limit == 0) return 0;
    int32_t position = 0;
    if (pattern.bounded())
      if (const int code = source.seek(pattern.start(), position)) return code;
    const size_t first = out.size();
    std::u16string word, previous;
    bool read = false;
    Folded folded;
    Scratch scratch;
    // Ranked: the nearest `limit`, kept in order of distance, then of the list.
    std::vector<Found> best;
    for (; position < source.size(); ++position) {
      if (const int code = source.word(position, word)) return code;
      // Entries of one headword stand together: one match.
      if (read && word == previous) continue;
      previous = word;
      read = true;
      source.folder().fold(word, folded);
      if (!pattern.inRange(folded)) break;
      if (pattern.ranked()) {
        const int32_t least = pattern.leastDistance(folded.keys.size());
        if (pattern.maxDistance() != kNoDistanceLimit && least > pattern.maxDistance()) continue;
        const bool full = best.size() == limit;
        // A word that cannot enter a full list is scored only to know
        // whether a match was left out.
        if (full && more && least >= best.back().distance) continue;
        int32_t d = 0;
        if (!pattern.matches(word, folded, &d, scratch)) continue;
        if (full) {
          more = true;
          if (d >= best.back().distance) continue;
          best.pop_back();
        }
        const auto at =
            std::upper_bound(best.begin(), best.end(), d, [](int32_t v, const Found &f) { return v < f.distance; });
        best.insert(at, {position, word, d});
        continue;
      }
      if (!pattern.matches(word, folded, nullptr, scratch)) continue;
      if (out.size() - first == limit) {
        more = true;
        break;
      }
      out.push_back({position, word, -1});
    }
    for (Found &f : best) out.push_back(std::move(f));
    return 0;
  }
};

}  // namespace

const Finder &walkFinder() {
  static const WalkFinder kWalk;
  return kWalk;
}

}  // namespace tarvik::query
