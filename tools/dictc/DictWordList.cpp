// The packed word list "WLST" for the fuzzy search: every word in list order,
// front-coded (the shared prefix length + 1, the further characters, a 0;
// bytes of a single-byte dictionary, little-endian UTF-16 units of a Unicode
// one), deflated as one zlib stream and cut into resources of a fixed size,
// so words and the deflate data run across resource boundaries.
#include <zlib.h>

#include <algorithm>

#include "tools/dictc/DictInternal.h"

namespace trvtools::dictc {
namespace {

constexpr uint32_t kWlst = fourcc("WLST");
constexpr size_t kMaxWordListWord = 4095;  // the reader's buffers hold 4096 units with the terminator

template <class Text>
size_t shared(const Text &a, const Text &b) {
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

bool deflateAll(const Bytes &plain, Bytes &out, std::string &why) {
  z_stream z{};
  if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) {
    why = "the word list cannot be compressed (zlib)";
    return false;
  }
  out.assign(deflateBound(&z, uLong(plain.size())), 0);
  z.next_in = const_cast<Bytef *>(plain.data());
  z.avail_in = uInt(plain.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) {
    why = "the word list cannot be compressed (zlib)";
    return false;
  }
  return true;
}

}  // namespace

bool encodeWordList(const Prepared &dict, const DictOptions &options, std::vector<Resource> &out, std::string &why) {
  Bytes plain;
  if (dict.unicode) {
    std::u16string previous, wide;
    for (const PreparedWord &w : dict.words) {
      utf16Into(w.stored, wide);
      const size_t n = &w != dict.words.data() ? std::min<size_t>(shared(previous, wide), 0xFFFE) : 0;
      if (wide.size() > kMaxWordListWord) {
        why = at(w.entry->where) + "word too long for the packed word list";
        return false;
      }
      putLe16(plain, uint16_t(n + 1));
      for (size_t i = n; i < wide.size(); ++i) putLe16(plain, uint16_t(wide[i]));
      putLe16(plain, 0);
      previous.swap(wide);
    }
  } else {
    const std::string_view *previous = nullptr;
    for (const PreparedWord &w : dict.words) {
      const size_t n = previous ? std::min<size_t>(shared(*previous, w.stored), 254) : 0;
      if (w.stored.size() > kMaxWordListWord) {
        why = at(w.entry->where) + "word too long for the packed word list";
        return false;
      }
      plain.push_back(uint8_t(n + 1));
      plain.insert(plain.end(), w.stored.begin() + ptrdiff_t(n), w.stored.end());
      plain.push_back(0);
      previous = &w.stored;
    }
  }
  Bytes packed;
  if (!deflateAll(plain, packed, why)) return false;
  const size_t piece = std::clamp<size_t>(options.wordListPiece, 1, kMaxResource);
  for (size_t at = 0, k = 0; at < packed.size(); at += piece, ++k) {
    const size_t n = std::min(piece, packed.size() - at);
    out.push_back({kWlst, uint32_t(k), Bytes(packed.begin() + ptrdiff_t(at), packed.begin() + ptrdiff_t(at + n))});
  }
  return true;
}

}  // namespace trvtools::dictc
