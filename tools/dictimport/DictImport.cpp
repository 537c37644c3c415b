// What the importers share: the styles, text checks and splitting, progress,
// gzip files, link resolution, and the import-compile-write road.
#include "tools/dictimport/DictImport.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "tools/dictc/DictWork.h"
#include "tools/dictimport/Cedict.h"
#include "tools/dictimport/DictImportInternal.h"

namespace trvtools::dictimport {

using dictc::DictPiece;
using dictc::DictStyle;
using dictc::LinkKind;

// Turns dictionary files into compiler sources and, through buildFromInputs, into written
// dictionaries. readInput picks a reader by file suffix and fills an Imported, whose references
// point at pieces by entry and piece index; resolveLinks then settles each one against the
// headwords of the dictionary and its pair, so pieces must not move between those two steps. The
// detail helpers serve the readers: appendText builds pieces, checkText and checkWord decide what
// an entry may hold, and Meter paces the progress calls. Failures come back as false with a text
// in error, while refusals and counts travel in the report.
std::vector<DictStyle> importStyles() {
  return {DictStyle::coded(kTranslation),
          DictStyle::coded(kHeadword),
          DictStyle::coded(kPronunciation),
          DictStyle::coded(kPartOfSpeech),
          DictStyle::coded(kSenseNumber),
          DictStyle::coded(kExample),
          DictStyle::coded(kNote),
          DictStyle::coded(kLabel),
          DictStyle::coded(kPlain),
          DictStyle::linkTo(kLink, LinkKind::kSameDict),
          DictStyle::linkTo(kPairLink, LinkKind::kPairDict)};
}

namespace detail {

namespace {

// Length of the UTF-8 sequence starting with byte c; 0 for a byte that
// cannot start one.
size_t sequenceLength(uint8_t c) {
  if (c < 0x80) return 1;
  // C0 and C1 are left out because they could only start an overlong form of an ASCII character.
  // Continuation bytes (80 to BF) and F5 upwards fall through to 0.
  if (c >= 0xC2 && c < 0xE0) return 2;
  if (c >= 0xE0 && c < 0xF0) return 3;
  if (c >= 0xF0 && c < 0xF5) return 4;
  return 0;
}

double now() {
  using namespace std::chrono;
  // A steady clock, so that setting the system time during an import cannot distort the rates.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void appendText(std::vector<DictPiece> &pieces, unsigned style, std::string_view text) {
  constexpr size_t kMax = 255;
  while (!text.empty()) {
    if (pieces.empty() || pieces.back().style != style || pieces.back().text.size() >= kMax)
      pieces.push_back({style, ""});
    std::string &last = pieces.back().text;
    const size_t room = std::min(text.size(), kMax - last.size());
    // Back off to a character boundary: a piece never ends inside a sequence.
    size_t take = room;
    while (take < text.size() && take > 0 && (uint8_t(text[take]) & 0xC0) == 0x80) --take;
    if (take == 0) {
      if (!last.empty()) {  // the character goes whole into a piece of its own
        pieces.push_back({style, ""});
        continue;
      }
      take = room;  // no boundary within a whole piece (not UTF-8): cut anyway, so every turn moves on
    }
    last.append(text.substr(0, take));
    text.remove_prefix(take);
  }
}

std::vector<DictPiece> headwordLine(std::string_view word) {
  std::vector<DictPiece> pieces;
  appendText(pieces, kHeadword, word);
  appendText(pieces, kPlain, "\n");
  return pieces;
}

std::string checkText(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const uint8_t c = uint8_t(text[i]);
    const size_t n = sequenceLength(c);
    if (n == 0 || i + n > text.size()) return "invalid UTF-8 at byte " + std::to_string(i);
    for (size_t k = 1; k < n; ++k)
      if ((uint8_t(text[i + k]) & 0xC0) != 0x80) return "invalid UTF-8 at byte " + std::to_string(i);
    if (n == 3 && ((c == 0xE0 && uint8_t(text[i + 1]) < 0xA0) || (c == 0xED && uint8_t(text[i + 1]) >= 0xA0)))
      return "invalid UTF-8 at byte " + std::to_string(i);
    if (n == 4 && ((c == 0xF0 && uint8_t(text[i + 1]) < 0x90) || (c == 0xF4 && uint8_t(text[i + 1]) >= 0x90)))
      return "invalid UTF-8 at byte " + std::to_string(i);
    i += n;
  }
  return "";
}

std::string checkWord(std::string_view word) {
  if (word.empty()) return "an empty headword";
  // The limit counts bytes, not characters: 341 three-byte characters make 1023 and pass, 342 make
  // 1026 and do not.
  if (word.size() > 1023) return "a headword of " + std::to_string(word.size()) + " bytes; at most 1023";
  for (char c : word)
    if (uint8_t(c) < 0x20 || c == 0x7F) return "the headword holds a control character";
  return checkText(word);
}

// Only a reference to fn is kept, so the function must outlive the meter. The clock starts here,
// which makes the rate an average since construction.
Meter::Meter(const ProgressFn &fn, std::string phase, size_t total)
    : fn_(fn), phase_(std::move(phase)), total_(total), start_(now()) {}

// done is the running count, not an increment, and must not fall below the last reported one: the
// unsigned difference would wrap and report at once.
void Meter::tick(size_t done) {
  if (fn_ && done - last_ >= 4096) report(done);
}

void Meter::finish(size_t done) {
  if (fn_) report(done);
}

void Meter::report(size_t done) {
  last_ = done;
  Progress p;
  p.phase = phase_;
  p.done = done;
  p.total = total_;
  const double elapsed = now() - start_;
  p.perSecond = elapsed > 0 ? double(done) / elapsed : 0;
  // The comparison keeps the unsigned subtraction from wrapping and leaves secondsLeft at 0 when
  // the total is unknown. With 4096 of 12288 done in 2 seconds, the rate is 2048 and 4 seconds are
  // left.
  if (p.perSecond > 0 && total_ > done) p.secondsLeft = double(total_ - done) / p.perSecond;
  fn_(p);
}

std::string latin1(std::string_view s, size_t max) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const uint8_t c = uint8_t(s[i]);
    if (c < 0x80) {
      out.push_back(char(c));
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < s.size() && (uint8_t(s[i + 1]) & 0xC0) == 0x80) {
      // The low two bits of the lead byte become the top two of the result: C3 A9 gives C0 | 29 =
      // E9, "é".
      out.push_back(char((c & 0x03) << 6 | (uint8_t(s[i + 1]) & 0x3F)));
      ++i;
    } else {
      return "";
    }
    if (uint8_t(out.back()) < 0x20) return "";
  }
  // A text that is too long gives an empty result, not a shortened one.
  return out.size() <= max ? out : "";
}

