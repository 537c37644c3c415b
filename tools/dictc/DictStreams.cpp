// The bit streams of a dictionary: front-coded words, translations of styled
// pieces and links, the quick-access samples into both, the secondary index
// and the headword-index numbers; and the trees that code them, built from
// the symbol frequencies of the very texts they code.
#include <algorithm>
#include <cstring>

#include "decoder/DictFormat.h"
#include "tarvik/locale.h"
#include "tools/dictc/DictInternal.h"

namespace trvtools::dictc {
namespace fmt = trv::dict;

// The stream and 5 zero bytes (the decoder's window reaches 5 bytes ahead),
// and one more when that ends a page.
size_t paddedSize(const Bytes &stream) {
  size_t padded = stream.size() + 5;
  // With pages of 32768 bytes, a stream of 32763 bytes pads to exactly one page and so grows to
  // 32769, which puts one zero byte on a second page. The last page is therefore never full.
  if (padded % fmt::kPageSize == 0) ++padded;
  return padded;
}

std::vector<Bytes> streamPages(const Bytes &stream) {
  // Cut without a padded copy of a stream that may be hundreds of megabytes.
  const size_t padded = paddedSize(stream);
  std::vector<Bytes> pages;
  pages.reserve((padded + fmt::kPageSize - 1) / fmt::kPageSize);
  for (size_t at = 0; at < padded; at += fmt::kPageSize) {
    // Zero-filled and then overlaid with the stream's bytes, which makes the padding by itself. A
    // page can begin past the end of the stream, as the extra page of one byte does; copying is
    // skipped for it, because the source iterator would lie out of range.
    Bytes page(std::min(padded, at + fmt::kPageSize) - at, 0);
    if (at < stream.size())
      std::copy(stream.begin() + long(at), stream.begin() + long(std::min(stream.size(), at + page.size())),
                page.begin());
    pages.push_back(std::move(page));
  }
  return pages;
}

namespace {

// A stream position as the decoder's bit address: page << 18 | byte << 3 | bit.
// With 32768-byte pages that is the plain bit count.
bool address(uint64_t bit, uint32_t &out, std::string &why) {
  // 32 bits hold 14 bits of page, 15 of byte and 3 of bit, hence the limit of 16384 pages. The
  // position of the next bit to be written is what gets tested, so callers ask before they write
  // an entry.
  if (bit >> 32) {
    why = "a stream passes 16384 pages";
    return false;
  }
  out = uint32_t(bit);
  return true;
}

std::string hex2(unsigned v) {
  const char *d = "0123456789ABCDEF";
  return {d[(v >> 4) & 15], d[v & 15]};
}

// One piece as it goes into the stream.
struct CodedPiece {
  unsigned tree;
  std::string text;   // coded pieces
  int64_t link = -1;  // links to words: the word number
};

// The pieces of entry i as they go into the stream, and its kind string.
// Resolved again for each pass over the entries, so that a large dictionary
// is never held twice.
bool resolvePieces(const Prepared &d, const Prepared *pair, size_t i, std::string &kind, std::vector<CodedPiece> &out,
                   std::string &why) {
  // Changes nothing in d or pair, so threads may call it for different entries with buffers of
  // their own. A literal, or a link without a target word, gets an empty text and link -1: it
  // appears in the kind string and adds no bits after it.
  const DictEntry &e = *d.words[i].entry;
  kind.clear();
  out.clear();
  for (const DictPiece &p : e.pieces) {
    const DictStyle &st = d.styles.at(p.style);
    CodedPiece cp{p.style, {}, -1};
    if (st.kind == StyleKind::kCoded) {
      if (!storeText(d, st.codePage, p.text, cp.text, why)) return false;
    } else if (st.kind == StyleKind::kLink && (st.link == LinkKind::kSameDict || st.link == LinkKind::kPairDict)) {
      const bool toPair = st.link == LinkKind::kPairDict;
      auto place = [&] { return at(e.where) + "word " + quote(e.word) + ": link to " + quote(p.text); };
      if (toPair && !pair) {
        why = place() + ": the dictionary has no pair";
        return false;
      }
      uint32_t n;
      // The pair stores the text by its own rules, so a pair in another character set works; the
      // number found is the word's place in that dictionary's sorted order.
      if (!findWord(toPair ? *pair : d, p.text, n)) {
        why = place() + ": no such word in " + (toPair ? "the pair dictionary" : "this dictionary");
        return false;
      }
      cp.link = n;
    }
    kind.push_back(char(p.style));
    out.push_back(std::move(cp));
  }
  return true;
}

// The entry text of a quick-access sample and its length in stored bytes.
struct Sample {
  std::string bytes;     // single-byte dictionary: up to 8 bytes
  std::u16string units;  // Unicode: up to 8 units
  size_t storedLength;   // bytes of the word the decoder gets back from it
};
Sample sampleText(bool unicode, std::string_view stored) {
  Sample s;
  if (unicode) {
    // The cut is made in UTF-16 units but prefixes are counted in stored bytes: eight Cyrillic
    // letters give a storedLength of 16. WordTexts::gather uses it as the limit for the prefix
    // shared at a sample.
    s.units = utf16(stored).substr(0, fmt::quick::kTextUnits);
    s.storedLength = utf8(s.units).size();
  } else {
    s.bytes = stored.substr(0, 8);
    s.storedLength = s.bytes.size();
  }
  return s;
}

// Whether the dense key of word j sorts after word j - 1, as the decoder
// compares them.
bool denseKeyAfter(const Prepared &d, size_t j) {
  const std::string key = DenseIndex::keyOf(d.words[j].stored, d.unicode);
  if (d.unicode) return wideCompare(d, utf16(key), utf16(d.words[j - 1].stored)) > 0;
  return StrCMP(reinterpret_cast<const uint8_t *>(key.c_str()),
                reinterpret_cast<const uint8_t *>(d.words[j - 1].stored.data()), d.byteTable.data()) > 0;
}

// Bytes of b shared with a, cut to a character start in UTF-8 text and to at most cap.
size_t sharedPrefix(std::string_view a, std::string_view b, bool chars, size_t cap) {
  size_t k = 0;
  const size_t n = std::min({a.size(), b.size(), cap});
  while (k < n && a[k] == b[k]) ++k;
  // A continuation byte has 10 as its top bits. With C3 A9 before and C3 A8 now, one byte is
  // equal, but b[1] continues a character and k goes back to 0. When all of b is shared, k already
  // stands at a character's end.
  if (chars)
    while (k > 0 && k < b.size() && (uint8_t(b[k]) & 0xC0) == 0x80) --k;
  return k;
}

size_t growDensity(size_t density, size_t count, size_t maxEntries, const char *what,
                   std::vector<std::string> &summary) {
  // Rounded-up division: 10000 items with room for 3000 entries need a density of 4, so a wanted
  // density of 3 is raised and one of 5 stays. The summary gets a line only when it is raised.
  const size_t need = (count + maxEntries - 1) / maxEntries;
  if (need <= density) return density;
  summary.push_back(std::string(what) + " density grown from " + std::to_string(density) + " to " +
                    std::to_string(need) + " so that its index fits one resource");
  return need;
}

// A stream's pages, or false when the bit addresses cannot reach them all.
bool addPages(std::vector<Resource> &res, uint32_t type, const Bytes &stream, std::string &why) {
  const size_t count = (paddedSize(stream) + fmt::kPageSize - 1) / fmt::kPageSize;
  if (count > kMaxStreamPages) {
    why = "stream \"" + std::string{char(type >> 24), char(type >> 16), char(type >> 8), char(type)} + "\" needs " +
          std::to_string(count) + " pages of 32 KiB; a bit address reaches " + std::to_string(kMaxStreamPages) +
          " (512 MiB)";
    return false;
  }
  std::vector<Bytes> pages = streamPages(stream);
  for (size_t i = 0; i < pages.size(); ++i) res.push_back({type, uint32_t(i), std::move(pages[i])});
  return true;
}

bool buildTree(const TreeTexts &c, const DictOptions &opt, const TreeHeader &h, CodedTree &t, const char *what,
               std::string &why) {
  if (buildCodedTree(c, opt.codeLengthLimit, opt.fastTables, h, t, why)) return true;
  why = std::string(what) + ": " + why;
  return false;
}

// Writes the secondary index: keys front-coded in sorted order, a count of words for each, and the
// word numbers. The keys stay UTF-8 and are ordered by wideTable in single-byte dictionaries too.
// Needs the final word order and out.linkIndexBits, so encodeDictionary calls it after setting
// that width.
bool encodeSecondary(const Prepared &d, const DictOptions &opt, Encoded &out, std::vector<std::string> &summary,
                     std::string &why) {
  struct Item {
    std::string text;
    std::u16string wide;
    std::vector<uint32_t> values;
  };
  std::vector<Item> items;
  uint32_t maxCount = 1;
  for (const DictSecondaryItem &s : d.source->secondary) {
    const std::string place = at(s.where) + "secondary item " + quote(s.text) + ": ";
    Item it;
    if (s.text.empty() || !normalise(s.text, it.text, why)) {
      why = place + (s.text.empty() ? "empty text" : why);
      return false;
    }
    for (char c : it.text)
      if (uint8_t(c) < 0x20) {
        why = place + "holds a control character";
        return false;
      }
    if (it.text.size() > kMaxWord) {
      why = place + "longer than " + std::to_string(kMaxWord) + " bytes";
      return false;
    }
    if (s.words.empty()) {
      why = place + "points at no word";
      return false;
    }
    for (const std::string &w : s.words) {
      uint32_t n;
      if (!findWord(d, w, n)) {
        why = place + "no word " + quote(w);
        return false;
      }
      it.values.push_back(n);
    }
    it.wide = utf16(it.text);
    maxCount = std::max<uint32_t>(maxCount, uint32_t(it.values.size()));
    items.push_back(std::move(it));
  }
  // Equal keys fall back to their bytes and then, the sort being stable, to source order; keys
  // with the same text are not joined.
  std::stable_sort(items.begin(), items.end(), [&](const Item &a, const Item &b) {
    const int c = wideCompare(d, a.wide, b.wide);
    return c ? c < 0 : a.text < b.text;
  });

  const size_t maxEntries = (kMaxResource - fmt::kQuickCountSize) / fmt::kSecondaryEntry;
  const size_t density = growDensity(opt.quickDensity, items.size(), maxEntries, "secondary quick-access", summary);
  // The test asks whether the first eight units of item j sort after item j - 1. "abcdefghi" after
  // "abcdefgh" fails it: cut to eight units it equals its predecessor, and a search by the
  // sample's text could not tell them apart.
  const std::vector<size_t> points = samplePoints(items.size(), density, [&](size_t j) {
    return wideCompare(d, items[j].wide.substr(0, 8), items[j - 1].wide) > 0;
  });
  DenseIndex dense;
  dense.choose(items.size(), opt.denseDensity, [&](size_t j) {
    return wideCompare(d, utf16(DenseIndex::keyOf(items[j].text, true)), items[j - 1].wide) > 0;
  });
  std::vector<size_t> shared(items.size(), 0);
  TreeTexts prefixCounts(false), textCounts(true);
  for (size_t i = 0, p = 0; i < items.size(); ++i) {
    const bool sampled = p < points.size() && points[p] == i;
    if (sampled) ++p;
    // At a sample the decoder gets back only the sampled units of the word, so no more than their
    // UTF-8 bytes may be taken as shared; a dense point sets a limit of its own from its key.
    const size_t cap = dense.capShared(
        i, std::min(kMaxShared, sampled ? utf8(items[i].wide.substr(0, 8)).size() : kMaxShared),
        DenseIndex::keyOf(items[i].text, true));
    shared[i] = i ? sharedPrefix(items[i - 1].text, items[i].text, true, cap) : 0;
    // One is added so that a shared length of 0 becomes character 1, apart from the zero that ends
    // the symbol. The encode call below gets the same character without the zero.
    prefixCounts.addSymbol(std::string{char(shared[i] + 1), '\0'});
    textCounts.addText(std::string_view(items[i].text).substr(shared[i]));
  }
  CodedTree prefixTree, textTree;
  TreeHeader h;
  if (!buildTree(prefixCounts, opt, h, prefixTree, "\"Isht\"", why) ||
      !buildTree(textCounts, opt, h, textTree, "\"Ittr\"", why))
    return false;

  MsbBitWriter texts, counts, values;
  ParseScratch scratch;
  Bytes quick;
  putBe32(quick, uint32_t(points.size()));
  const unsigned countBits = bitsFor(maxCount);
  // Counts the values written so far, so that a reader who enters at a sample knows where its
  // values begin. Items with 2, 1 and 3 words have first values 0, 2 and 3.
  uint32_t firstValue = 0;
  for (size_t i = 0, p = 0; i < items.size(); ++i) {
    // The address has to be taken before this item's bits are added, for it is where the item
    // begins.
    if (dense.isPoint(i)) {
      uint32_t addr;
      if (!address(texts.bitCount(), addr, why)) return false;
      dense.add(uint32_t(i), firstValue, addr, DenseIndex::keyOf(items[i].text, true));
    }
    if (p < points.size() && points[p] == i) {
      ++p;
      uint32_t addr;
      if (!address(texts.bitCount(), addr, why)) return false;
      // These fields are little-endian, unlike the big-endian count in front. An entry is 28
      // bytes: three 32-bit numbers and eight units, with zeros after a short text.
      putLe32(quick, uint32_t(i));
      putLe32(quick, firstValue);
      putLe32(quick, addr);
      for (size_t k = 0; k < 8; ++k) putLe16(quick, k < items[i].wide.size() ? items[i].wide[k] : 0);
    }
    prefixTree.encode(std::string(1, char(shared[i] + 1)), texts, scratch);
    textTree.encode(std::string_view(items[i].text).substr(shared[i]), texts, scratch);
    counts.put(items[i].values.size(), countBits);
    for (uint32_t v : items[i].values) values.put(v, out.linkIndexBits);
    firstValue += uint32_t(items[i].values.size());
  }
  out.resources.push_back({fmt::kIqat, 0, quick});
  dense.write(fmt::kIsub, fmt::dense::entrySize(true, opt.version), points, 0, out.resources);
  out.resources.push_back({fmt::kIttr, 0, textTree.resource});
  out.resources.push_back({fmt::kIsht, 0, prefixTree.resource});
  if (!addPages(out.resources, fmt::kIcka, texts.bytes(), why) ||
      !addPages(out.resources, fmt::kIcnt, counts.bytes(), why) ||
      !addPages(out.resources, fmt::kIval, values.bytes(), why))
    return false;
  out.secondary = true;
  out.secondaryCount = uint32_t(items.size());
  out.countBits = countBits;
  summary.push_back(std::to_string(items.size()) + " secondary items, " + std::to_string(points.size()) +
                    " secondary quick-access entries");
  return true;
}

bool encodeInfos(const Prepared &d, Encoded &out, std::string &why) {
  for (size_t i = 0; i < d.source->infos.size(); ++i) {
    const DictInfo &info = d.source->infos[i];
    const std::string place = "information " + quote(info.name) + ": ";
    std::string name, text;
    if (!storeText(d, 0, info.name, name, why)) {
      why = place + "name " + why;
      return false;
    }
    // The first line break ends the name, so one inside it would turn the rest into piece text.
    if (name.find_first_of("\r\n") != std::string::npos) {
      why = place + "the name is one line";
      return false;
    }
    text = name + "\n";
    for (const DictPiece &p : info.pieces) {
      if (p.style > 99) {
        why = place + "styles of information pieces are 0 to 99";
        return false;
      }
      // A style missing from the map is no error here, unlike in translations: page 0 is used.
      const auto st = d.styles.find(p.style);
      const unsigned page = st != d.styles.end() ? st->second.codePage : 0;
      std::string stored;
      if (!storeText(d, page, p.text, stored, why)) {
        why = place + "piece " + quote(p.text) + " " + why;
        return false;
      }
      // A piece is a slash, two digits and its text with slashes doubled: style 7 with "a/b"
      // becomes "/07a//b". The two digits are the reason for the limit of 99.
      text += "/" + std::string{char('0' + p.style / 10), char('0' + p.style % 10)};
      for (char c : stored) text += c == '/' ? std::string("//") : std::string(1, c);
    }
    if (text.size() > kMaxResource) {
      why = place + std::to_string(text.size()) + " bytes; a resource holds 65535";
      return false;
    }
    out.resources.push_back({fmt::kInfo, uint32_t(i), Bytes(text.begin(), text.end())});
  }
  return true;
}

bool encodeLangs(const Prepared &d, Encoded &out, std::string &why) {
  for (size_t i = 0; i < d.source->langs.size(); ++i) {
    const DictLangStrings &l = d.source->langs[i];
    if (l.code.size() != 4) {
      why = "\"LANG\" record " + quote(l.code) + ": the code has four letters";
      return false;
    }
    Bytes b(l.code.begin(), l.code.end());
    // A record is fixed in size: 4 bytes of code and 11 slots of 128 bytes, 1412 in all; kinds
    // without a text keep their zeros.
    b.resize(4 + 128 * 11, 0);
    for (const auto &[kind, text] : l.texts) {
      std::string norm;
      if (kind > 10 || !normalise(text, norm, why) || utf16(norm).size() > 64) {
        why = "\"LANG\" record " + quote(l.code) + ": kind " + std::to_string(kind) + " " +
              (kind > 10     ? "is not 0 to 10"
               : why.empty() ? "is longer than 64 characters"
                             : why);
        return false;
      }
      const std::u16string u = utf16(norm);
      // Units go in low byte first, and kind 2 starts at byte 4 + 256 = 260. A text of 64 units
      // fills its slot and has no zero after it.
      for (size_t k = 0; k < u.size(); ++k) {
        b[4 + 128 * kind + 2 * k] = uint8_t(u[k]);
        b[4 + 128 * kind + 2 * k + 1] = uint8_t(u[k] >> 8);
      }
    }
    out.resources.push_back({fmt::kLang, uint32_t(i), b});
  }
  return true;
}

// Groups the items by type, in the order the types first appear, and gives each type index
// resources, data resources and one directory record. Items keep their source order within a type.
bool encodeMeta(const Prepared &d, Encoded &out, std::string &why) {
  std::vector<std::string> types;
  for (const DictMetaItem &m : d.source->meta) {
    if (m.type.size() != 4) {
      why = "meta item type " + quote(m.type) + " has not four characters";
      return false;
    }
    if (m.bytes.empty()) {
      why = "an empty meta item of type " + quote(m.type);
      return false;
    }
    if (std::find(types.begin(), types.end(), m.type) == types.end()) types.push_back(m.type);
  }
  if (types.empty()) return true;
  // The type's number becomes two hex digits in its resource types, which allows 0 to 255.
  if (types.size() > 256) {
    why = "more than 256 meta item types";
    return false;
  }
  Bytes directory;
  for (size_t t = 0; t < types.size(); ++t) {
    // Index and data resources get types of their own per item type.
    const uint32_t indexType = fourcc("MI" + hex2(unsigned(t))), dataType = fourcc("MD" + hex2(unsigned(t)));
    Bytes data, index;
    std::vector<Bytes> dataRes, indexRes;
    uint32_t count = 0;
    for (const DictMetaItem &m : d.source->meta) {
      if (m.type != types[t]) continue;
      // A full data resource is closed before the index entry is made, so the entry points at the
      // item's first byte, at offset 0 of the next resource, and not behind the last byte of the
      // full one. The clear() puts the moved-from vector back into a known state.
      if (data.size() == kMaxResource) dataRes.push_back(std::move(data)), data.clear();
      if (dataRes.size() > 0xFFFF) {
        why = "meta items of type " + quote(m.type) + " need more than 65535 resources";
        return false;
      }
      // An index entry takes 8 bytes: data resource number and offset in 16 bits each, then the
      // length in 32.
      putLe16(index, uint16_t(dataRes.size()));
      putLe16(index, uint16_t(data.size()));
      putLe32(index, uint32_t(m.bytes.size()));
      ++count;
      // Closed as soon as another entry would not fit: at 8 bytes each, 8191 entries take 65528 of
      // the 65535 bytes.
      if (index.size() + fmt::kMetaIndexEntry > kMaxResource) indexRes.push_back(std::move(index)), index.clear();
      // Items run on from one data resource into the next.
      for (size_t at = 0; at < m.bytes.size();) {
        if (data.size() == kMaxResource) dataRes.push_back(std::move(data)), data.clear();
        // An item of 100 bytes that begins at offset 65500 puts 35 bytes here and 65 into the next
        // resource.
        const size_t n = std::min(m.bytes.size() - at, kMaxResource - data.size());
        data.insert(data.end(), m.bytes.begin() + long(at), m.bytes.begin() + long(at + n));
        at += n;
      }
    }
    if (!data.empty()) dataRes.push_back(std::move(data));
    if (!index.empty()) indexRes.push_back(std::move(index));
    putBe32(directory, fourcc(types[t]));
    putBe32(directory, indexType);
    putBe32(directory, dataType);
    putLe32(directory, count);
    for (size_t i = 0; i < indexRes.size(); ++i) out.resources.push_back({indexType, uint32_t(i), indexRes[i]});
    for (size_t i = 0; i < dataRes.size(); ++i) out.resources.push_back({dataType, uint32_t(i), dataRes[i]});
  }
  out.resources.push_back({fmt::kMeta, 0, directory});
  return true;
}

// Entries of one unit of parallel work.
constexpr size_t kChunk = 2048;
// Passes that gather texts for the trees take at most this many units,
// each holding counts for every tree: for ten million entries a unit a
// kChunk held a quarter of a gigabyte of them.
constexpr size_t kTextUnits = 256;
// A sample of entries (every one when there are fewer) is what the symbols
// are chosen from: enough text for the choice to settle, and a choice that
// costs no more for ten million words than for a quarter of a million.
constexpr size_t kSampleEntries = size_t(1) << 18;

// Whether entry i is in the sample: one entry in `stride`, spread by a hash
// so that no period of the source lines up with the stride.
bool sampledEntry(size_t i, size_t stride) {
  if (stride <= 1) return true;
  // Unsigned multiplication wraps, and the shift brings the high half down, because the low bits
  // of the product depend only on the low bits of i. The result depends on i and stride alone, so
  // separate passes pick the same entries; entry 0 is in every sample.
  uint64_t x = uint64_t(i) * 0x9E3779B97F4A7C15ull;
  x ^= x >> 32;
  return x % stride == 0;
}

// The first failure of a parallel stage, by entry: the message a
// sequential pass would have given.
class FirstFailure {
 public:
  void set(size_t at, std::string why) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (at < at_) at_ = at, why_ = std::move(why);
  }
  // To be called only when the parallel stage has ended, as it takes no lock.
  bool failed(std::string &why) {
    if (at_ == SIZE_MAX) return false;
    why = why_;
    return true;
  }

