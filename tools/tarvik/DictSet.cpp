/*
 * Turns the -d options or the DICT operand into a list of dictionary files, then presents several
 * of them as one sorted word list. chooseDictionaries expands folders and drops repeats.
 * MergedDictionaries opens each file alone to learn its language pair, settles the pair of the
 * merge and adds the members in the order given, so dictionary number d of the merge is also the
 * index into files_ and names_. The merge holds a position: seek, seekIndex and next set it, and
 * holders and translations read it. Decoded text does not come back as a result but through
 * collect, which fills gathered_.
 */
#include "tools/tarvik/DictSet.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "tarvik/collation.h"
#include "tarvik/errors.h"

namespace tarvik {

namespace {

namespace fs = std::filesystem;

// Every dictionary file of a folder, by name; files that do not open as
// dictionaries (sound bases, other files named .prc) are passed over with a
// line on standard error.
std::vector<std::string> dictionariesIn(const std::string &folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // The ec set by is_regular_file lasts only until increment overwrites it, so an entry that
  // cannot be examined is just left out. A failure to open the folder or to advance ends the loop
  // and is thrown below, and the names found so far are dropped.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".prc" && it->is_regular_file(ec)) names.push_back(it->path().filename().string());
  if (ec) throw Failure("cannot read the folder '" + folder + "': " + ec.message());
  // Directory order is unspecified; sorting gives the same member order, and so the same
  // dictionary numbers, on each run.
  std::sort(names.begin(), names.end());
  const std::string prefix = folder.back() == '/' ? folder : folder + "/";
  std::vector<std::string> files;
  for (const std::string &n : names) {
    const std::string file = prefix + n;
    try {
      // The Dictionary constructor replaces a UsageError from parseBasePath with its own text
      // about DICT; parsing here first lets the line on standard error carry the parser's reason.
      parseBasePath(file);
      // Opened only to see whether it throws, and closed again at the end of the block.
      // UsageError, Failure and StatusFailure all derive from std::runtime_error, so one handler
      // covers them.
      Dictionary probe(file);
      files.push_back(file);
    } catch (const std::runtime_error &e) {
      std::fprintf(stderr, "tarvik dict: passed over %s: %s\n", file.c_str(), e.what());
    }
  }
  if (files.empty()) throw Failure("the folder '" + folder + "' holds no dictionary");
  return files;
}

std::string pairText(uint32_t language, uint32_t pair) { return codeLetters(language) + " to " + codeLetters(pair); }

}  // namespace

// Without -d the first operand is the dictionary and queries start at operand 1. With -d
// firstQuery stays 0, and files keep the order in which they were first named.
DictChoice chooseDictionaries(const Args &args) {
  DictChoice choice;
  const std::vector<std::string> given = args.values("dict");
  if (given.empty()) {
    if (args.operands().empty()) throw UsageError("missing DICT (or -d DICT)");
    choice.files.push_back(args.operands()[0]);
    choice.firstQuery = 1;
    return choice;
  }
  // A dictionary named twice (itself and through its folder) is merged once.
  std::vector<fs::path> seen;
  // Compares canonical paths but stores the path as it was given. With "-d lib -d lib/engl.prc"
  // the second mention resolves to a path already in seen and is dropped. If the path cannot be
  // resolved, its own spelling is compared.
  auto add = [&](std::string file) {
    std::error_code ec;
    fs::path same = fs::weakly_canonical(file, ec);
    if (ec) same = file;
    if (std::find(seen.begin(), seen.end(), same) != seen.end()) return;
    seen.push_back(same);
    choice.files.push_back(std::move(file));
  };
  for (const std::string &g : given) {
    std::error_code ec;
    if (fs::is_directory(g, ec)) {
      for (std::string &f : dictionariesIn(g)) add(std::move(f));
    } else {
      // Whatever is not a folder is taken as a file without a check, even a path that does not
      // exist; the failure shows when the dictionary is opened.
      add(g);
    }
  }
  return choice;
}

// Needs at least one file, since members[0] sets the language. Everything that can fail after the
// link folder may exist runs inside the try block.
MergedDictionaries::MergedDictionaries(const std::vector<std::string> &files) : files_(files) {
  if (files.size() > TRV_MERGE_MAX_DICTIONARIES)
    throw UsageError("at most " + std::to_string(TRV_MERGE_MAX_DICTIONARIES) + " dictionaries at once, not " +
                     std::to_string(files.size()));
  // Each opened alone first: its name, languages and pair, and a clear
  // reason when it cannot be read.
  struct Member {
    // What the merge needs from a dictionary, copied out because the Dictionary itself is closed
    // at the end of each pass of the loop below.
    BasePath path;
    uint32_t language, pair, pairId;
  };
  std::vector<Member> members;
  for (const std::string &f : files) {
    Dictionary d(f);
    ExtractorContext *c = d.ctx();
    const uint32_t language = c->language, pairLanguage = c->pairLanguage, pairId = c->pairDictId;
    members.push_back({d.path(), language, pairLanguage, pairId});
    names_.push_back(d.displayName());
  }
  // The merge's pair: the first member's; a member without a pair language
  // (its own given as the pair) joins any pair of its language.
  const uint32_t language = members[0].language;
  // With members engl/engl, engl/fren and engl/germ, pair starts as engl, becomes fren at the
  // second member and stays so; the loop below then accepts the first two and throws for the
  // third.
  uint32_t pair = members[0].pair;
  for (const Member &m : members)
    if (pair == language && m.pair != m.language) pair = m.pair;
  for (size_t i = 0; i < members.size(); ++i) {
    const Member &m = members[i];
    if (m.language != language || (m.pair != pair && m.pair != m.language))
      throw StatusFailure(kStatusPairMismatch, members[0].path.file() + " (" + pairText(language, pair) + ") and " +
                                                   m.path.file() + " (" + pairText(m.language, m.pair) +
                                                   ") are not of one language pair");
  }

  // The merger opens every member (and its pair) from one folder: members of
  // several folders are reached through a folder of links.
  folder_ = members[0].path.folder;
  bool oneFolder = true;
  for (const Member &m : members) oneFolder = oneFolder && m.path.folder == folder_;
  try {
    if (!oneFolder) {
      // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
      // literal.
      char pattern[] = "/tmp/tarvik-merge-XXXXXX";
      if (mkdtemp(pattern) == nullptr) throw Failure("cannot make a folder of links in /tmp");
      linkFolder_ = pattern;
      folder_ = linkFolder_ + "/";
      std::map<std::string, std::string> linked;  // name -> target
      auto link = [&](const std::string &target, const std::string &name) {
        std::error_code ec;
        // A relative link target would be resolved against the link folder, not the working
        // directory, so it is made absolute.
        const std::string absolute = fs::absolute(target, ec).string();
        // A file may be asked for twice, for instance as a member and as another member's pair.
        // The same target is then left as it is, since a second symlink of that name would fail; a
        // different target under the same name is an error.
        const auto [at, added] = linked.emplace(name, absolute);
        if (!added) {
          if (at->second == absolute) return;
          throw UsageError("two dictionaries of different folders are both named " + name + ": " + at->second +
                           " and " + absolute);
        }
        if (symlink(absolute.c_str(), (folder_ + name).c_str()) != 0)
          throw Failure("cannot link " + absolute + " into " + linkFolder_);
      };
      for (const Member &m : members) link(m.path.file(), m.path.id + ".prc");
      for (const Member &m : members) {
        // Pair dictionaries are looked for beside their member, so they need links as well. One
        // that is not there is passed over instead of stopping the merge at this point.
        if (m.pairId == 0) continue;
        const std::string pairFile = m.path.folder + codeLetters(m.pairId) + ".prc";
        if (access(pairFile.c_str(), F_OK) == 0) link(pairFile, codeLetters(m.pairId) + ".prc");
      }
    }
    check(MergeInit(&ctx_, uint32_t(members.size()), collect, this, folder_.c_str(), language, pair, 1), "merge");
    for (const Member &m : members) {
      const int code = MergeAddDictionary(&ctx_, m.path.identifier);
      // Handled apart from the other codes because throwDictCode would turn it into a plain
      // Failure with exit status 1 instead of 3.
      if (code == kTrvErrLanguageMismatch)
        throw StatusFailure(kStatusPairMismatch,
                            m.path.file() + ": not of the language pair " + pairText(language, pair));
      if (code != 0) throwDictCode(m.path.file() + ": cannot be merged", code);
    }
  } catch (...) {
    MergeClose(&ctx_);
    if (!linkFolder_.empty()) fs::remove_all(linkFolder_);
    throw;
  }
}

MergedDictionaries::~MergedDictionaries() {
  MergeClose(&ctx_);
  // The error_code overload keeps remove_all from throwing a filesystem error out of the
  // destructor.
  std::error_code ec;
  if (!linkFolder_.empty()) fs::remove_all(linkFolder_, ec);
}

void MergedDictionaries::check(int code, const std::string &doing) {
  if (code != 0) throwDictCode("the merged dictionaries: " + doing, code);
}

// Callback given to MergeInit together with this; callbackData leads back to the object, whose
// gathered_ receives the piece.
int MergedDictionaries::collect(ExtractorContext *ctx, const void *text, int32_t code) {
  gatherPiece(static_cast<MergedDictionaries *>(ctx->callbackData)->gathered_, text, code);
  return 0;
}

bool MergedDictionaries::seek(const std::u16string &text, std::string &word) {
  const uint16_t *out = nullptr;
  check(MergeGetWordByTextW(&ctx_, reinterpret_cast<const uint16_t *>(text.c_str()), &out), "search");
  if (out == nullptr) return false;
  word = toUtf8(out);
  return true;
}

bool MergedDictionaries::seekIndex(int32_t i, std::string &word) {
  if (i < 0 || i >= wordCount()) return false;
  const uint16_t *out = nullptr;
  uint16_t count = 0;
  check(MergeGetWordByIndexW(&ctx_, i, &count, &out), "word " + std::to_string(i));
  if (out == nullptr) {
    // Inside a headword of several dictionaries: its word is its first member's.
    const std::vector<uint32_t> h = holders();
    // holders lists dictionary numbers in ascending order, so h[0] is the lowest-numbered
    // dictionary with this headword.
    if (h.empty()) return false;
    out = MergeGetDictionary(&ctx_, h[0])->wordW;
  }
  word = toUtf8(out);
  return true;
}

bool MergedDictionaries::next(std::string &word) {
  const uint16_t *out = nullptr;
  const int code = MergeGetNextWordW(&ctx_, &out);
  // Both codes mean the list has ended, so they are tested before check, which would throw for
  // them.
  if (code == kTrvErrIndexRange || code == kTrvErrNoWordLeft) return false;
  check(code, "next word");
  if (out == nullptr) return false;
  word = toUtf8(out);
  return true;
}

std::vector<uint32_t> MergedDictionaries::holders() {
  std::vector<uint32_t> out;
  const uint32_t *groups = ctx_.groups;
  const uint32_t n = ctx_.dictionaryCount;
  if (groups == nullptr) return out;
  const uint32_t first = groups[0];
  // groups[0] is a bit mask with bit d standing for dictionary d: with three dictionaries, 5
  // (binary 101) gives 0 and 2.
  for (uint32_t d = 0; d < n; ++d)
    if (first >> d & 1u) out.push_back(d);
  return out;
}

std::vector<MergedTranslation> MergedDictionaries::translations() {
  std::vector<MergedTranslation> out;
  const uint32_t n = MergeGetNumberOfTranslation(&ctx_);
  for (uint32_t j = 0; j < n; ++j) {
    gathered_.clear();
    uint32_t d = 0;
    // d receives the number of the dictionary the translation comes from. If nothing was
    // delivered, the translation is left out of the result.
    check(MergeGetCurrentTranslation(&ctx_, j, &d), "translation");
    // Decoding from a quick-access point delivers the entries before it too.
    if (!gathered_.empty()) out.push_back({d, std::move(gathered_.back())});
  }
  gathered_.clear();
  return out;
}

// Works on the members' own contexts, not the merged list, and relies on their decoding to deliver
// into gathered_ as well.
std::vector<MergedTranslation> MergedDictionaries::secondaryTranslations(const std::u16string &text,
                                                                         const std::vector<std::string> &shown) {
  std::vector<MergedTranslation> out;
  for (uint32_t d = 0; d < ctx_.dictionaryCount; ++d) {
    ExtractorContext *member = MergeGetDictionary(&ctx_, d);
    std::vector<int32_t> words;
    check(secondaryWordNumbers(member, text, words), "secondary search of " + files_[d]);
    for (const int32_t w : words) {
      gathered_.clear();
      const uint16_t *word = nullptr;
      check(ExtractorGetWordByIndexW(member, w, TRV_DECODE_TRANSLATION, &word), "translation in " + files_[d]);
      const std::string headword = toUtf8(word);
      if (gathered_.empty() || std::find(shown.begin(), shown.end(), headword) != shown.end()) continue;
      bool again = false;
      // Several index entries may lead to the same headword. It is kept once per dictionary, while
      // another dictionary's translation of it is still added.
      for (const MergedTranslation &t : out) again = again || (t.dictionary == d && t.article.word == headword);
      if (again) continue;
      Article a = std::move(gathered_.back());
      a.word = headword;
      out.push_back({d, std::move(a)});
    }
  }
  gathered_.clear();
  return out;
}

int MergedDictionaries::compare(const std::u16string &a, const std::u16string &b) {
  // Only the low 16 bits of the result count, read as signed: 0xFFFF becomes -1, so a sorts before
  // b.
  const int r = int16_t(StrWCMP(reinterpret_cast<const uint16_t *>(a.c_str()),
                                reinterpret_cast<const uint16_t *>(b.c_str()), MergeGetSortTable(&ctx_)));
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

}  // namespace tarvik