bool readFileMaybeGzip(const std::string &path, std::string &out, std::string &error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be opened";
    return false;
  }
  std::ostringstream all;
  all << in.rdbuf();
  std::string raw = std::move(all).str();
  // Only the input stream is tested. An empty file sets the fail bit of the output stream, yet
  // counts as read and gives an empty text.
  if (in.bad()) {
    error = path + ": read error";
    return false;
  }
  if (raw.size() < 2 || uint8_t(raw[0]) != 0x1F || uint8_t(raw[1]) != 0x8B) {
    out = std::move(raw);
    return true;
  }
  // gzip; the dictzip chunk table is an extra field that inflate skips.
  z_stream z{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
  // format.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
    error = path + ": cannot start inflating";
    return false;
  }
  out.clear();
  z.next_in = reinterpret_cast<Bytef *>(raw.data());
  z.avail_in = uInt(raw.size());
  char buf[1 << 16];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef *>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    out.append(buf, sizeof buf - z.avail_out);
    // A full output buffer may mean that more is pending, so only spare room together with used-up
    // input proves that the data ended early.
    if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
      rc = Z_DATA_ERROR;  // the stream stops before its end
      break;
    }
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END) {
    error = path + ": corrupt or truncated gzip data";
    return false;
  }
  return true;
}

}  // namespace detail

namespace {

// The form the compiler compares link targets in: into `out` when the text
// is not its own, which nearly every text is (checked on its bytes).
const std::string &nfc(const std::string &text, std::string &out) {
  UErrorCode st = U_ZERO_ERROR;
  const icu::Normalizer2 *n = icu::Normalizer2::getNFCInstance(st);
  if (U_FAILURE(st) || (n->isNormalizedUTF8(text, st) && U_SUCCESS(st))) return text;
  st = U_ZERO_ERROR;
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  if (n->isNormalized(u, st) && U_SUCCESS(st)) return text;
  st = U_ZERO_ERROR;
  const icu::UnicodeString norm = n->normalize(u, st);
  if (U_FAILURE(st)) return text;
  out.clear();
  norm.toUTF8String(out);
  return out;
}

// The words of a source in the form links are compared in.
class WordSet {
 public:
  explicit WordSet(const dictc::DictSource &s) : words_(s.entries.size()) {
    normal_.resize(words_.size());
    dictc::forChunks({}, words_.size(), 4096, [&](size_t, size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i) words_[i] = nfc(s.entries[i].word, normal_[i]);
    });
    index_.build(words_.size(), [&](size_t i) { return words_[i]; });
  }
  WordSet() = default;
  WordSet(const WordSet &) = delete;  // the views may be of its own forms
  WordSet &operator=(const WordSet &) = delete;
  bool contains(std::string_view text) const {
    uint32_t unused;
    return index_.find(text, [&](uint32_t i) { return words_[i]; }, unused);
  }