 private:
  std::mutex lock_;
  size_t at_ = SIZE_MAX;
  std::string why_;
};

// The texts of every coded tree of the translations, for one chunk.
struct TranslationTexts {
  TreeTexts kinds{false};
  std::map<unsigned, TreeTexts> styles;
};

// One chunk's records: the bits of each entry's word and translation body,
// one after the other, and the lengths that cut them apart.
struct ChunkRecords {
  MsbBitWriter words, bodies;
  std::vector<uint32_t> wordBits, bodyBits;
};

// A coded tree to build: its texts, which `sample` (when given) completes
// with their sample on the tree's own thread first.
struct TreeWork {
  TreeTexts *texts;
  CodedTree *tree;
  TreeHeader header;
  std::string name;
  std::function<void(TreeTexts &)> sample;
};

// Builds the coded trees at once, one a thread.
bool buildTrees(const DictOptions &opt, std::vector<TreeWork> &work, std::string &why) {
  // Failures are keyed by the position in the work list, so the message comes from the first
  // failing tree and not from the quickest thread.
  FirstFailure failure;
  forChunks(opt, work.size(), 1, [&](size_t k, size_t, size_t) {
    TreeWork &w = work[k];
    if (w.sample) w.sample(*w.texts);
    std::string err;
    if (!buildTree(*w.texts, opt, w.header, *w.tree, w.name.c_str(), err)) failure.set(k, err);
  });
  return !failure.failed(why);
}

// The words' side: the quick-access and dense points, the shared prefixes
// they allow, and the texts of the word and prefix trees.
struct WordTexts {
  const Prepared &d;
  const DictOptions &opt;
  size_t density;
  std::vector<size_t> points;
  // Bytes, not vector<bool>: gather's threads write shared for neighbouring entries at once, which
  // packed bits would not allow.
  std::vector<uint8_t> isPoint, shared;
  DenseIndex dense;
  TreeTexts prefixTexts{false}, wordTexts;

