/*
 * Makes importer inputs byte by byte, and brings sources and compiled dictionaries to plain values
 * that tests can compare. StarDictWriter::write builds index and data in memory, packs the data
 * with gzip when asked, and writes through the caller's TempDir. On the way back decodeAll drives
 * the decoder, which calls collect; collect adds the text to a Collector reached through the
 * context's callbackData. expectedOf gives the same form straight from a source, so the two lists
 * match once sorted.
 */
#include "tests/dictimport/ImportTestSupport.h"

#include <zlib.h>

#include "tarvik/decoder.h"
#include "tarvik/errors.h"

namespace importtest {

using namespace trvtools::dictimport;

std::string show(const std::vector<trvtools::dictc::DictPiece> &pieces) {
  std::string out;
  for (const auto &p : pieces) {
    // Indexed by style: 3 is T, 11 is _, 13 is Q. The size less the closing zero byte is 14, so
    // styles from 14 up show as ?.
    static const char kLetters[] = "???THPSNXOL_KQ";
    if (!out.empty()) out += ' ';
    out += p.style < sizeof kLetters - 1 ? kLetters[p.style] : '?';
    out += "[" + p.text + "]";
  }
  return out;
}

std::string joined(const std::vector<trvtools::dictc::DictPiece> &pieces) {
  std::string out;
  for (const auto &p : pieces) out += p.text;
  return out;
}

trvtools::Bytes bytes(const std::string &s) { return trvtools::Bytes(s.begin(), s.end()); }

std::string gzip(const std::string &data, bool dictzip) {
  z_stream z{};
  // Window bits of -15 give a bare deflate stream, so the header, with its optional extra field,
  // and the trailer can be written by hand below.
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // deflateBound leaves room for the whole result, so one call with Z_FINISH is enough.
  std::string raw(deflateBound(&z, uLong(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef *>(raw.data());
  z.avail_out = uInt(raw.size());
  deflate(&z, Z_FINISH);
  raw.resize(z.total_out);
  deflateEnd(&z);
  auto le16 = [](std::string &s, uint32_t v) { s += char(v & 0xFF), s += char(v >> 8 & 0xFF); };
  std::string out = {'\x1f', '\x8b', '\x08', dictzip ? '\x04' : '\x00', 0, 0, 0, 0, 0, '\x03'};
  if (dictzip) {
    // "RA" subfield: version 1, chunk length, one chunk of this size.
    std::string ra;
    // A single chunk describes at most 58315 bytes of data, and le16 keeps just the low 16 bits of
    // the packed size.
    le16(ra, 1), le16(ra, 58315), le16(ra, 1), le16(ra, uint32_t(raw.size()));
    std::string extra = "RA";
    le16(extra, uint32_t(ra.size()));
    extra += ra;
    le16(out, uint32_t(extra.size()));
    out += extra;
  }
  out += raw;
  const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef *>(data.data()), uInt(data.size())));
  for (uint32_t v : {crc, uint32_t(data.size())})
    for (int k = 0; k < 4; ++k) out += char(v >> (8 * k) & 0xFF);
  return out;
}

std::string be(uint64_t v, int n) {
  std::string out;
  for (int k = n - 1; k >= 0; --k) out += char(v >> (8 * k) & 0xFF);
  return out;
}

std::string StarDictWriter::write(const trvtest::TempDir &dir, const std::string &name,
                                  const std::vector<StarDictWord> &words) const {
  std::string idx, data;
  for (const StarDictWord &w : words) {
    // The offset is the size of data before this article is added: articles of 3 and 5 bytes start
    // at 0 and 3.
    idx += w.word + '\0' + be(data.size(), offsets64 ? 8 : 4) + be(w.data.size(), 4);
    data += w.data;
  }
  // Added before idxfilesize is taken, so that size covers these bytes while wordcount leaves them
  // out.
  idx += extraIdx;
  std::string ifo = "StarDict's dict ifo file\nversion=" + std::string(offsets64 ? "3.0.0" : "2.4.2") +
                    "\nbookname=Test book\nwordcount=" + std::to_string(words.size()) +
                    "\nidxfilesize=" + std::to_string(idx.size()) + "\nauthor=Tester\n";
  if (!types.empty()) ifo += "sametypesequence=" + types + "\n";
  if (offsets64) ifo += "idxoffsetbits=64\n";
  if (!syn.empty()) {
    std::string s;
    for (const auto &[text, n] : syn) s += text + '\0' + be(n, 4);
    dir.write(name + ".syn", bytes(s));
    ifo += "synwordcount=" + std::to_string(syn.size()) + "\n";
  }
  dir.write(name + ".idx", bytes(idx));
  if (dict == 0)
    dir.write(name + ".dict", bytes(data));
  else
    dir.write(name + ".dict.dz", bytes(gzip(data, dict == 2)));
  return dir.write(name + ".ifo", bytes(ifo));
}

namespace {

struct Collector {
  std::vector<Delivered> all;
};

int collect(ExtractorContext *ctx, const void *text, int32_t code) {
  Collector &c = *static_cast<Collector *>(ctx->callbackData);
  const std::u16string t = text ? trvtest::units(static_cast<const uint16_t *>(text)) : u"";
  // A start code opens a translation; other codes from 0 up are pieces of the latest one. Other
  // negative codes, and pieces before any start, are dropped.
  if (code == TRV_TRANSLATION_START)
    c.all.push_back({t, {}});
  else if (code >= 0 && !c.all.empty())
    c.all.back().pieces.push_back({code, t});
  return 0;
}

}  // namespace

std::vector<Delivered> decodeAll(const std::string &folder, const std::string &id, std::string &error) {
  Collector c;
  ExtractorContext ctx{};
  int rc = ExtractorInit(&ctx, trvtools::identifier(id), collect, &c, folder.c_str());
  if (rc == kTrvOk && ctx.pairDictId != 0) rc = ExtractorInitTranslations(&ctx);
  if (rc == kTrvOk) {
    ExtractorPositionReset(&ctx);
    const uint32_t count = ctx.wordCount;
    for (uint32_t n = 0; n < count && rc == kTrvOk; ++n) {
      const uint16_t *w = nullptr;
      rc = ExtractorDecodeNextWordW(&ctx, 1, &w);
    }
  }
  // Success leaves error as it was, so callers must pass it empty. After a failure, what was
  // delivered so far is still returned.
  if (rc != kTrvOk) error = "decoder code " + std::to_string(rc);
  ExtractorClose(&ctx);
  return c.all;
}

std::vector<Delivered> expectedOf(const trvtools::dictc::DictSource &s) {
  std::vector<Delivered> out;
  for (const auto &e : s.entries) {
    Delivered d{trvtest::widen(e.word), {}};
    for (const auto &p : e.pieces) d.pieces.push_back({int(p.style), trvtest::widen(p.text)});
    out.push_back(d);
  }
  return out;
}

}  // namespace importtest