 private:
  std::vector<std::string> normal_;  // forms that differ from the word
  std::vector<std::string_view> words_;
  dictc::TextIndex index_;
};

bool endsWith(const std::string &s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool exists(const std::string &path) { return std::ifstream(path, std::ios::binary).good(); }

// A table's columns as an imported article: the headword line, then the
// translation and each further column on a line of its own (run together
// they read as one word), in the imported styles.
void tableArticles(dictc::DictSource &s) {
  s.punctuationIgnorable = true;
  s.styles = importStyles();
  for (dictc::DictEntry &e : s.entries) {
    // Room made once: a large table holds millions of these vectors.
    size_t count = 1 + e.word.size() / 255;  // the headword line, and each column with its line break
    for (const DictPiece &p : e.pieces) count += 2 + p.text.size() / 255;
    std::vector<DictPiece> pieces = detail::headwordLine(e.word);
    pieces.reserve(count);
    for (size_t i = 0; i < e.pieces.size(); ++i) {
      if (i > 0) detail::appendText(pieces, kPlain, "\n");
      detail::appendText(pieces, kTranslation, e.pieces[i].text);
    }
    e.pieces = std::move(pieces);
  }
}

}  // namespace

void resolveLinks(Imported &self, const Imported *pair) {
  const WordSet own(self.source), other = pair ? WordSet(pair->source) : WordSet();
  // Where each reference goes, looked up on every core; then the pieces are
  // changed in one pass.
  enum Target : uint8_t { kOwn, kPair, kText };
  std::vector<uint8_t> target(self.references.size());
  dictc::forChunks({}, target.size(), 4096, [&](size_t, size_t begin, size_t end) {
    std::string normal;
    for (size_t k = begin; k < end; ++k) {
      const Imported::Reference &r = self.references[k];
      const std::string &key = nfc(self.source.entries[r.entry].pieces[r.piece].text, normal);
      // The decoder delivers a linked word in a piece: a longer word stays text.
      const bool fits = key.size() <= 255;
      target[k] = fits && own.contains(key) ? kOwn : fits && pair && other.contains(key) ? kPair : kText;
    }
  });
  size_t same = 0, toPair = 0, plain = 0;
  // From the last reference back: a target left as text may need several
  // pieces, which moves only the pieces after it.
  for (size_t k = self.references.size(); k-- > 0;) {
    const Imported::Reference &r = self.references[k];
    std::vector<DictPiece> &pieces = self.source.entries[r.entry].pieces;
    DictPiece &p = pieces[r.piece];
    if (target[k] == kOwn) {
      p.style = kLink, ++same;
    } else if (target[k] == kPair) {
      p.style = kPairLink, ++toPair;
    } else {
      ++plain;
      std::vector<DictPiece> text;
      detail::appendText(text, r.fallback, p.text);
      pieces.erase(pieces.begin() + ptrdiff_t(r.piece));
      pieces.insert(pieces.begin() + ptrdiff_t(r.piece), text.begin(), text.end());
    }
  }
  self.references.clear();
  self.report.summary.push_back(std::to_string(same) + " links within the dictionary, " + std::to_string(toPair) +
                                " into the pair, " + std::to_string(plain) + " cross references left as text");
}

namespace {

// The text of the dictd database path names.
std::string dictdData(const std::string &indexPath) {
  const std::string base = indexPath.substr(0, indexPath.size() - 6);
  return exists(base + ".dict.dz") ? base + ".dict.dz" : base + ".dict";
}

}  // namespace

std::vector<std::string> inputFiles(const std::string &path) {
  std::vector<std::string> files;
  if (endsWith(path, ".index")) {
    files = {path, dictdData(path)};
  } else if (endsWith(path, ".ifo")) {
    const StarDictFiles f = starDictFiles(path);
    files = {f.ifo, f.idx, f.dict, f.syn};
  } else {
    files = {path};
  }
  std::erase_if(files, [](const std::string &f) { return f.empty() || !exists(f); });
  return files;
}

bool readInput(const std::string &path, const ImportOptions &options, Imported &out, std::string *error) {
  if (endsWith(path, ".index")) return readDictd(path, dictdData(path), options, out, error);
  if (endsWith(path, ".ifo")) return readStarDict(path, options, out, error);
  if (isCedictPath(path)) return readCedict(path, options, out, error);
  // The compiler's own sources need nothing resolved: their links are final.
  out = Imported{};
  if (!dictc::readSourceFile(path, out.source, error)) return false;
  // A table is looked up as the other imports are; JSON Lines says what it wants.
  if (endsWith(path, ".tsv")) tableArticles(out.source);
  out.report.summary.push_back(path + ": " + std::to_string(out.source.entries.size()) + " entries");
  return true;
}

