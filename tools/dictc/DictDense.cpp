// Dense sample points ("Qsub" of the words, "Isub" of the secondary items):
// the header with the starts that tie them to the quick-access entries, and
// the entries cut into resources of whole entries.
#include <algorithm>

#include "decoder/DictFormat.h"
#include "tools/dictc/DictInternal.h"

namespace trvtools::dictc {
namespace dense = trv::dict::dense;

std::string DenseIndex::keyOf(std::string_view stored, bool utf8) {
  size_t n = std::min<size_t>(stored.size(), dense::kKeyBytes);
  if (utf8)
    while (n > 0 && n < stored.size() && (uint8_t(stored[n]) & 0xC0) == 0x80) --n;
  return std::string(stored.substr(0, n));
}

void DenseIndex::add(uint32_t number, uint32_t first, uint32_t second, const std::string &key) {
  numbers_.push_back(number);
  firsts_.push_back(first);
  seconds_.push_back(second);
  keys_.push_back(key);
}

void DenseIndex::write(uint32_t type, uint32_t entrySize, const std::vector<size_t> &quickNumbers, uint32_t flags,
                       std::vector<Resource> &out) const {
  if (numbers_.empty()) return;
  const uint32_t perPage = uint32_t(kMaxResource / entrySize);
  Bytes head;
  putBe32(head, dense::kFormatVersion);
  putBe32(head, uint32_t(numbers_.size()));
  putBe32(head, perPage);
  putBe32(head, entrySize);
  putBe32(head, flags);
  putBe32(head, uint32_t(quickNumbers.size()));
  // Start j: the first point after quick-access entry j - 1 (0 for j = 0).
  putBe32(head, 0);
  for (size_t n : quickNumbers)
    putBe32(head, uint32_t(std::upper_bound(numbers_.begin(), numbers_.end(), uint32_t(n)) - numbers_.begin()));
  out.push_back({type, 0, std::move(head)});
  Bytes page;
  uint32_t number = 1;
  for (size_t i = 0; i < numbers_.size(); ++i) {
    putBe32(page, numbers_[i]);
    putBe32(page, firsts_[i]);
    if (entrySize > dense::kKeyBytes + 8) putBe32(page, seconds_[i]);
    Bytes key(keys_[i].begin(), keys_[i].end());
    key.resize(dense::kKeyBytes, 0);
    page.insert(page.end(), key.begin(), key.end());
    if ((i + 1) % perPage == 0 || i + 1 == numbers_.size())
      out.push_back({type, number++, std::move(page)}), page.clear();
  }
}

}  // namespace trvtools::dictc