  // Chooses the points from the sorted words alone, which is possible before any tree exists.
  // Keeps references to the dictionary and the options, which must outlive it.
  WordTexts(const Prepared &dict, const DictOptions &options, std::vector<std::string> &summary)
      : d(dict), opt(options), wordTexts(dict.unicode) {
    const size_t n = d.words.size();
    const size_t entrySize = fmt::quickEntrySize(d.unicode, opt.version);
    density =
        growDensity(opt.quickDensity, n, (kMaxResource - fmt::kQuickCountSize) / entrySize, "quick-access", summary);
    points = samplePoints(n, density, [&](size_t j) {
      const Sample s = sampleText(d.unicode, d.words[j].stored);
      if (d.unicode) return wideCompare(d, s.units, utf16(d.words[j - 1].stored)) > 0;
      return StrCMP(reinterpret_cast<const uint8_t *>(s.bytes.c_str()),
                    reinterpret_cast<const uint8_t *>(d.words[j - 1].stored.data()), d.byteTable.data()) > 0;
    });
    isPoint.assign(n, 0);
    for (size_t p : points) isPoint[p] = 1;
    dense.choose(n, opt.denseDensity, [&](size_t j) { return denseKeyAfter(d, j); });
  }

  // The shared prefixes and the trees' texts (a word whose translation's
  // length is stored ends in 1), added to the trees to build.
  void gather(const std::vector<uint8_t> &flagged, size_t textChunk, size_t stride, std::vector<CodedTree> &trees,
              std::vector<TreeWork> &work) {
    // Must run once, when flagged is final, because the mark becomes part of the counted text. The
    // trees are only queued here; buildTrees makes them.
    const size_t n = d.words.size();
    shared.assign(n, 0);
    std::vector<std::pair<TreeTexts, TreeTexts>> parts(chunkCount(n, textChunk),
                                                       {TreeTexts(false), TreeTexts(d.unicode)});
    forChunks(opt, n, textChunk, [&](size_t c, size_t begin, size_t end) {
      auto &[prefixes, suffixes] = parts[c];
      std::string text;
      for (size_t i = begin; i < end; ++i) {
        const PreparedWord &w = d.words[i];
        // The limits serve readers that start at a sample or dense point: such a word may share
        // only what its sample or key gives back. Where no limit interferes, "walking" after
        // "walked" shares 4 bytes: the prefix symbol is 5 and the text is "ing", with byte 1 after
        // it when flagged.
        size_t cap = isPoint[i] ? std::min(kMaxShared, sampleText(d.unicode, w.stored).storedLength) : kMaxShared;
        if (dense.isPoint(i)) cap = dense.capShared(i, cap, DenseIndex::keyOf(w.stored, d.unicode));
        shared[i] = uint8_t(i ? sharedPrefix(d.words[i - 1].stored, w.stored, d.unicode, cap) : 0);
        prefixes.addSymbol(std::string{char(shared[i] + 1), '\0'});
        text.assign(w.stored, shared[i]);
        if (flagged[i]) text.push_back('\x01');
        suffixes.addUnits(text);
        if (sampledEntry(i, stride)) suffixes.addSample(text);
      }
    });
    for (auto &[prefixes, suffixes] : parts)
      prefixTexts.merge(std::move(prefixes)), wordTexts.merge(std::move(suffixes));
    // The queue points into this object, so it must not move until buildTrees returns.
    work.push_back({&wordTexts, &trees[fmt::kWordTree], TreeHeader{}, "word tree", {}});
    work.push_back({&prefixTexts, &trees[fmt::kPrefixTree], TreeHeader{}, "prefix tree", {}});
  }
};

}  // namespace