namespace {

void moveReport(Imported &from, ImportReport &to) {
  for (std::string &s : from.report.refused) to.refused.push_back(std::move(s));
  for (std::string &s : from.report.summary) to.summary.push_back(std::move(s));
}

}  // namespace

bool importDictionary(const std::string &path, const ImportOptions &options, dictc::DictSource &out,
                      ImportReport &report, std::string *error) {
  Imported im;
  if (!readInput(path, options, im, error)) return false;
  // Counted now because resolveLinks empties the list.
  const size_t references = im.references.size();
  detail::Meter meter(options.progress, "links", references);
  resolveLinks(im, nullptr);
  meter.finish(references);
  moveReport(im, report);
  out = std::move(im.source);
  return true;
}

bool importPair(const std::string &first, const std::string &second, const ImportOptions &options,
                dictc::DictSource &outFirst, dictc::DictSource &outSecond, ImportReport &report, std::string *error) {
  Imported a, b;
  // The two inputs are read at once, each on its own thread; their progress
  // reaches the caller one report at a time.
  std::mutex progressLock;
  ImportOptions serial = options;
  if (options.progress)
    serial.progress = [&](const Progress &p) {
      const std::lock_guard<std::mutex> hold(progressLock);
      options.progress(p);
    };
  // Each thread gets its own error text, as sharing one string would be a data race. When both
  // inputs fail, the caller sees the first one's reason.
  std::string secondError;
  bool secondRead = false;
  std::thread reader([&] { secondRead = readInput(second, serial, b, &secondError); });
  const bool firstRead = readInput(first, serial, a, error);
  // Joined before any return: the thread uses locals of this function, and destroying a joinable
  // std::thread ends the program.
  reader.join();
  if (!firstRead) return false;
  if (!secondRead) {
    if (error) *error = secondError;
    return false;
  }
  const size_t references = a.references.size() + b.references.size();
  detail::Meter meter(options.progress, "links", references);
  // Either order works, since resolving changes pieces but never the headwords that the other call
  // looks up.
  resolveLinks(a, &b);
  resolveLinks(b, &a);
  meter.finish(references);
  // A pair is two directions of one language pair: each names the other's language.
  if (a.source.pairLanguage.empty() || a.source.pairLanguage == "engl") a.source.pairLanguage = b.source.language;
  // "engl" is treated like an unset value and replaced. With a in "engl" and b in "germ", both
  // pair languages empty, a gets "germ" and b gets "engl"; a value such as "fren" stays.
  if (b.source.pairLanguage.empty() || b.source.pairLanguage == "engl") b.source.pairLanguage = a.source.language;
  moveReport(a, report);
  moveReport(b, report);
  outFirst = std::move(a.source);
  outSecond = std::move(b.source);
  return true;
}

bool buildFromInputs(const std::string &first, const std::string &second, const std::string &folder,
                     const ImportOptions &options, const dictc::DictOptions &dictOptions, ImportReport &report,
                     std::string *error) {
  dictc::DictSource a, b;
  const bool pair = !second.empty();
  if (pair ? !importPair(first, second, options, a, b, report, error)
           : !importDictionary(first, options, a, report, error))
    return false;
  // Two empty identifiers are let through here.
  if (pair && !a.id.empty() && a.id == b.id) {
    if (error) *error = "both dictionaries of the pair have the identifier \"" + a.id + "\"";
    return false;
  }
  const size_t total = a.entries.size() + b.entries.size();
  detail::Meter compile(options.progress, "compile", total);
  // The compiler's stages report each dictionary in turn: counted here as
  // entries of the whole compile, each stage a half of it.
  dictc::DictOptions withProgress = dictOptions;
  if (options.progress) {
    size_t before = 0, lastTotal = 0;
    // The counters live in the closure by value and carry over from call to call; compile is held
    // by reference and must outlive the compilation.
    withProgress.progress = [&compile, before, lastTotal](const char *, size_t done, size_t all) mutable {
      // Relies on one call with 0 per stage, as a second would add the same total again. For
      // dictionaries of 100 and 60 entries, the third stage starts with before at 200, so 30 done
      // there reports 115 of 160.
      if (done == 0) before += lastTotal;  // the next stage or dictionary starts
      lastTotal = all;
      compile.tick((before + done) / 2);
    };
  }
  dictc::DictBuild build;
  if (pair ? !dictc::compilePair(a, b, withProgress, build, error)
           : !dictc::compileDictionary(a, withProgress, build, error))
    return false;
  compile.finish(total);
  for (std::string &s : build.summary) report.summary.push_back(std::move(s));
  detail::Meter write(options.progress, "write", build.images.size());
  // Writing comes last, so a failed import or compile leaves the folder untouched.
  if (!dictc::writeDictionaries(folder, build, error)) return false;
  write.finish(build.images.size());
  return true;
}

}  // namespace trvtools::dictimport
