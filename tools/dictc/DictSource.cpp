// Checks a source against what the format can hold, stores its texts as the
// dictionary will (NFC, then the code page), builds the compare tables and
// sorts the words as the decoder's collation orders them.
#include <algorithm>
#include <cstring>
#include <numeric>

#include "decoder/DictFormat.h"
#include "tarvik/locale.h"
#include "tarvik/support.h"
#include "tools/dictc/DictInternal.h"

namespace trvtools::dictc {
namespace fmt = trv::dict;

namespace {

// Reduces a comparator's result to -1, 0 or 1, so that results of the byte and the wide comparison
// can be tested for equality.
int sign(int v) { return (v > 0) - (v < 0); }

DictStyle codedStyle(unsigned number) {
  DictStyle s;
  s.number = number;
  return s;
}

// The room counts a terminating zero, so a field of 32 takes 31 characters. Length is measured in
// UTF-16 units; a character beyond U+FFFF fails the first test, because its surrogates lie above
// 0xFF.
bool latin1(const std::string &text, size_t room, const char *field, std::string &why) {
  for (char16_t u : utf16(text))
    if (u > 0xFF) {
      why = std::string(field) + " " + quote(text) + " is not ISO-8859-1 (the header's character set)";
      return false;
    }
  if (utf16(text).size() >= room) {
    why = std::string(field) + " " + quote(text) + " is longer than " + std::to_string(room - 1) + " characters";
    return false;
  }
  return true;
}

bool checkHeaderStrings(const DictSource &s, std::string &why) {
  // The description is split over two header fields: its room is one less than their sum, so its
  // longest text is two less than the sum.
  const struct {
    const std::string &text;
    size_t room;
    const char *name;
  } fields[] = {
      {s.author, fmt::head::kAuthorNameSize, "author"},
      {s.site, fmt::head::kSiteNameSize, "site"},
      {s.fullName, fmt::head::kFullNameSize, "full name"},
      {s.shortName, fmt::head::kShortNameSize, "short name"},
      {s.thematicName, fmt::head::kThematicNameSize, "thematic name"},
      {s.description, fmt::head::kDescription1Size + fmt::head::kDescription2Size - 1, "description"},
      {s.pairName, fmt::head::kPairNameSize, "pair name"},
      {s.languageName, fmt::head::kLanguageNameSize, "language name"},
      {s.pairLanguageName, fmt::head::kPairLanguageNameSize, "pair language name"},
      {s.shortPairName, fmt::head::kShortPairNameSize, "short pair name"},
  };
  for (const auto &f : fields)
    if (!latin1(f.text, f.room, f.name, why)) return false;
  return true;
}

bool knownLanguage(const std::string &code, const char *what, std::string &why) {
  std::string locale;
  if (icuLocale(code, locale)) return true;
  why = std::string(what) + " " + quote(code) + " is not a known four-letter language code";
  return false;
}

// Fills d.styles with the declared styles while checking them. The code pages must be loaded
// first, since both the page check and storeText look at d.pages.
bool checkStyles(const DictSource &s, Prepared &d, std::string &why) {
  for (const DictStyle &st : s.styles) {
    const std::string name = "style " + std::to_string(st.number);
    // Numbers below kFirstPieceTree belong to the word, prefix and kind trees, which share one
    // numbering with the styles.
    if (st.number < fmt::kFirstPieceTree || st.number > 254) {
      why = name + ": style numbers are 3 to 254";
      return false;
    }
    if (!d.styles.emplace(st.number, st).second) {
      why = name + " is declared twice";
      return false;
    }
    // A Unicode dictionary has no pages, and the maximum with 1 then leaves page 0 as the single
    // permitted value. The test also keeps storeText below from asking d.pages for a page that is
    // not there.
    if (st.codePage >= std::max<size_t>(d.pages.size(), 1)) {
      why = name + ": code page " + std::to_string(st.codePage) + " is not declared";
      return false;
    }
    if (st.kind == StyleKind::kLink && (uint8_t(st.link) < 1 || uint8_t(st.link) > 6)) {
      why = name + ": link types are 1 to 6";
      return false;
    }
    std::string stored, err;
    // The limits apply to stored bytes, not characters: a suffix of 31 letters with one é has 32
    // bytes in UTF-8 and is refused, while a single-byte code page that has é stores it in 31.
    for (const auto &[text, room, what] :
         {std::tuple{&st.prefix, size_t(31), "prefix"}, std::tuple{&st.suffix, size_t(31), "suffix"},
          std::tuple{&st.literal, kMaxPiece, "literal text"}}) {
      if (!storeText(d, st.codePage, *text, stored, err)) {
        why = name + ": " + what + " " + err;
        return false;
      }
      if (stored.size() > room) {
        why = name + ": " + what + " has " + std::to_string(stored.size()) + " bytes; at most " + std::to_string(room);
        return false;
      }
    }
  }
  return true;
}

bool checkEntry(const DictEntry &e, const Prepared &d, std::string &why) {
  const std::string where = at(e.where) + "word " + quote(e.word) + ": ";
  if (e.pieces.size() >= fmt::kKindBytes) {
    why = where + std::to_string(e.pieces.size()) + " pieces; a translation holds at most " +
          std::to_string(fmt::kKindBytes - 1);
    return false;
  }
  for (const DictPiece &p : e.pieces) {
    if (p.style < fmt::kFirstPieceTree || p.style > 254) {
      why = where + "piece style " + std::to_string(p.style) + " is not 3 to 254";
      return false;
    }
    const DictStyle &st = d.styles.at(p.style);  // undeclared ones were added as coded styles
    const bool takesText =
        st.kind == StyleKind::kCoded ||
        (st.kind == StyleKind::kLink && (st.link == LinkKind::kSameDict || st.link == LinkKind::kPairDict));
    // resolvePieces passes over the text of literals and of the other links, so a text given here
    // would be lost without notice.
    if (!takesText && !p.text.empty()) {
      why = where + "a piece of style " + std::to_string(p.style) + " has no text of its own";
      return false;
    }
    if (st.kind == StyleKind::kLink && takesText) {
      // The decoder delivers the linked word as a piece: a longer one cannot be shown.
      std::string stored, err;
      // The text is stored with page 0, as headwords are. One that cannot be stored is let through
      // here; findWord fails on it during encoding and the link is reported there.
      if (storeText(d, 0, p.text, stored, err) && stored.size() > kMaxPiece) {
        why = where + "a link to a word of " + std::to_string(stored.size()) + " bytes; at most " +
              std::to_string(kMaxPiece);
        return false;
      }
      continue;
    }
    if (st.kind != StyleKind::kCoded) continue;
    std::string stored, err;
    if (!storeText(d, st.codePage, p.text, stored, err)) {
      why = where + "piece " + quote(p.text) + " " + err;
      return false;
    }
    if (stored.size() > kMaxPiece) {
      why = where + "a piece of " + std::to_string(stored.size()) + " bytes; at most " + std::to_string(kMaxPiece);
      return false;
    }
  }
  return true;
}

}  // namespace

// The code page counts only for a single-byte dictionary, where it must name a loaded page or at()
// throws. The output is to be used only after a true result.
bool storeText(const Prepared &d, unsigned codePage, const std::string &text, std::string &out, std::string &why) {
  std::string norm;
  if (!normalise(text, norm, why)) return false;
  if (d.unicode) {
    out = norm;
    return true;
  }
  return toCodePage(norm, d.pages.at(codePage), out, why);
}

// Looks up by stored bytes, so composed and decomposed spellings of a word find the same number. A
// text that cannot be stored counts as not found and its reason is dropped. Needs firstWord, which
// prepareDictionary builds as its last step.
bool findWord(const Prepared &d, const std::string &text, uint32_t &number) {
  std::string stored, why;
  return storeText(d, 0, text, stored, why) &&
         d.firstWord.find(stored, [&](uint32_t i) { return d.words[i].stored; }, number);
}

// Both texts must end in a zero unit, since no lengths are passed, and d.wideTable must be filled.
int wideCompare(const Prepared &d, const char16_t *a, const char16_t *b) {
  return sign(StrWCMP(reinterpret_cast<const uint16_t *>(a), reinterpret_cast<const uint16_t *>(b),
                      d.wideTable.data()));
}

// Keeps pointers to the source and its entries in d, so the source must stay in place and
// unchanged as long as d is used. The steps depend on each other: pages before styles, styles
// before entries, all words before the compare tables, and the final order before groups and
// firstWord.
bool prepareDictionary(const DictSource &s, const DictOptions &opt, const std::string &pairLanguage, Prepared &d,
                       std::string &why) {
  d = Prepared{};
  d.source = &s;
  d.unicode = s.unicode;
  const std::string name = "dictionary " + quote(s.id) + ": ";
  auto fail = [&](const std::string &reason) {
    why = name + reason;
    return false;
  };
  if (s.id.empty() || s.id.size() > 4 || s.id.find('\0') != std::string::npos)
    return fail("the identifier has 1 to 4 characters");
  if (opt.version < fmt::kMinVersion || opt.version > fmt::kMaxVersion) return fail("versions are 610 to 618");
  if (opt.extendedHeader == false && opt.version >= fmt::kExtendedHeaderVersion)
    return fail("from version 616 the header is extended (the decoder reads its language names)");
  if (opt.quickDensity == 0) return fail("the quick-access density is at least 1");
  if (opt.codeLengthLimit < 1 || opt.codeLengthLimit > 32) return fail("the code length limit is 1 to 32");
  // Zero is allowed and makes encodeDictionary derive the width from the longest jump.
  if (opt.jumpBits > 32) return fail("the jump field has at most 32 bits");
  d.pairLanguage = !s.pairLanguage.empty() ? s.pairLanguage : !pairLanguage.empty() ? pairLanguage : "engl";
  if (!knownLanguage(s.language, "language", why) || !knownLanguage(d.pairLanguage, "pair language", why))
    return fail(why);
  if (!checkHeaderStrings(s, why)) return fail(why);
  if (s.entries.empty()) return fail("no entries");
  if (!s.secondary.empty() && opt.version < fmt::kSecondaryStreamsVersion)
    return fail("a secondary index needs version 618");
  if (s.infos.size() > 255) return fail("more than 255 information texts");

  // Code pages and compare tables.
  if (s.unicode) {
    if (!s.codePages.empty()) return fail("a Unicode dictionary has no code pages");
  } else {
    if (s.codePages.size() > 3) return fail("at most three code pages (\"UNIC\" 0 to 2)");
    if (!s.secondTableLanguage.empty()) return fail("a second compare table belongs to Unicode dictionaries");
    // A single-byte dictionary thus has at least one page, which the uses of d.pages[0] below rely
    // on.
    const std::vector<std::string> names = s.codePages.empty() ? std::vector{usualCodePage(s.language)} : s.codePages;
    for (const std::string &n : names) {
      CodePage page;
      if (!loadCodePage(n, page, why)) return fail(why);
      d.pages.push_back(std::move(page));
    }
  }
  if (!checkStyles(s, d, why)) return fail(why);

  // Styles that pieces use but no line declares are coded styles.
  for (const DictEntry &e : s.entries)
    for (const DictPiece &p : e.pieces)
      if (p.style >= fmt::kFirstPieceTree && p.style <= 254 && !d.styles.count(p.style))
        d.styles.emplace(p.style, codedStyle(p.style));

  // Words as stored, checked a chunk of entries a thread. Each chunk keeps
  // the words stored otherwise than their entries give them, and the UTF-16
  // form of its words (zero-terminated, one after the other) for sorting.
  constexpr size_t kChunk = 4096;
  std::vector<std::vector<PreparedWord>> parts(chunkCount(s.entries.size(), kChunk));
  // A flag vector for each chunk, as vector<bool> packs its bits and threads setting neighbouring
  // flags in one vector would race.
  std::vector<std::vector<bool>> partUnits(parts.size());
  std::vector<std::u16string> wideParts(parts.size());
  std::vector<std::vector<uint32_t>> wideAt(parts.size());
  d.storedCopies.resize(parts.size());
  std::mutex failLock;
  size_t failAt = SIZE_MAX;
  std::string failWhy;
  StageProgress progress(opt, "check", s.entries.size());
  forChunks(opt, s.entries.size(), kChunk, [&](size_t c, size_t begin, size_t end) {
    std::vector<PreparedWord> &items = parts[c];
    std::vector<bool> &seen = partUnits[c];
    std::u16string &arena = wideParts[c];
    seen.assign(0x10000, false);
    items.reserve(end - begin);
    wideAt[c].reserve(end - begin);
    // Keeps the fault of the lowest entry, whichever thread comes first: if entry 4100 fails and
    // then entry 700 in another chunk, 700 is reported. The return at each call ends that chunk,
    // while other chunks go on.
    const auto fault = [&](size_t i, std::string reason) {
      const std::lock_guard<std::mutex> hold(failLock);
      if (i < failAt) failAt = i, failWhy = std::move(reason);
    };
    std::string norm, stored, err;
    std::u16string units;
    for (size_t i = begin; i < end; ++i) {
      const DictEntry &e = s.entries[i];
      if (e.word.empty()) return fault(i, at(e.where) + "an empty headword");
      // As storeText stores it, normalised once for both forms.
      if (!normalise(e.word, norm, err) || (!s.unicode && !toCodePage(norm, d.pages[0], stored, err)))
        return fault(i, at(e.where) + "word " + quote(e.word) + " " + err);
      // After the swap norm no longer holds the word, which is why the UTF-16 form of a Unicode
      // dictionary's word is taken from stored.
      if (s.unicode) stored.swap(norm);
      // Byte 0 would end the word in the comparisons, and byte 1 is the mark encodeDictionary
      // appends for a stored length. The cast keeps bytes from 0x80 up, negative where char is
      // signed, from counting as control characters.
      for (char c : stored)
        if (uint8_t(c) < 0x20) return fault(i, at(e.where) + "word " + quote(e.word) + " holds a control character");
      if (stored.size() > kMaxWord)
        return fault(i, at(e.where) + "word " + quote(e.word) + " has " + std::to_string(stored.size()) +
                            " bytes; at most " + std::to_string(kMaxWord));
      if (!checkEntry(e, d, err)) return fault(i, err);
      utf16Into(s.unicode ? stored : norm, units);
      for (char16_t u : units) seen[u] = true;
      // An offset, not a pointer, because the arena may move while it grows. The words "ab" and
      // "c" get offsets 0 and 3.
      wideAt[c].push_back(uint32_t(arena.size()));
      arena.append(units).push_back(u'\0');
      const std::string &kept = stored == e.word ? e.word : d.storedCopies[c].emplace_back(std::move(stored));
      items.push_back({kept, &e, 0});
    }
    progress.advance(end - begin);
  });
  if (failAt != SIZE_MAX) return fail(failWhy);
  progress.finish();
  std::set<uint16_t> units;
  std::vector<bool> seen(0x10000, false);
  for (const std::vector<bool> &p : partUnits)
    for (size_t u = 0; u < p.size(); ++u)
      if (p[u]) seen[u] = true;
  partUnits.clear();
  for (size_t u = 0; u < seen.size(); ++u)
    if (seen[u]) units.insert(uint16_t(u));
  d.words.reserve(s.entries.size());
  std::vector<const char16_t *> wideWords;  // of each word, while the words are sorted
  wideWords.reserve(s.entries.size());
  // Chunks are joined in order, so words stand in source order here and wideWords[i] belongs to
  // d.words[i]. wideParts is kept, because the pointers lead into it until the last comparison.
  for (size_t c = 0; c < parts.size(); ++c) {
    d.words.insert(d.words.end(), parts[c].begin(), parts[c].end());
    for (uint32_t k : wideAt[c]) wideWords.push_back(wideParts[c].data() + k);
    parts[c] = {}, wideAt[c] = {};
  }
  // The map is ordered, so its last key is the highest style. With styles 3 and 7 there are 8
  // trees, and the next line adds 4, 5 and 6 as coded styles without touching those present.
  d.treeCount = d.styles.empty() ? 3 : d.styles.rbegin()->first + 1;
  for (unsigned t = fmt::kFirstPieceTree; t < d.treeCount; ++t) d.styles.emplace(t, codedStyle(t));

  if (s.unicode) {
    // Besides the words' characters: the secondary keys' (sorted and searched
    // with the same table) and printable ASCII, so digits and marks in a
    // search text are not ignored.
    for (const DictSecondaryItem &item : s.secondary) {
      std::string norm, err;
      if (normalise(item.text, norm, err))
        for (char16_t u : utf16(norm)) units.insert(u);
    }
    for (uint16_t u = 0x20; u < 0x7F; ++u) units.insert(u);
    if (!wideCompareTable(s.language, units, d.wideTable, why, s.punctuationIgnorable)) return fail(why);
    if (!s.secondTableLanguage.empty() &&
        !wideCompareTable(s.secondTableLanguage, units, d.secondTable, why, s.punctuationIgnorable))
      return fail(why);
  } else {
    if (!byteCompareTable(s.language, d.pages[0], d.byteTable, why, s.punctuationIgnorable)) return fail(why);
    // The wide table the decoder builds from it at open, for the secondary
    // index and to check that both collations agree.
    const Bytes unic = codePageResource(d.pages[0]);
    void *wide = nullptr;
    uint32_t length = 0;
    const int rc =
        CmpCreateASCII2Unicode(d.byteTable.data(), uint32_t(d.byteTable.size() * 4), &wide, &length, 0, unic.data());
    if (rc != 0) return fail("the engine cannot convert the compare table (code " + std::to_string(rc) + ")");
    d.wideTable.assign(static_cast<uint8_t *>(wide), static_cast<uint8_t *>(wide) + length);
    MemPtrFree(wide);
  }

  // Sort as the decoder's search expects; identical collation, then raw bytes, then source order.
  auto collate = [&](size_t x, size_t y) {
    if (s.unicode) return wideCompare(d, wideWords[x], wideWords[y]);
    return sign(StrCMP(reinterpret_cast<const uint8_t *>(d.words[x].stored.data()),
                       reinterpret_cast<const uint8_t *>(d.words[y].stored.data()), d.byteTable.data()));
  };
  // Word numbers are sorted, not the words: the sort's buffer is four bytes a word.
  std::vector<uint32_t> order(d.words.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = uint32_t(i);
  parallelStableSort(opt, order, [&](uint32_t x, uint32_t y) {
    const int c = collate(x, y);
    return c ? c < 0 : d.words[x].stored < d.words[y].stored;
  });
  // Into that order in place, one cycle of the permutation at a time.
  for (size_t i = 0; i < order.size(); ++i) {
    // order[i] names the slot whose word belongs in slot i, and UINT32_MAX marks a slot already
    // done. For order {2, 0, 1} the first word is held, slot 0 takes word 2, slot 2 takes word 1
    // and slot 1 gets the held word, which closes the cycle.
    if (order[i] == i || order[i] == UINT32_MAX) continue;
    const PreparedWord held = d.words[i];
    const char16_t *heldWide = wideWords[i];
    size_t at = i;
    for (;;) {
      const size_t from = order[at];
      order[at] = UINT32_MAX;
      if (from == i) {
        d.words[at] = held, wideWords[at] = heldWide;
        break;
      }
      d.words[at] = d.words[from], wideWords[at] = wideWords[from];
      at = from;
    }
  }
  order = {};
  uint32_t group = 0;
  for (size_t i = 0; i < d.words.size(); ++i) {
    PreparedWord &w = d.words[i];
    if (i) {
      const PreparedWord &p = d.words[i - 1];
      const int c = collate(i - 1, i);
      if (c > 0) return fail("the collation is not a consistent order at " + quote(w.entry->word));
      // Exact equality can be asked for because both sides are -1, 0 or 1; words that are equal in
      // one collation must be equal in the other too.
      if (!s.unicode && wideCompare(d, wideWords[i - 1], wideWords[i]) != c)
        return fail("byte and wide collation disagree on " + quote(p.entry->word) + " and " + quote(w.entry->word));
      // Words that collate as equal share a number: results 0, -1, 0 between four words give
      // groups 0, 0, 1, 1. The group becomes the headword index of a word whose entry gives none.
      if (c) ++group;
    }
    w.group = group;
    d.headwordIndex = d.headwordIndex || w.entry->headwordIndex.has_value();
  }
  d.headwordIndex = d.headwordIndex || opt.headwordIndex;
  // The numbers it returns are positions in the sorted order, so it has to be built after the last
  // move of a word.
  d.firstWord.build(d.words.size(), [&](size_t i) { return d.words[i].stored; });
  return true;
}

}  // namespace trvtools::dictc
