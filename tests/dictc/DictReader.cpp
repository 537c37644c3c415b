/*
 * Reads a dictionary image back from raw bytes, independently of any decoder state. The
 * constructor splits the image into resources keyed by type and number, and the other methods look
 * them up there. Paged resources are joined into streams, a bit cursor runs over a stream, and
 * tree walks or fast tables turn its bits into strings. Words, translations, quick entries and the
 * secondary list are built from those strings with field widths taken from HEAD. Construct first
 * and check the error text, since the HEAD readers need that resource to be present. Failures are
 * reported as an empty optional or false, often with a reason in why.
 */
#include "tests/dictc/DictReader.h"

#include <algorithm>

namespace trvtest {
namespace {

// Takes exactly four characters, so t must point to at least that many.
uint32_t type4(const char *t) { return trvtools::fourcc(std::string_view(t, 4)); }
// Node offsets inside a tree count from the end of this header, but symbol offsets in a fast table
// count from the start of the tree resource. Mixing the two shifts a symbol by 84 bytes.
constexpr size_t kTreeHeader = 84;

}  // namespace

// Bytes past the end read as 0, so a short resource gives zeros, not a failure. Callers that must
// notice truncation check the size themselves.
uint32_t be(const Bytes &b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | (at + size_t(i) < b.size() ? b[at + size_t(i)] : 0);
  return v;
}

// Starts at the highest address because the last byte is the most significant; past the end it
// reads 0, as be() does.
uint32_t le(const Bytes &b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | (at + size_t(i) < b.size() ? b[at + size_t(i)] : 0);
  return v;
}

std::string utf8FromLatin1(const std::string &s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x80) {
      out += char(c);
    } else {
      // Two bytes cover all of Latin-1: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
      out += char(0xC0 | c >> 6);
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Bits come most significant first within each byte. A read that would cross the end fails before
// the cursor moves or out changes.
bool Bits::read(unsigned n, uint32_t &out) {
  if (at_ + n > 8 * uint64_t(data_->size())) return false;
  out = 0;
  for (unsigned i = 0; i < n; ++i, ++at_) out = out << 1 | (((*data_)[size_t(at_ / 8)] >> (7 - at_ % 8)) & 1);
  return true;
}

// Looks ahead without moving the cursor. Past the end the window is filled with zeros, so a match
// near the end proves nothing until skip() confirms the bits exist.
uint32_t Bits::peek32() const {
  uint32_t v = 0;
  for (uint64_t i = at_; i < at_ + 32; ++i)
    v = v << 1 | (i < 8 * uint64_t(data_->size()) ? ((*data_)[size_t(i / 8)] >> (7 - i % 8)) & 1 : 0);
  return v;
}

bool Bits::skip(unsigned n) {
  if (at_ + n > 8 * uint64_t(data_->size())) return false;
  at_ += n;
  return true;
}

// Stops at the first structural error, leaving only the resources loaded so far. Directory entries
// are 10 bytes: type (4), number (2), offset (4).
DictReader::DictReader(const Bytes &image) {
  if (image.size() < 78) {
    error_ = "no database header";
    return;
  }
  const size_t count = be(image, 76, 2);
  if (78 + 10 * count > image.size()) {
    error_ = "directory past the end";
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    const size_t e = 78 + 10 * i;
    const size_t from = be(image, e + 6, 4);
    // A resource has no stored length: it ends where the next begins, and the last at the end of
    // the image. With two entries at 78 and 88, the first ends at the offset held at 88 + 6 = 94,
    // which is e + 16. Offsets must therefore not decrease.
    const size_t to = i + 1 < count ? be(image, e + 16, 4) : image.size();
    if (from > to || to > image.size()) {
      error_ = "resource " + std::to_string(i) + " out of the file";
      return;
    }
    const auto key = std::make_pair(be(image, e, 4), unsigned(be(image, e + 4, 2)));
    if (!resources_.emplace(key, Bytes(image.begin() + long(from), image.begin() + long(to))).second) {
      error_ = "resource " + std::to_string(i) + " twice";
      return;
    }
    // Records the error but keeps loading, so an oversized resource stays readable.
    if (to - from > 65535) error_ = "resource " + std::to_string(i) + " over 65535 bytes";
  }
  if (!resource("HEAD")) error_ = "no HEAD";
}

const Bytes *DictReader::resource(const char *type, unsigned number) const {
  const auto it = resources_.find({type4(type), number});
  return it == resources_.end() ? nullptr : &it->second;
}

// Dereferences HEAD unchecked: call only when the constructor found it. The number is big-endian.
uint32_t DictReader::head(size_t offset, int bytes) const { return be(*resource("HEAD"), offset, bytes); }

std::string DictReader::headText(size_t offset) const {
  const Bytes &h = *resource("HEAD");
  std::string s;
  for (size_t i = offset; i < h.size() && h[i]; ++i) s.push_back(char(h[i]));
  return s;
}

// Pages are numbered from 0 and the first gap ends the stream.
std::optional<Bytes> DictReader::stream(const char *type) const {
  Bytes all;
  for (unsigned p = 0;; ++p) {
    const Bytes *page = resource(type, p);
    if (!page) break;
    // Checked before appending page p, so it judges the pages before it; only the last page may be
    // partial.
    if (p > 0 && all.size() % 32768 != 0) return std::nullopt;
    all.insert(all.end(), page->begin(), page->end());
  }
  if (all.size() % 32768 == 0) return std::nullopt;  // a full last page (or none) is refused
  return all;
}

// Walks the tree from its root once per symbol and appends symbols until one ends in a zero byte,
// which is dropped from the result. The cursor is left just after the terminating code, ready for
// the next field.
bool DictReader::decode(const Bytes &tree, Bits &bits, std::string &out, std::string &why) const {
  out.clear();
  if (tree.size() < kTreeHeader) return why = "short tree", false;
  const uint32_t mask = be(tree, 0, 4);
  const unsigned s = tree[13];
  if (s < 1 || s > 3) return why = "node size", false;
  const size_t len = tree.size() - kTreeHeader;
  const uint8_t *body = tree.data() + kTreeHeader;
  // The limit also ends a tree whose node area is empty: its root yields an empty symbol without
  // using a bit, so the loop would otherwise never finish.
  for (int symbols = 0; symbols < 8192; ++symbols) {
    size_t o = 0, e = len;
    std::string sym;
    for (int depth = 0;; ++depth) {
      if (depth > 40) return why = "tree deeper than 40", false;
      // An empty region is an empty symbol, even where no leaf flag was set.
      if (o == e) break;
      if (o + s > e) return why = "node past its region", false;
      uint32_t v = 0;
      for (unsigned i = 0; i < s; ++i) v = v << 8 | body[o + i];
      // The mask strips the flag bits from the node and leaves the offset that splits the region.
      // It must lie between the end of this node and the end of the region, so every step shrinks
      // the region.
      const size_t off = v & mask;
      if (off < o + s || off > e) return why = "node offset outside its region", false;
      uint32_t bit;
      if (!bits.read(1, bit)) return why = "stream ended inside a code", false;
      // Bit 1 takes the part right after the node, with its leaf flag in the top bit; bit 0 takes
      // the part from off on, flagged by the next bit. A two-byte node 0x8005 at 0 with mask
      // 0x3FFF makes bytes 2 to 4 a leaf for bit 1, while bit 0 continues with a node at 5.
      const bool leaf = (v >> (8 * s - (bit ? 1 : 2))) & 1;
      const size_t lo = bit ? o + s : off, hi = bit ? off : e;
      if (leaf) {
        sym.assign(reinterpret_cast<const char *>(body) + lo, hi - lo);
        break;
      }
      o = lo, e = hi;
    }
    out += sym;
    if (!sym.empty() && sym.back() == '\0') {
      out.pop_back();
      return true;
    }
  }
  return why = "no end of string", false;
}

// Gives the string decode() would give, but finds each symbol by comparing a 32-bit window with
// table records. The table holds 256 four-byte entries, then 12-byte records of code, mask, symbol
// offset, symbol length and code length, all little-endian.
bool DictReader::decodeFast(const Bytes &tree, const Bytes &fast, Bits &bits, std::string &out,
                            std::string &why) const {
  out.clear();
  for (int symbols = 0; symbols < 8192; ++symbols) {
    const uint32_t w = bits.peek32();
    const size_t i = w >> 24;
    // The top byte of the window picks the entry. With bit 15 of w0 set, w1 is the record itself;
    // otherwise the records w0 up to but not including w1 are searched.
    const uint32_t w0 = le(fast, 4 * i, 2), w1 = le(fast, 4 * i + 2, 2);
    size_t r = w1;
    if (!(w0 & 0x8000)) {
      // Any record of the range whose code the window starts with.
      r = SIZE_MAX;
      for (size_t k = w0; k < w1; ++k)
        if ((w & le(fast, 1024 + 12 * k + 4, 4)) == le(fast, 1024 + 12 * k, 4)) r = k;
      if (r == SIZE_MAX) return why = "no record for the window", false;
    }
    const size_t rec = 1024 + 12 * r;
    if (rec + 12 > fast.size()) return why = "record past the table", false;
    // Needed for direct entries, which reach this point without any comparison.
    if ((w & le(fast, rec + 4, 4)) != le(fast, rec, 4)) return why = "record does not match the window", false;
    const size_t off = le(fast, rec + 8, 2), n = fast[rec + 10];
    if (off + n > tree.size() || off < kTreeHeader) return why = "symbol outside the tree", false;
    // Only the code's own length is consumed, not the whole window. This is also where a code that
    // matched on padding zeros is refused.
    if (!bits.skip(fast[rec + 11])) return why = "stream ended inside a code", false;
    out.append(reinterpret_cast<const char *>(tree.data()) + off, n);
    if (n && tree[off + n - 1] == 0) {
      out.pop_back();
      return true;
    }
  }
  return why = "no end of string", false;
}

// Checks each record against the tree walk first, then the 256 entries against the records, as the
// second pass relies on their codes and lengths.
bool DictReader::checkFastTable(const Bytes &tree, const Bytes &fast, std::string &why) const {
  if (fast.size() < 1024 || (fast.size() - 1024) % 12) return why = "fast table size", false;
  const size_t records = (fast.size() - 1024) / 12;
  uint32_t last = 0;
  for (size_t r = 0; r < records; ++r) {
    const size_t rec = 1024 + 12 * r;
    const uint32_t value = le(fast, rec, 4), mask = le(fast, rec + 4, 4);
    const unsigned len = fast[rec + 11];
    // The mask must be the top len bits, 0xE0000000 for len 3, and the code may have no bits
    // outside it. Length 32 is separate because shifting a 32-bit value by 32 is undefined.
    if (len < 1 || len > 32 || mask != (len == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> len)) || (value & ~mask))
      return why = "record " + std::to_string(r) + " has a bad mask", false;
    // Strictly ascending, so duplicate codes are refused too.
    if (r && value <= last) return why = "records not sorted by code", false;
    last = value;
    // The code walks the node area to exactly this symbol.
    Bytes code(4);
    for (int k = 0; k < 4; ++k) code[size_t(k)] = uint8_t(value >> (24 - 8 * k));
    code.push_back(0);  // a one-byte tail, so the walk can read the code
    Bits bits(code);
    std::string sym, err;
    const size_t off = le(fast, rec + 8, 2), n = fast[rec + 10];
    // Walk one symbol only: decode until the first leaf.
    const uint32_t mask0 = be(tree, 0, 4);
    const unsigned s = tree[13];
    size_t o = 0, e = tree.size() - kTreeHeader;
    const uint8_t *body = tree.data() + kTreeHeader;
    unsigned used = 0;
    for (;;) {
      uint32_t v = 0;
      for (unsigned i = 0; i < s; ++i) v = v << 8 | body[o + i];
      uint32_t bit = 0;
      bits.read(1, bit);
      ++used;
      const size_t at = v & mask0;
      const bool leaf = (v >> (8 * s - (bit ? 1 : 2))) & 1;
      const size_t lo = bit ? o + s : at, hi = bit ? at : e;
      if (leaf) {
        // The leaf must come on exactly the last bit of the code and name the same bytes;
        // kTreeHeader converts the node-area offset to the record's base.
        if (used != len || lo + kTreeHeader != off || hi - lo != n)
          return why = "record " + std::to_string(r) + " disagrees with the node area", false;
        break;
      }
      if (used >= len) return why = "record " + std::to_string(r) + " ends inside the node area", false;
      o = lo, e = hi;
    }
  }
  for (size_t i = 0; i < 256; ++i) {
    const uint32_t w0 = le(fast, 4 * i, 2), w1 = le(fast, 4 * i + 2, 2);
    if (w0 & 0x8000) {
      const size_t rec = 1024 + 12 * w1;
      // A code of up to 8 bits is shared by every entry that starts with it: code 101 is
      // 0xA0000000, and entry 0xA7 masked with 0xE0000000 gives just that.
      if (w1 >= records || fast[rec + 11] > 8 || ((uint32_t(i) << 24) & le(fast, rec + 4, 4)) != le(fast, rec, 4))
        return why = "entry " + std::to_string(i) + " names the wrong record", false;
    } else {
      // Longer codes cannot be settled by one byte, so the entry's range must be non-empty and
      // hold only codes over 8 bits with this top byte.
      if (w0 >= w1 || w1 > records) return why = "entry " + std::to_string(i) + " has an empty range", false;
      for (size_t k = w0; k < w1; ++k)
        if ((le(fast, 1024 + 12 * k, 4) >> 24) != i || fast[1024 + 12 * k + 11] <= 8)
          return why = "entry " + std::to_string(i) + " range holds a foreign record", false;
    }
  }
  return true;
}

// Lists the symbols in the order they lie in the node area, using an explicit stack in place of
// recursion. A malformed node discards everything and returns an empty list.
std::vector<std::string> DictReader::symbols(const Bytes &tree) const {
  std::vector<std::string> out;
  if (tree.size() <= kTreeHeader) return out;
  const uint32_t mask = be(tree, 0, 4);
  const unsigned s = tree[13];
  const uint8_t *body = tree.data() + kTreeHeader;
  struct Region {
    size_t at, end;
    bool leaf;
  };
  std::vector<Region> todo{{0, tree.size() - kTreeHeader, false}};
  while (!todo.empty()) {
    const Region r = todo.back();
    todo.pop_back();
    if (r.leaf || r.at == r.end) {
      out.emplace_back(reinterpret_cast<const char *>(body) + r.at, r.end - r.at);
      continue;
    }
    if (s < 1 || s > 3 || r.at + s > r.end) return {};
    uint32_t v = 0;
    for (unsigned i = 0; i < s; ++i) v = v << 8 | body[r.at + i];
    const size_t off = v & mask;
    if (off < r.at + s || off > r.end) return {};
    // The far part is pushed first so that the near part is popped first, which keeps the output
    // in storage order.
    todo.push_back({off, r.end, ((v >> (8 * s - 2)) & 1) != 0});
    todo.push_back({r.at + s, off, ((v >> (8 * s - 1)) & 1) != 0});
  }
  return out;
}

// Reads one translation at the cursor: an optional length field, the kind string, an optional jump
// field, then one piece per byte of the kind string, that byte being the number of the piece's
// tree. Both length fields are verified against the bits actually used.
bool DictReader::translation(Bits &bits, bool flagged, Entry &e, std::string &why) const {
  uint32_t length = 0;
  const unsigned lengthBits = head(41, 1);
  if (flagged && !bits.read(lengthBits, length)) return why = "no length field", false;
  // Taken after the length field, so the length covers the kind string, the jump field and the
  // pieces, but not itself.
  const uint64_t bodyStart = bits.at();
  const Bytes *kindTree = resource("TREE", 2);
  if (!kindTree || !decode(*kindTree, bits, e.kind, why)) return false;
  const uint32_t threshold = head(268, 4);
  uint64_t jumpEnd = 0;
  // A threshold of 0 turns jump fields off. With a threshold of 3, a kind string of 2 bytes has
  // none and one of 3 bytes does.
  if (threshold && e.kind.size() >= threshold) {
    uint32_t jump;
    if (!bits.read(head(272, 4), jump)) return why = "no jump field", false;
    // The jump counts from the end of its own field.
    jumpEnd = bits.at() + jump;
  }
  for (char t : e.kind) {
    Piece p;
    p.tree = uint8_t(t);
    const Bytes *tree = resource("TREE", p.tree);
    if (!tree || tree->size() < kTreeHeader) return why = "piece of a missing tree", false;
    const uint32_t kind = be(*tree, 8, 4);
    if (kind == 0) {
      p.linkType = (*tree)[14];
      uint32_t w;
      // Other link types take no bits from the stream, so reading a number for them would misalign
      // all that follows.
      if (p.linkType == 1 || p.linkType == 2) {
        if (!bits.read(head(40, 1), w)) return why = "no link field", false;
        p.link = w;
      }
    } else if (kind == 1) {
      // The text is stored in the tree itself and uses no stream bits.
      p.text.assign(tree->begin() + kTreeHeader, tree->end());
      if (p.text.empty() || p.text.back() != '\0') return why = "literal tree without terminator", false;
      p.text.pop_back();
    } else if (!decode(*tree, bits, p.text, why)) {
      return false;
    }
    e.pieces.push_back(std::move(p));
  }
  if (jumpEnd && bits.at() != jumpEnd) return why = "jump field does not reach the end of the body", false;
  if (flagged && bits.at() - bodyStart != length) return why = "length field differs from the body", false;
  return true;
}

// Decodes all entries in order, since each word is built on the one before it. With fast set, a
// word tree that has no fast table still falls back to the tree walk.
std::optional<std::vector<Entry>> DictReader::entries(bool fast, std::string &why) const {
  const bool wordStream = version() >= 615;
  const std::optional<Bytes> arry = stream("ARRY");
  const std::optional<Bytes> hwrd = wordStream ? stream("HWRD") : arry;
  if (!arry || !hwrd) return why = "stream pages are not 32768 bytes but the last", std::nullopt;
  const Bytes *t0 = resource("TREE", 0), *t1 = resource("TREE", 1);
  if (!t0 || !t1) return why = "no word trees", std::nullopt;
  const Bytes *f0 = fast ? resource("Tfst", 0) : nullptr, *f1 = fast ? resource("Tfst", 1) : nullptr;
  Bits words(*hwrd), articles(*arry);
  // Before version 615 a word and its translation alternate in ARRY, so both must share one
  // cursor; from 615 on words have their own stream and cursor.
  Bits &wordBits = wordStream ? words : articles;
  std::vector<Entry> out;
  std::string prev;
  for (uint32_t i = 0; i < head(4, 4); ++i) {
    Entry e;
    e.wordAt = wordBits.at();
    e.articleAt = articles.at();
    std::string prefix, suffix;
    const bool ok1 = f1 ? decodeFast(*t1, *f1, wordBits, prefix, why) : decode(*t1, wordBits, prefix, why);
    if (!ok1) return std::nullopt;
    // The prefix code is the number of bytes kept from the previous word plus one, as a zero byte
    // would end the string. After "ant", code 4 and suffix "elope" give "antelope". The first word
    // has nothing to keep, so only code 1 passes.
    if (prefix.size() != 1 || uint8_t(prefix[0]) < 1 || size_t(uint8_t(prefix[0])) - 1 > prev.size())
      return why = "bad prefix code at word " + std::to_string(i), std::nullopt;
    const bool ok0 = f0 ? decodeFast(*t0, *f0, wordBits, suffix, why) : decode(*t0, wordBits, suffix, why);
    if (!ok0) return std::nullopt;
    e.word = prev.substr(0, uint8_t(prefix[0]) - 1u) + suffix;
    // A trailing byte 1 marks a length field in the translation. It is removed before the word
    // becomes prev, so prefix codes never count it.
    if (!e.word.empty() && e.word.back() == '\x01') e.word.pop_back(), e.flagged = true;
    if (!translation(articles, e.flagged, e, why)) return why = "word " + e.word + ": " + why, std::nullopt;
    prev = e.word;
    out.push_back(std::move(e));
  }
  return out;
}

// Returns only entries that fit whole in the resource, even if the stored count is larger.
std::vector<Quick> DictReader::quick() const {
  std::vector<Quick> out;
  const Bytes *q = resource("QIDX");
  if (!q) return out;
  const bool u = unicode();
  // Unicode entries are 12 bytes of numbers and eight 2-byte units, 28 in all. Otherwise the text
  // is 8 bytes, after three numbers from version 615 on (20) or two before it (16), where the
  // third is set to 0.
  const size_t size = u ? 28 : version() >= 615 ? 20 : 16;
  for (size_t k = 0, n = be(*q, 0, 4); k < n && 4 + size * (k + 1) <= q->size(); ++k) {
    const size_t at = 4 + size * k;
    Quick e{be(*q, at, 4), be(*q, at + 4, 4), size == 16 ? 0 : be(*q, at + 8, 4), {}, {}};
    const size_t text = size == 16 ? 8 : 12;
    for (size_t i = 0; i < 8; ++i) {
      if (u) {
        // Units are little-endian although the entry's numbers are big-endian. A text of all eight
        // characters has no terminator.
        if (const uint16_t c = uint16_t(le(*q, at + text + 2 * i, 2))) e.units.push_back(c);
        else break;
      } else if ((*q)[at + text + i]) {
        e.bytes.push_back(char((*q)[at + text + i]));
      } else {
        break;
      }
    }
    out.push_back(std::move(e));
  }
  return out;
}

namespace {
std::string toUtf8(const std::u16string &u) {
  std::string s;
  for (char16_t c : u) {
    if (c < 0x80) s += char(c);
    else if (c < 0x800) s += char(0xC0 | c >> 6), s += char(0x80 | (c & 0x3F));
    else s += char(0xE0 | c >> 12), s += char(0x80 | ((c >> 6) & 0x3F)), s += char(0x80 | (c & 0x3F));
  }
  return s;
}
}  // namespace

// Decodes the single word at an entry's bit address, with the entry's text standing in for the
// previous word. Trees 0 and 1 must be present.
std::optional<std::string> DictReader::wordAtQuick(size_t k, std::string &why) const {
  const std::vector<Quick> q = quick();
  if (k >= q.size()) return why = "no such entry", std::nullopt;
  const bool wordStream = version() >= 615;
  const std::optional<Bytes> s = stream(wordStream ? "HWRD" : "ARRY");
  if (!s) return why = "no stream", std::nullopt;
  Bits bits(*s, wordStream ? q[k].wordAt : q[k].articleAt);
  // Prefix codes count bytes of UTF-8, so the 16-bit units are converted before any are cut off.
  const std::string prev = unicode() ? toUtf8(q[k].units) : q[k].bytes;
  std::string prefix, suffix;
  if (!decode(*resource("TREE", 1), bits, prefix, why)) return std::nullopt;
  // A code of 0 wraps to a huge size_t here and is refused along with codes that are too long.
  if (prefix.size() != 1 || size_t(uint8_t(prefix[0])) - 1 > prev.size())
    return why = "prefix beyond the entry text", std::nullopt;
  if (!decode(*resource("TREE", 0), bits, suffix, why)) return std::nullopt;
  std::string w = prev.substr(0, uint8_t(prefix[0]) - 1u) + suffix;
  if (!w.empty() && w.back() == '\x01') w.pop_back();
  return w;
}

// Three cursors advance side by side: texts, how many values each text has, and the values
// themselves. Texts use the same prefix scheme as the word list, with Isht for prefixes and Ittr
// for suffixes.
std::optional<std::vector<SecondaryItem>> DictReader::secondary(std::string &why) const {
  const std::optional<Bytes> texts = stream("Icka"), counts = stream("Icnt"), values = stream("Ival");
  const Bytes *isht = resource("Isht"), *ittr = resource("Ittr");
  if (!texts || !counts || !values || !isht || !ittr) return why = "secondary resources missing", std::nullopt;
  Bits t(*texts), c(*counts), v(*values);
  std::vector<SecondaryItem> out;
  std::string prev;
  // This count is little-endian, so head() would not read it correctly.
  const uint32_t n = le(*resource("HEAD"), 312, 4);
  for (uint32_t i = 0; i < n; ++i) {
    std::string prefix, suffix;
    if (!decode(*isht, t, prefix, why) || !decode(*ittr, t, suffix, why)) return std::nullopt;
    if (prefix.size() != 1 || size_t(uint8_t(prefix[0])) - 1 > prev.size()) return why = "bad prefix", std::nullopt;
    SecondaryItem item{prev.substr(0, uint8_t(prefix[0]) - 1u) + suffix, {}};
    uint32_t count;
    if (!c.read(head(311, 1), count)) return why = "count stream ended", std::nullopt;
    for (uint32_t j = 0; j < count; ++j) {
      uint32_t w;
      if (!v.read(head(40, 1), w)) return why = "value stream ended", std::nullopt;
      item.values.push_back(w);
    }
    prev = item.text;
    out.push_back(std::move(item));
  }
  return out;
}

// Items are numbered from 1. The META record names the resource types of the index and the data;
// the index gives the item's resource, offset and length.
std::optional<Bytes> DictReader::metaItem(const char *type, uint32_t n) const {
  const Bytes *meta = resource("META");
  if (!meta || n == 0) return std::nullopt;
  for (size_t e = 0; e + 16 <= meta->size(); e += 16) {
    if (be(*meta, e, 4) != type4(type)) continue;
    const uint32_t indexType = be(*meta, e + 4, 4), dataType = be(*meta, e + 8, 4);
    if (n > le(*meta, e + 12, 4)) return std::nullopt;
    uint32_t before = 0;
    for (unsigned r = 0;; ++r) {
      const auto it = resources_.find({indexType, r});
      if (it == resources_.end()) return std::nullopt;
      const Bytes &index = it->second;
      // Index records run on over several resources. If the first holds 100, item 103 skips it
      // with before = 100 and is read from the second at 8 * (103 - 100 - 1) = 16.
      if (n > before + index.size() / 8) {
        before += uint32_t(index.size() / 8);
        continue;
      }
      const size_t at = 8 * (n - before - 1);
      unsigned res = le(index, at, 2);
      size_t off = le(index, at + 2, 2), left = le(index, at + 4, 4);
      Bytes item;
      while (left) {
        const auto d = resources_.find({dataType, res});
        if (d == resources_.end() || off > d->second.size()) return std::nullopt;
        const size_t take = std::min(left, d->second.size() - off);
        item.insert(item.end(), d->second.begin() + long(off), d->second.begin() + long(off + take));
        // An item longer than the rest of its resource continues at the start of the next number.
        left -= take, off = 0, ++res;
      }
      return item;
    }
  }
  return std::nullopt;
}

// One fixed-width number per headword; a stream too short for the word count in HEAD gives no
// result at all.
std::optional<std::vector<uint32_t>> DictReader::headwordIndexes() const {
  const std::optional<Bytes> s = stream("Ihvl");
  if (!s) return std::nullopt;
  Bits bits(*s);
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < head(4, 4); ++i) {
    uint32_t v;
    if (!bits.read(head(318, 1), v)) return std::nullopt;
    out.push_back(v);
  }
  return out;
}

}  // namespace trvtest