// Works in passes, since each needs the ones before: texts of the translations, their trees, the
// jump width, the bodies, the words' records, and at last the joined streams. A pair must have
// been through prepareDictionary, because links store its word numbers. On false, the output may
// be partly filled.
bool encodeDictionary(const Prepared &d, const Prepared *pair, const DictOptions &opt, Encoded &out,
                      std::vector<std::string> &summary, std::string &why) {
  const size_t n = d.words.size();
  const bool wordStream = opt.version >= fmt::kWordStreamVersion;
  out = Encoded{};
  out.wordCount = uint32_t(n);
  // Wide enough for the highest word number of either dictionary: 1000 words with a pair of 3000
  // need 12 bits for 2999. The 1 in the maximum keeps the subtraction from wrapping when there are
  // no words.
  out.linkIndexBits = bitsFor(std::max<size_t>({n, pair ? pair->words.size() : 0, 1}) - 1);
  const size_t chunks = chunkCount(n, kChunk);
  // For ten million words a unit holds 39063 entries and the stride is 39; up to 524288 words
  // units stay at 2048 entries, and up to 262144 words every entry is sampled.
  const size_t textChunk = std::max(kChunk, (n + kTextUnits - 1) / kTextUnits);
  const size_t stride = (n + kSampleEntries - 1) / kSampleEntries;
  StageProgress progress(opt, "encode", n);
  FirstFailure failure;

  // The units of the kind strings and of each coded style; each tree's
  // thread gathers its sample itself (joining samples gathered by chunk took
  // longer than the choice of most trees).
  std::vector<TranslationTexts> parts(chunkCount(n, textChunk));
  forChunks(opt, n, textChunk, [&](size_t c, size_t begin, size_t end) {
    TranslationTexts &t = parts[c];
    // Each chunk gets texts for each coded style, used or not, so that at() below finds any coded
    // style a piece names.
    for (const auto &[number, st] : d.styles)
      if (st.kind == StyleKind::kCoded) t.styles.emplace(number, TreeTexts(d.unicode));
    std::string kind, err;
    std::vector<CodedPiece> pieces;
    for (size_t i = begin; i < end; ++i) {
      if (!resolvePieces(d, pair, i, kind, pieces, err)) return failure.set(i, err);
      t.kinds.addUnits(kind);
      for (const CodedPiece &p : pieces)
        if (d.styles.at(p.tree).kind == StyleKind::kCoded) t.styles.at(p.tree).addUnits(p.text);
    }
  });
  if (failure.failed(why)) return false;
  std::vector<uint32_t> sampled;
  for (size_t i = 0; i < n; ++i)
    if (sampledEntry(i, stride)) sampled.push_back(uint32_t(i));
  TranslationTexts all;
  std::vector<TreeWork> work;
  std::vector<CodedTree> trees(d.treeCount);
  std::vector<Bytes> treeRes(d.treeCount);
  for (const auto &[t, st] : d.styles) {
    TreeHeader h;
    h.codePage = uint8_t(st.codePage);
    std::string err;
    storeText(d, st.codePage, st.prefix, h.prefix, err);
    storeText(d, st.codePage, st.suffix, h.suffix, err);
    if (st.kind == StyleKind::kCoded) {
      all.styles.emplace(t, TreeTexts(d.unicode));
      // Copies captured by value, because the sample function runs in buildTrees, after this
      // iteration's t and st are gone. The rest is captured by reference and lives until then.
      const unsigned number = t, page = st.codePage;
      const auto sample = [&, number, page](TreeTexts &texts) {
        std::string text, unused;  // every text was stored once above
        for (uint32_t i : sampled)
          for (const DictPiece &p : d.words[i].entry->pieces)
            if (p.style == number && storeText(d, page, p.text, text, unused)) texts.addSample(text);
      };
      // The map's nodes stay where they are, so the pointer to these texts holds while further
      // styles are added. They are still empty and get filled by the merge below, before
      // buildTrees.
      work.push_back({&all.styles.at(t), &trees[t], h, "tree " + std::to_string(t), sample});
    } else if (st.kind == StyleKind::kLiteral) {
      h.kind = fmt::kLiteralTree;
      std::string body;
      storeText(d, st.codePage, st.literal, body, err);
      body.push_back('\0');  // the decoder copies the body as the piece, terminator included
      treeRes[t] = plainTree(h, body);
    } else {
      h.kind = fmt::kLinkTree;
      h.linkType = uint8_t(st.link);
      treeRes[t] = plainTree(h, "");
    }
  }
  const auto sampleKinds = [&](TreeTexts &texts) {
    std::string kind;
    for (uint32_t i : sampled) {
      kind.clear();
      for (const DictPiece &p : d.words[i].entry->pieces) kind.push_back(char(p.style));
      texts.addSample(kind);
    }
  };
  work.push_back({&all.kinds, &trees[fmt::kKindTree], TreeHeader{}, "kind tree", sampleKinds});
  for (TranslationTexts &p : parts) {
    all.kinds.merge(std::move(p.kinds));
    for (auto &[t, texts] : p.styles) all.styles.at(t).merge(std::move(texts));
  }
  parts.clear();

  // The words' trees are built with these unless the words' texts depend on
  // the translations' lengths.
  std::vector<uint8_t> flagged(n, opt.lengths == LengthMode::kAll);
  WordTexts wordTexts(d, opt, summary);
  // With kAbove the mark at a word's end depends on the length of its translation, which is known
  // only once the translations' trees exist; the words' trees then wait for a second round. In the
  // other modes all trees are built together.
  const bool wordsFirst = opt.lengths != LengthMode::kAbove;
  if (wordsFirst) wordTexts.gather(flagged, textChunk, stride, trees, work);
  if (!buildTrees(opt, work, why)) return false;
  // Cleared before the texts are dropped, since its entries point into them.
  work.clear();
  all = TranslationTexts{};
  for (const auto &[t, st] : d.styles)
    if (st.kind == StyleKind::kCoded) treeRes[t] = trees[t].resource;

  // Jump fields: their width is the longest jump's unless it is given.
  const uint32_t threshold = opt.longKindThreshold;
  if (threshold) {
    std::vector<uint64_t> longest(chunks, 0);
    if (!opt.jumpBits) {
      forChunks(opt, n, kChunk, [&](size_t c, size_t begin, size_t end) {
        std::string kind, err;
        std::vector<CodedPiece> pieces;
        ParseScratch scratch;
        for (size_t i = begin; i < end; ++i) {
          if (!resolvePieces(d, pair, i, kind, pieces, err)) return failure.set(i, err);
          if (kind.size() < threshold) continue;
          // This sum must equal what the next pass writes into rest for the same entry: links at
          // full width, coded texts by their codes, literals and other links nothing.
          uint64_t bits = 0;
          for (const CodedPiece &p : pieces) {
            if (p.link >= 0)
              bits += out.linkIndexBits;
            else if (d.styles.at(p.tree).kind == StyleKind::kCoded)
              bits += trees[p.tree].bits(p.text, scratch);
          }
          longest[c] = std::max(longest[c], bits);
        }
      });
      if (failure.failed(why)) return false;
    }
    const uint64_t longestJump = *std::max_element(longest.begin(), longest.end());
    out.longKindThreshold = threshold;
    out.jumpBits = opt.jumpBits ? opt.jumpBits : bitsFor(longestJump);
  }

  // Translation bodies: kind, jump field, pieces.
  std::vector<ChunkRecords> records(chunks);
  std::vector<uint64_t> longestBody(chunks, 0);
  forChunks(opt, n, kChunk, [&](size_t c, size_t begin, size_t end) {
    ChunkRecords &r = records[c];
    r.bodyBits.reserve(end - begin);
    std::string kind, err;
    std::vector<CodedPiece> pieces;
    ParseScratch scratch;
    // The pieces are written aside first, because their length in bits goes into the jump field
    // that stands before them.
    MsbBitWriter rest;
    for (size_t i = begin; i < end; ++i) {
      if (!resolvePieces(d, pair, i, kind, pieces, err)) return failure.set(i, err);
      rest.clear();
      for (const CodedPiece &p : pieces) {
        if (p.link >= 0)
          rest.put(uint64_t(p.link), out.linkIndexBits);
        else if (d.styles.at(p.tree).kind == StyleKind::kCoded)
          trees[p.tree].encode(p.text, rest, scratch);
      }
      const uint64_t start = r.bodies.bitCount();
      trees[fmt::kKindTree].encode(kind, r.bodies, scratch);
      if (threshold && kind.size() >= threshold) {
        // A given width may be too small: 300 bits do not fit a field of 8 bits (300 >> 8 is 1)
        // but fit one of 9. Shifting a 64-bit number by 64 or more is undefined, hence the first
        // test.
        if (out.jumpBits < 64 && (rest.bitCount() >> out.jumpBits) != 0)
          return failure.set(i, "a jump of " + std::to_string(rest.bitCount()) + " bits does not fit a jump field of " +
                                    std::to_string(out.jumpBits) + " bits");
        r.bodies.put(rest.bitCount(), out.jumpBits);
      }
      r.bodies.append(rest);
      // The length covers kind, jump field and pieces, but not the length field itself.
      const uint64_t bits = r.bodies.bitCount() - start;
      if (bits > UINT32_MAX) return failure.set(i, "a translation of " + std::to_string(bits) + " bits");
      r.bodyBits.push_back(uint32_t(bits));
      // Strictly above: with lengthAbove at 100, a body of 100 bits gets no length field and one
      // of 101 does. Only flagged bodies count towards the field's width.
      flagged[i] = opt.lengths == LengthMode::kAll || (opt.lengths == LengthMode::kAbove && bits > opt.lengthAbove);
      if (flagged[i]) longestBody[c] = std::max(longestBody[c], bits);
    }
    progress.advance(end - begin);
  });
  if (failure.failed(why)) return false;
  // A width given in the options was limited to 32 by prepareDictionary; this catches a derived
  // one.
  if (out.jumpBits > 32) {
    why = "a jump field of more than 32 bits";
    return false;
  }
  if (std::find(flagged.begin(), flagged.end(), 1) != flagged.end()) {
    const uint64_t longest = *std::max_element(longestBody.begin(), longestBody.end());
    out.lengthBits = bitsFor(longest);
    if (out.lengthBits > 32) {
      why = "a translation of " + std::to_string(longest) + " bits is too long for a length field";
      return false;
    }
  }

  if (!wordsFirst) {
    wordTexts.gather(flagged, textChunk, stride, trees, work);
    if (!buildTrees(opt, work, why)) return false;
  }
  const std::vector<size_t> &points = wordTexts.points;
  const std::vector<uint8_t> &isPoint = wordTexts.isPoint, &shared = wordTexts.shared;
  DenseIndex &dense = wordTexts.dense;
  const size_t density = wordTexts.density;
  for (unsigned t : {fmt::kWordTree, fmt::kPrefixTree, fmt::kKindTree}) treeRes[t] = trees[t].resource;

  // Word records.
  forChunks(opt, n, kChunk, [&](size_t c, size_t begin, size_t end) {
    ChunkRecords &r = records[c];
    r.wordBits.reserve(end - begin);
    ParseScratch scratch;
    std::string text;
    for (size_t i = begin; i < end; ++i) {
      const uint64_t start = r.words.bitCount();
      // The records must repeat what gather counted, for the trees were built from those texts:
      // the prefix length plus one, then the rest of the word with its mark.
      trees[fmt::kPrefixTree].encode(std::string(1, char(shared[i] + 1)), r.words, scratch);
      text.assign(d.words[i].stored, shared[i]);
      if (flagged[i]) text.push_back('\x01');
      trees[fmt::kWordTree].encode(text, r.words, scratch);
      r.wordBits.push_back(uint32_t(r.words.bitCount() - start));
    }
  });

  // The streams, chunk by chunk in order; each chunk's bits go once joined.
  MsbBitWriter words, articles;
  // Without a word stream the words go into the article stream ahead of their translations; the
  // separate writer stays empty then and word addresses are 0.
  MsbBitWriter &wordOut = wordStream ? words : articles;
  Bytes quick;
  putBe32(quick, uint32_t(points.size()));
  for (size_t c = 0; c < chunks; ++c) {
    ChunkRecords &r = records[c];
    // Positions within the chunk's own bits, moved on by the stored lengths, as records are not
    // aligned to bytes.
    uint64_t wordAt = 0, bodyAt = 0;
    for (size_t k = 0, i = c * kChunk; k < r.bodyBits.size(); ++k, ++i) {
      // Both addresses are read before this entry adds bits to either stream, so they mark its
      // start.
      if (dense.isPoint(i)) {
        uint32_t articleAddress, wordAddress;
        if (!address(articles.bitCount(), articleAddress, why) || !address(words.bitCount(), wordAddress, why))
          return false;
        dense.add(uint32_t(i), articleAddress, wordAddress, DenseIndex::keyOf(d.words[i].stored, d.unicode));
      }
      if (isPoint[i]) {
        uint32_t articleAddress, wordAddress;
        if (!address(articles.bitCount(), articleAddress, why) || !address(words.bitCount(), wordAddress, why))
          return false;
        putBe32(quick, uint32_t(i));
        putBe32(quick, articleAddress);
        // The field is also present for a Unicode dictionary without a word stream, where it is 0.
        if (wordStream || d.unicode) putBe32(quick, wordAddress);
        const Sample s = sampleText(d.unicode, d.words[i].stored);
        if (d.unicode) {
          for (size_t u = 0; u < fmt::quick::kTextUnits; ++u) putLe16(quick, u < s.units.size() ? s.units[u] : 0);
        } else {
          Bytes text(s.bytes.begin(), s.bytes.end());
          text.resize(8, 0);
          quick.insert(quick.end(), text.begin(), text.end());
        }
      }
      // One entry's parts keep a fixed order: word, length field if flagged, body. The mark in the
      // word tells that a length field follows, so flagged must be unchanged since the words were
      // encoded.
      wordOut.appendRange(r.words, wordAt, r.wordBits[k]);
      wordAt += r.wordBits[k];
      if (flagged[i]) articles.put(r.bodyBits[k], out.lengthBits);
      articles.appendRange(r.bodies, bodyAt, r.bodyBits[k]);
      bodyAt += r.bodyBits[k];
    }
    r = ChunkRecords{};
  }
  records.clear();

  std::vector<Resource> &res = out.resources;
  res.push_back({fmt::kQidx, 0, quick});
  // True also in kAbove mode when every body happens to be above the limit.
  const bool allLengths = std::find(flagged.begin(), flagged.end(), 0) == flagged.end();
  dense.write(fmt::kQsub, fmt::dense::entrySize(false, opt.version), points, allLengths ? fmt::dense::kAllLengths : 0,
              res);
  for (unsigned t = 0; t < d.treeCount; ++t) res.push_back({fmt::kTree, t, treeRes[t]});
  size_t fastCount = 0;
  for (unsigned t = 0; t < d.treeCount; ++t)
    if (!trees[t].fast.empty()) res.push_back({fmt::kTfst, t, trees[t].fast}), ++fastCount;
  if (!addPages(res, fmt::kArry, articles.take(), why) || (wordStream && !addPages(res, fmt::kHwrd, words.take(), why)))
    return false;

  // Unicode uses a bit for each unit: 0x41 sets bit 1 of byte 8. A single-byte dictionary uses a
  // whole byte for each value. Only headwords are counted, not translations.
  Bytes symb(d.unicode ? fmt::kSymbolsUnicodeBytes : fmt::kSymbolsBytes, 0);
  std::u16string units;
  for (const PreparedWord &w : d.words) {
    if (d.unicode) {
      utf16Into(w.stored, units);
      for (char16_t u : units) symb[u / 8] |= uint8_t(1 << (u % 8));
    } else {
      for (char c : w.stored) symb[uint8_t(c)] = 1;
    }
  }
  res.push_back({fmt::kSymb, 0, symb});
  if (d.unicode) {
    res.push_back({fmt::kComp, 0, d.wideTable});
    if (!d.secondTable.empty()) res.push_back({fmt::kComp, 1, d.secondTable});
  } else {
    Bytes comp;
    for (uint32_t v : d.byteTable) putBe32(comp, v);
    res.push_back({fmt::kComp, 0, comp});
    // The resource number equals the page number that the style headers carry.
    for (size_t i = 0; i < d.pages.size(); ++i) res.push_back({fmt::kUnic, uint32_t(i), codePageResource(d.pages[i])});
  }
  const DictSource &s = *d.source;
  if (s.phon) res.push_back({fmt::kPhon, 0, *s.phon});
  if (!encodeInfos(d, out, why)) return false;
  if (s.vers) res.push_back({fmt::kVers, 0, *s.vers});
  if (!encodeLangs(d, out, why) || !encodeMeta(d, out, why)) return false;
  if (!s.secondary.empty() && !encodeSecondary(d, opt, out, summary, why)) return false;

  if (d.headwordIndex) {
    // An entry's own number goes before the word's group, which fills the gaps. The loop that
    // writes the values must use the same rule, as the width comes from this maximum.
    uint32_t maxValue = 0;
    for (const PreparedWord &w : d.words) maxValue = std::max(maxValue, w.entry->headwordIndex.value_or(w.group));
    out.headwordIndex = true;
    out.headwordIndexBits = bitsFor(maxValue);
    MsbBitWriter ihvl;
    // Written in word order at one width, so the word number times the width gives a value's bit
    // position.
    for (const PreparedWord &w : d.words) ihvl.put(w.entry->headwordIndex.value_or(w.group), out.headwordIndexBits);
    if (!addPages(res, fmt::kIhvl, ihvl.bytes(), why)) return false;
  }
  summary.push_back(std::to_string(n) + " words, " + std::to_string(points.size()) +
                    " quick-access entries (one every " + std::to_string(density) + " words), " +
                    std::to_string(d.treeCount) + " trees, " + std::to_string(fastCount) + " fast tables");
  return true;
}

}  // namespace trvtools::dictc
