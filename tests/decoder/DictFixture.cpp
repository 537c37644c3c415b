/*
 * Builds small synthetic dictionaries for decoder tests and captures what the decoder returns. A
 * Dict holds trees, entries and index items; build() encodes them into bit streams, cuts those
 * into pages and collects them as numbered resources, which write() saves as one database file.
 * Opened::open() runs these steps and hands the file to ExtractorInit. Tests may alter the
 * resources between build() and open(), provided open() is told not to build again. Delivery
 * records the decoder's callbacks, and contextState() turns a decoder context into text, so that
 * two states can be compared as strings.
 */
#include "tests/decoder/DictFixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tests/locale/CompareTables.h"

namespace dicttest {

const std::string kLetters = "abcdefghijklmnopqrstuvwxyz ";

// Bits go in from the highest of the count down, and fill each byte from its top bit: put(5, 3) on
// an empty writer leaves the byte 0xA0. A new byte is added only when a bit needs it, so the
// unused low bits of the last one are zero.
void BitWriter::put(uint32_t value, uint32_t count) {
  for (uint32_t i = count; i-- > 0;) {
    if (n_ % 8 == 0) b_.push_back(0);
    if ((value >> i) & 1) b_.back() |= uint8_t(0x80 >> (n_ % 8));
    ++n_;
  }
}

void BitWriter::put(const std::string &bits) {
  for (char c : bits) put(c == '1' ? 1 : 0, 1);
}

// Copies bit by bit, because this writer may stand in the middle of a byte. Only the bits written
// count, not the zero fill of the other's last byte.
void BitWriter::append(const BitWriter &other) {
  for (uint32_t i = 0; i < other.n_; ++i) put((other.b_[i / 8] >> (7 - i % 8)) & 1, 1);
}

// Does nothing when the stream is already at or past the bit.
void BitWriter::padTo(uint32_t bit) {
  while (n_ < bit) put(0, 1);
}

// Cuts a stream into pages of 32768 bytes, the last one shorter. An empty stream still gives one
// empty page, so its resource exists.
std::vector<Bytes> pages(const Bytes &stream) {
  std::vector<Bytes> out;
  for (size_t at = 0; at < stream.size(); at += 32768)
    out.emplace_back(stream.begin() + at, stream.begin() + std::min(stream.size(), at + 32768));
  if (out.empty()) out.emplace_back();
  return out;
}

static void putBe32(Bytes &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}
static void putLe32(Bytes &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
static void appendBe32(Bytes &b, uint32_t v) {
  b.resize(b.size() + 4);
  putBe32(b, b.size() - 4, v);
}
static void appendLe32(Bytes &b, uint32_t v) {
  b.resize(b.size() + 4);
  putLe32(b, b.size() - 4, v);
}
// Eight 16-bit units, low byte first: longer text is cut and shorter text is filled up with zeros,
// which keeps the records that hold it at a fixed size.
static void appendUnits(Bytes &b, const std::string &ascii) {
  for (size_t i = 0; i < 8; ++i) {
    const uint16_t u = i < ascii.size() ? uint8_t(ascii[i]) : 0;
    b.push_back(uint8_t(u));
    b.push_back(uint8_t(u >> 8));
  }
}

// An 84-byte header, then the literal text or the nodes and symbols. The mask at 0 covers a node's
// offset bits, all but its top two: 0x3FFF for two-byte nodes. The prefix and suffix are cut to 31
// bytes, so that each 32-byte field ends in a zero, and the extra byte of a literal is its closing
// zero.
Bytes Tree::resource() const {
  // Made at its full size: gcc 12 at -O3 misjudges a vector grown later.
  const size_t n = kind == 1 ? literal.size() + 1 : body.size();
  Bytes r(84 + n, 0);
  const uint32_t mask = (1u << (8 * nodeSize - 2)) - 1;
  putBe32(r, 0, mask);
  putBe32(r, 8, kind);
  r[12] = codePage;
  r[13] = nodeSize;
  r[14] = linkType;
  std::memcpy(r.data() + 20, prefix.data(), std::min<size_t>(prefix.size(), 31));
  std::memcpy(r.data() + 52, suffix.data(), std::min<size_t>(suffix.size(), 31));
  const uint8_t *from = kind == 1 ? reinterpret_cast<const uint8_t *>(literal.data()) : body.data();
  std::copy_n(from, kind == 1 ? literal.size() : n, r.begin() + 84);
  return r;
}

// A lookup by the next eight bits of a stream: 256 slots of four bytes, then one 12-byte record
// for each code, sorted by the code shifted to the top of 32 bits. The code "101" gets the value
// 0xA0000000 and the mask 0xE0000000, so slots 0xA0 to 0xBF lead to it. Codes must be 1 to 32 bits
// long.
Bytes Tree::fastTable() const {
  struct Record {
    uint32_t value, mask;
    uint16_t offset;
    uint8_t length, bits;
  };
  std::vector<Record> records;
  for (const auto &[s, code] : codes) {
    uint32_t v = 0;
    for (char c : code) v = v << 1 | (c == '1');
    const uint32_t L = uint32_t(code.size());
    // A 32-bit code gets its mask separately, as shifting a 32-bit one by 32 is undefined.
    records.push_back({v << (32 - L), L == 32 ? 0xFFFFFFFF : ((1u << L) - 1) << (32 - L), uint16_t(offsets.at(s)),
                       uint8_t(s.size()), uint8_t(L)});
  }
  std::sort(records.begin(), records.end(), [](const Record &a, const Record &b) { return a.value < b.value; });
  Bytes t(1024, 0);
  for (uint32_t i = 0; i < 256; ++i) {
    uint16_t w0 = 0, w2 = 0;
    bool found = false;
    for (size_t r = 0; r < records.size() && !found; ++r) {
      if (records[r].bits <= 8 && ((i << 24) & records[r].mask) == records[r].value) {
        // A code of at most eight bits settles the slot: the top bit of the first word says so and
        // the second word is the record's number. No code begins another, so the first match is
        // the only one.
        w0 = 0x8000;
        w2 = uint16_t(r);
        found = true;
      }
    }
    // Longer codes only narrow the search: the slot holds the first record whose code starts with
    // this byte and the one after the last. Sorting by value puts these records side by side. With
    // no such code both words stay zero.
    if (!found) {
      size_t lo = records.size(), hi = 0;
      for (size_t r = 0; r < records.size(); ++r) {
        if (records[r].bits > 8 && records[r].value >> 24 == i) {
          lo = std::min(lo, r);
          hi = r + 1;
        }
      }
      if (hi > 0) w0 = uint16_t(lo), w2 = uint16_t(hi);
    }
    t[4 * i] = uint8_t(w0), t[4 * i + 1] = uint8_t(w0 >> 8), t[4 * i + 2] = uint8_t(w2),
          t[4 * i + 3] = uint8_t(w2 >> 8);
  }
  for (const Record &r : records) {
    Bytes rec(12, 0);
    putLe32(rec, 0, r.value);
    putLe32(rec, 4, r.mask);
    rec[8] = uint8_t(r.offset), rec[9] = uint8_t(r.offset >> 8), rec[10] = r.length, rec[11] = r.bits;
    t.insert(t.end(), rec.begin(), rec.end());
  }
  return t;
}

void Tree::symbol(BitWriter &w, const std::string &s) const { w.put(codes.at(s)); }

// Spells the text one character at a time and closes it with the zero symbol, so the tree needs a
// symbol for each character and for the zero. A missing one makes at() throw.
void Tree::text(BitWriter &w, const std::string &t) const {
  for (char c : t) symbol(w, std::string(1, c));
  symbol(w, std::string(1, '\0'));
}

namespace {

// Writes the node for symbols lo to hi - 1, then its 1 side, then its 0 side. The 1 side follows
// the node directly, so only the place of the 0 side is stored. For a, b, c with two-byte nodes
// the root is 0x4006: c is a leaf at 6. The node at 2 is 0xC005: a is a leaf at 4, b at 5. The
// codes are 11, 10 and 0. A range needs at least two symbols, or the recursion does not end.
void emit(Tree &t, size_t lo, size_t hi, const std::string &path, bool skewed) {
  const uint32_t one = 1u << (8 * t.nodeSize - 1), zero = 1u << (8 * t.nodeSize - 2);
  const size_t at = t.body.size();
  // Keeps the node's place, as its value is known only once the 1 side is written. It is filled in
  // by index at the end, because the body may move as it grows.
  t.body.resize(at + t.nodeSize);
  uint32_t v = 0;
  // Skewed takes one symbol off at each level, for codes of growing length: 1, 01, 001, 000 for
  // four symbols. Otherwise the range is halved, with the odd symbol on the 1 side.
  const size_t mid = skewed ? lo + 1 : lo + (hi - lo + 1) / 2;
  auto leaf = [&](size_t k, const std::string &code) {
    const std::string &s = t.symbols[k];
    // Counted from the start of the resource, header included, while the offsets inside nodes
    // count from the start of the body.
    t.offsets[s] = uint32_t(84 + t.body.size());
    t.codes[s] = code;
    t.body.insert(t.body.end(), s.begin(), s.end());
  };
  if (mid - lo == 1) {
    leaf(lo, path + "1");
    v |= one;
  } else {
    emit(t, lo, mid, path + "1", skewed);
  }
  // The body's size is now where the 0 side begins. It must fit below the two flag bits.
  v |= uint32_t(t.body.size());
  if (hi - mid == 1) {
    leaf(mid, path + "0");
    v |= zero;
  } else {
    emit(t, mid, hi, path + "0", skewed);
  }
  for (uint32_t i = 0; i < t.nodeSize; ++i) t.body[at + i] = uint8_t(v >> (8 * (t.nodeSize - 1 - i)));
}

}  // namespace

Tree codedTree(const std::vector<std::string> &symbols, uint8_t nodeSize, bool skewed) {
  Tree t;
  t.nodeSize = nodeSize;
  t.symbols = symbols;
  emit(t, 0, symbols.size(), "", skewed);
  return t;
}

Tree literalTree(const std::string &text) {
  Tree t;
  t.kind = 1;
  t.literal = text;
  return t;
}

Tree linkTree(uint8_t type) {
  Tree t;
  t.kind = 0;
  t.linkType = type;
  return t;
}

// Adds the zero symbol, which Tree::text() needs to close a text.
std::vector<std::string> charSymbols(const std::string &chars) {
  std::vector<std::string> out;
  for (char c : chars) out.emplace_back(1, c);
  out.emplace_back(1, '\0');
  return out;
}

// The order matters: build() takes tree 0 for word endings, tree 1 for shared lengths and tree 2
// for the list of an article's pieces, and pieces name the others by number. Tree 1 stores a
// shared length plus one, so 0 to 39 letters can be shared. Tree 2 can name trees 3 to 15.
Dict::Dict() {
  trees.push_back(codedTree(charSymbols(kLetters + "\x01")));
  std::vector<std::string> prefixes;
  for (int n = 1; n <= 40; ++n) prefixes.push_back(std::string{char(n), '\0'});
  trees.push_back(codedTree(prefixes));
  std::string kinds;
  for (int t = 3; t < 16; ++t) kinds.push_back(char(t));
  trees.push_back(codedTree(charSymbols(kinds)));
  trees.push_back(codedTree(charSymbols(kLetters + ".,;")));
  trees.push_back(literalTree("~"));
  trees.push_back(linkTree(3));
}

static size_t common(const std::string &a, const std::string &b) {
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

// Starts from empty streams and resources, so it can be called again after a change to the fields,
// but edits made to the resources are lost.
void Dict::build() {
  resources.clear();
  wordStream = articleStream = itemStream = BitWriter();
  wordAddress.clear();
  translationAddress.clear();
  const bool split = version >= 615;
  // From version 615 on, words have a stream of their own. Before that, each word stands right
  // before its article in one stream, and the two addresses of an entry are the same.
  BitWriter &ws = split ? wordStream : articleStream;
  ws.padTo(wordStreamStart);
  if (split) articleStream.padTo(articleStreamStart);
  const uint32_t entrySize = unicode ? 28 : split ? 20 : 16;
  Bytes qidx;
  uint32_t quickCount = 0;
  std::string prev;
  for (size_t k = 0; k < entries.size(); ++k) {
    const Entry &e = entries[k];
    const bool qa = quickEvery && k % quickEvery == 0;
    wordAddress.push_back(ws.bit());
    translationAddress.push_back(articleStream.bit());
    size_t shared = common(prev, e.word);
    // A quick record keeps just the first eight letters of its word, so its entry may not lean on
    // more of the word before. An entry's own shared value, when not negative, overrides this and
    // may even exceed the word's length.
    if (qa) shared = std::min<size_t>(shared, 8);
    if (e.shared >= 0) shared = size_t(e.shared);
    // After "abc", the word "abd" is stored as the symbol for 2 + 1 and the text "d". The closing
    // \x01 marks an entry whose article begins with its length.
    trees[1].symbol(ws, std::string{char(shared + 1), '\0'});
    trees[0].text(ws, e.word.substr(std::min(shared, e.word.size())) + (e.lengthField ? "\x01" : ""));
    // Put together in separate writers, because the jump and the length come before the bits they
    // count.
    BitWriter kind, rest, body;
    std::string kinds;
    for (const Piece &p : e.pieces) kinds.push_back(char(p.tree));
    trees[2].text(kind, kinds);
    for (const Piece &p : e.pieces) {
      // A piece may name a tree that does not exist: its number is in the list, but it has no
      // data.
      if (p.tree >= trees.size()) continue;
      const Tree &t = trees[p.tree];
      // Links of types 1 and 2 carry an index, other links nothing. A literal adds no bits either,
      // since its text is in the tree's resource.
      if (t.kind == 0) {
        if (t.linkType == 1 || t.linkType == 2) rest.put(p.link, linkIndexBits);
      } else if (t.kind != 1) {
        t.text(rest, p.text);
      }
    }
    body.append(kind);
    // The jump is the bit length of the pieces' data, which lets a reader pass over them. It is
    // written only when the article has at least threshold pieces, and never for a threshold of 0.
    if (threshold && kinds.size() >= threshold) body.put(rest.bit(), jumpBits);
    body.append(rest);
    // Counts the piece list, the jump and the data, but not the length field itself.
    if (e.lengthField) articleStream.put(body.bit(), lengthBits);
    articleStream.append(body);
    if (qa) {
      Bytes q;
      appendBe32(q, uint32_t(k));
      appendBe32(q, translationAddress[k]);
      // Records are 16, 20 or 28 bytes long. Unicode ones have the word address even without a
      // word stream, and then it is 0.
      if (entrySize >= 20) appendBe32(q, split ? wordAddress[k] : 0);
      if (unicode) {
        appendUnits(q, e.word);
      } else {
        for (size_t i = 0; i < 8; ++i) q.push_back(i < e.word.size() ? uint8_t(e.word[i]) : 0);
      }
      qidx.insert(qidx.end(), q.begin(), q.end());
      ++quickCount;
    }
    prev = e.word;
  }
  Bytes quick;
  appendBe32(quick, quickCount);
  quick.insert(quick.end(), qidx.begin(), qidx.end());

  Bytes h(extendedHeader ? 608 : 320, 0);
  putBe32(h, 0, version);
  // A wordCount of ~0u stands for the real number of entries; any other value goes into the header
  // as it is, so the two can differ.
  putBe32(h, 4, wordCount == ~0u ? uint32_t(entries.size()) : wordCount);
  putLe32(h, 8, identifier("engl"));
  putLe32(h, 12, identifier("germ"));
  putLe32(h, 16, pairId);
  putLe32(h, 28, headerId ? headerId : id);
  h[40] = linkIndexBits;
  h[41] = lengthBits;
  h[43] = uint8_t(trees.size());
  std::memcpy(h.data() + 172, fullName.data(), std::min<size_t>(fullName.size(), 63));
  putBe32(h, 268, threshold);
  putBe32(h, 272, jumpBits);
  h[310] = unicode;
  h[311] = countBits;
  putLe32(h, 312, uint32_t(items.size()));
  h[316] = !items.empty();
  h[317] = !headwords.empty();
  h[318] = headwordBits;
  add(fourcc("HEAD"), 0, h);
  add(fourcc("QIDX"), 0, quick);
  for (size_t i = 0; i < trees.size(); ++i) {
    add(fourcc("TREE"), uint16_t(i), trees[i].resource());
    if (fastTables && trees[i].kind != 0 && trees[i].kind != 1) add(fourcc("Tfst"), uint16_t(i), trees[i].fastTable());
  }
  if (unicode) {
    // One bit for each of the 65536 units, where the byte form below has one byte for each
    // character.
    Bytes symb(8192, 0);
    for (char c : kLetters) symb[uint8_t(c) / 8] |= uint8_t(1 << (uint8_t(c) % 8));
    add(fourcc("SYMB"), 0, symb);
    trvtest::WideTable wide;
    for (char c : kLetters) wide.unit(uint8_t(c), uint16_t(c));
    add(fourcc("COMP"), 0, wide.finish().bytes());
  } else {
    Bytes symb(256, 0);
    for (char c : kLetters) symb[uint8_t(c)] = 1;
    add(fourcc("SYMB"), 0, symb);
    trvtest::ByteTable table;
    // Code order; bits 8 and up of a byte mass are its wide mass.
    for (uint32_t b = 0; b < 256; ++b) table.entry(uint8_t(b), (b + 1) << 8);
    Bytes comp;
    for (uint32_t w : table.words()) appendBe32(comp, w);
    add(fourcc("COMP"), 0, comp);
    Bytes unic;
    for (uint32_t b = 0; b < 256; ++b) appendLe32(unic, b);
    add(fourcc("UNIC"), 0, unic);
  }
  const auto articlePages = pages(articleStream.bytes());
  for (size_t p = 0; p < articlePages.size(); ++p) add(fourcc("ARRY"), uint16_t(p), articlePages[p]);
  if (split) {
    const auto wordPages = pages(wordStream.bytes());
    for (size_t p = 0; p < wordPages.size(); ++p) add(fourcc("HWRD"), uint16_t(p), wordPages[p]);
  }
  for (uint32_t i = 0; i < infoCount; ++i) add(fourcc("INFO"), uint16_t(i), Bytes{'i', uint8_t('0' + i), 0});
  if (!items.empty()) {
    BitWriter counts, values;
    Bytes iqat;
    // The running number of values before the item. The count stream holds only each item's own
    // count, so a reader starting at a quick record needs this sum. Items with 2, 3 and 1 values
    // start at 0, 2 and 5.
    uint32_t first = 0, iqatCount = 0;
    std::string prevItem;
    for (size_t i = 0; i < items.size(); ++i) {
      const bool qa = secondaryQuickEvery && i % secondaryQuickEvery == 0;
      if (qa) {
        appendLe32(iqat, uint32_t(i));
        appendLe32(iqat, first);
        appendLe32(iqat, itemStream.bit());
        appendUnits(iqat, items[i].text);
        ++iqatCount;
      }
      size_t shared = common(prevItem, items[i].text);
      // The same limit of eight as for the words, since these records hold eight units too.
      if (qa) shared = std::min<size_t>(shared, 8);
      trees[1].symbol(itemStream, std::string{char(shared + 1), '\0'});
      trees[0].text(itemStream, items[i].text.substr(shared));
      counts.put(uint32_t(items[i].values.size()), countBits);
      for (uint32_t v : items[i].values) values.put(v, linkIndexBits);
      first += uint32_t(items[i].values.size());
      prevItem = items[i].text;
    }
    Bytes q;
    // The count is written high byte first, although the records after it are low byte first.
    appendBe32(q, iqatCount);
    q.insert(q.end(), iqat.begin(), iqat.end());
    add(fourcc("Iqat"), 0, q);
    add(fourcc("Ittr"), 0, trees[0].resource());
    add(fourcc("Isht"), 0, trees[1].resource());
    const std::pair<const char *, const BitWriter *> streams[] = {
        {"Icka", &itemStream}, {"Icnt", &counts}, {"Ival", &values}};
    for (const auto &[type, s] : streams) {
      const auto ps = pages(s->bytes());
      for (size_t p = 0; p < ps.size(); ++p) add(fourcc(type), uint16_t(p), ps[p]);
    }
  }
  if (!headwords.empty()) {
    BitWriter hw;
    for (uint32_t v : headwords) hw.put(v, headwordBits);
    const auto ps = pages(hw.bytes());
    for (size_t p = 0; p < ps.size(); ++p) add(fourcc("Ihvl"), uint16_t(p), ps[p]);
  }
}

// The pointer leads into the resource list, so don't keep it over a build(), add() or drop(). It
// is null when there is no such resource.
Dict::Resource *Dict::find(uint32_t type, uint16_t number) {
  for (Resource &r : resources)
    if (r.type == type && r.number == number) return &r;
  return nullptr;
}

// For resources known to exist, as the result of find() is used without a check.
Bytes &Dict::bytes(uint32_t type, uint16_t number) { return find(type, number)->bytes; }

void Dict::drop(uint32_t type, uint16_t number) {
  resources.erase(std::remove_if(resources.begin(), resources.end(),
                                 [&](const Resource &r) { return r.type == type && r.number == number; }),
                  resources.end());
}

void Dict::write(const trvtest::TempDir &dir) const {
  trvtools::ResourceDbWriter w;
  for (const Resource &r : resources) w.add(r.type, r.number, r.bytes);
  w.writeFile(trvtools::ResourceDbWriter::fileName(dir.path(), id));
}

// Pass build as false to keep resources edited after an earlier build(); the file is written
// either way.
int Opened::open(Dict &d, TranslationCallback cb, void *data, bool build) {
  if (build) d.build();
  d.write(dir);
  rc = ExtractorInit(&ctx, d.id, cb, data, dir.path().c_str());
  return rc;
}

std::string str(const uint8_t *s) { return s ? reinterpret_cast<const char *>(s) : "(null)"; }

std::u16string u16(const std::string &ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The callback data must be a Delivery. Calls are counted from 0 and recorded before the answer is
// chosen: with stopAt 2 the third call is kept and gets the value of with, the others 0. A
// negative stopAt never matches.
static int record(ExtractorContext *ctx, std::string text, int32_t code) {
  auto *d = static_cast<Delivery *>(ctx->callbackData);
  d->calls.emplace_back(code, std::move(text));
  if (int(d->calls.size()) - 1 == d->stopAt) return d->with;
  return 0;
}

int Delivery::callback(ExtractorContext *ctx, const void *text, int32_t code) {
  return record(ctx, text ? static_cast<const char *>(text) : "", code);
}

// Keeps the low byte of each unit, which is enough for ASCII text.
int Delivery::callbackW(ExtractorContext *ctx, const void *text, int32_t code) {
  std::string s;
  for (const uint16_t *u = static_cast<const uint16_t *>(text); u && *u; ++u) s.push_back(char(*u));
  return record(ctx, s, code);
}

// Joins the texts with bars and leaves out calls with a negative code. An empty text at the start
// gets no bar of its own.
std::string Delivery::pieces() const {
  std::string out;
  for (const auto &[code, text] : calls) {
    if (code < 0) continue;
    if (!out.empty()) out += "|";
    out += text;
  }
  return out;
}


std::string hex(const uint8_t *p) {
  std::string s;
  char b[4];
  for (; p && *p; ++p) std::snprintf(b, sizeof b, "%02x", *p), s += b;
  return s;
}

std::string unitList(const uint16_t *p) {
  std::string s;
  for (; p && *p; ++p) s += std::to_string(*p) + ",";
  return s;
}

namespace {

// Tells only whether a block is held, not its address, which would differ between two otherwise
// equal contexts.
std::string streamState(const char *name, const CompressedData &s) {
  return std::string(name) + "{" + std::to_string(s.page) + " " + std::to_string(s.position) + " " +
         std::to_string(s.bits) + " " + std::to_string(s.bitCount) + " " + std::to_string(s.start) + " " +
         (s.current.block ? "held" : "none") + "} ";
}

}  // namespace

std::string contextState(const ExtractorContext &c) {
  std::string s = "word " + std::to_string(c.wordIndex) + "/" + std::to_string(c.articleIndex) + " " + hex(c.word) +
                  " W " + unitList(c.wordW) + "\n";
  s += streamState("articles", c.articleStream) + streamState("words", c.wordStream) +
       streamState("texts", c.secondaryTextStream) + streamState("counts", c.countStream) +
       streamState("values", c.valueStream) + "\n";
  if (c.hasSecondaryIndex)
    s += "item " + std::to_string(c.secondaryIndex) + " values " + std::to_string(c.firstValue) + "+" +
         std::to_string(c.valueCount) + " " + hex(c.secondaryText) + " W " + unitList(c.secondaryTextW) + "\n";
  s += "depth " + std::to_string(c.depth) + " filter " + std::to_string(c.filterState) + " speed " +
       std::to_string(c.speedUp) + " links " + std::to_string(c.linkCounters[0]) + "." +
       std::to_string(c.linkCounters[1]) + "." + std::to_string(c.linkCounters[2]) + " errors";
  for (uint16_t i = 0; i < c.errorCount; ++i) s += " " + std::to_string(c.errors[i]);
  return s;
}

}  // namespace dicttest
