/*
 * Builds both database texts in memory: writeDatabase appends each distinct article once,
 * remembers its encoded place, and gives that place to every key that shares the text.
 */
#include "tools/dictd/DictdWriter.h"

#include <algorithm>
#include <map>

namespace trvtools::dictd {

std::string encodeNumber(uint64_t v) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string s;
  do {
    // Remainders come lowest digit first, hence the insertion at the front: 64 gives "A", then
    // "BA". Zero still gives "A", because the loop body runs once.
    s.insert(s.begin(), kDigits[v % 64]);
    v /= 64;
  } while (v != 0);
  return s;
}

DatabaseText writeDatabase(const std::vector<std::pair<std::string, std::string>> &entries) {
  DatabaseText out;
  std::map<std::string, std::string> placeOf;  // article text -> "offset\tlength"
  std::vector<std::pair<std::string, std::string>> keys;
  for (const auto &[key, text] : entries) {
    auto [at, added] = placeOf.try_emplace(text);
    if (added) {
      // The offset is the size before the text is appended.
      at->second = encodeNumber(out.dict.size()) + "\t" + encodeNumber(text.size());
      out.dict += text;
    }
    keys.push_back({key, at->second});
  }
  std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  for (const auto &[key, where] : keys) out.index += key + "\t" + where + "\n";
  return out;
}

}  // namespace trvtools::dictd
