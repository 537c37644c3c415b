// The compressed dictionary database: resource types, the "HEAD" layout, the
// record sizes of the index resources, tree headers, fast tables and the bit
// address of the paged streams. Shared by the decoder and the dictionary
// compiler, and nothing else is in it.
#ifndef TARVIK_DECODER_DICT_FORMAT_H
#define TARVIK_DECODER_DICT_FORMAT_H

#include <cstdint>

#include "tarvik/api.h"

namespace trv::dict {

// ---- Versions -------------------------------------------------------------
constexpr uint32_t kMinVersion = 610;
constexpr uint32_t kMaxVersion = 618;
constexpr uint32_t kWordStreamVersion = 615;        // "HWRD" and 20-byte QIDX entries from here
constexpr uint32_t kSecondaryStreamsVersion = 618;  // "Icka", "Icnt", "Ival" from here
constexpr uint32_t kExtendedHeaderVersion = 616;    // treated as extended by the information getters

// ---- Resource types (first letter in the most significant byte) ----------
constexpr uint32_t kHead = TRV_TYPE('H', 'E', 'A', 'D');
constexpr uint32_t kQidx = TRV_TYPE('Q', 'I', 'D', 'X');
constexpr uint32_t kTree = TRV_TYPE('T', 'R', 'E', 'E');
constexpr uint32_t kTfst = TRV_TYPE('T', 'f', 's', 't');
constexpr uint32_t kArry = TRV_TYPE('A', 'R', 'R', 'Y');
constexpr uint32_t kHwrd = TRV_TYPE('H', 'W', 'R', 'D');
constexpr uint32_t kSymb = TRV_TYPE('S', 'Y', 'M', 'B');
constexpr uint32_t kComp = TRV_TYPE('C', 'O', 'M', 'P');
constexpr uint32_t kUnic = TRV_TYPE('U', 'N', 'I', 'C');
constexpr uint32_t kPhon = TRV_TYPE('P', 'H', 'O', 'N');
constexpr uint32_t kInfo = TRV_TYPE('I', 'N', 'F', 'O');
constexpr uint32_t kVers = TRV_TYPE('V', 'E', 'R', 'S');
constexpr uint32_t kLang = TRV_TYPE('L', 'A', 'N', 'G');
constexpr uint32_t kMeta = TRV_TYPE('M', 'E', 'T', 'A');
constexpr uint32_t kIqat = TRV_TYPE('I', 'q', 'a', 't');
constexpr uint32_t kIttr = TRV_TYPE('I', 't', 't', 'r');
constexpr uint32_t kIsht = TRV_TYPE('I', 's', 'h', 't');
constexpr uint32_t kIcka = TRV_TYPE('I', 'c', 'k', 'a');
constexpr uint32_t kIcnt = TRV_TYPE('I', 'c', 'n', 't');
constexpr uint32_t kIval = TRV_TYPE('I', 'v', 'a', 'l');
constexpr uint32_t kIhvl = TRV_TYPE('I', 'h', 'v', 'l');
constexpr uint32_t kWlst = TRV_TYPE('W', 'L', 'S', 'T');
constexpr uint32_t kImgItem = TRV_TYPE('I', 'M', 'G', '-');  // meta items referenced from pieces

// ---- "HEAD" (big-endian unless noted) -------------------------------------
constexpr uint32_t kBaseHeaderSize = 320;
constexpr uint32_t kExtendedHeaderSize = 608;
namespace head {
constexpr uint32_t kVersion = 0;
constexpr uint32_t kWordCount = 4;
constexpr uint32_t kLanguage = 8;  // four letters as stored
constexpr uint32_t kPairLanguage = 12;
constexpr uint32_t kPairDictId = 16;
constexpr uint32_t kDictId = 28;
constexpr uint32_t kLinkIndexBits = 40;
constexpr uint32_t kLengthBits = 41;
constexpr uint32_t kTreeCount = 43;
constexpr uint32_t kAuthorName = 44, kAuthorNameSize = 64;
constexpr uint32_t kSiteName = 108, kSiteNameSize = 64;
constexpr uint32_t kFullName = 172, kFullNameSize = 64;
constexpr uint32_t kShortName = 236, kShortNameSize = 32;
constexpr uint32_t kLongKindThreshold = 268;  // 0 stored: no threshold
constexpr uint32_t kJumpBits = 272;
constexpr uint32_t kThematicName = 276, kThematicNameSize = 32;
constexpr uint32_t kUnicode = 310;
constexpr uint32_t kCountBits = 311;
constexpr uint32_t kSecondaryCount = 312;  // little-endian
constexpr uint32_t kHasSecondaryIndex = 316;
constexpr uint32_t kHasHeadwordIndex = 317;
constexpr uint32_t kHeadwordIndexBits = 318;
constexpr uint32_t kHasPackedWordList = 319;
// Extended header only.
constexpr uint32_t kDescription1 = 320, kDescription1Size = 64;
constexpr uint32_t kPairName = 384, kPairNameSize = 64;
constexpr uint32_t kLanguageName = 448, kLanguageNameSize = 32;
constexpr uint32_t kPairLanguageName = 480, kPairLanguageNameSize = 32;
constexpr uint32_t kShortPairName = 512, kShortPairNameSize = 32;
constexpr uint32_t kDescription2 = 544, kDescription2Size = 64;
}  // namespace head

// ---- Fixed tree roles -------------------------------------------------------
constexpr uint32_t kWordTree = 0;    // suffix text of a word
constexpr uint32_t kPrefixTree = 1;  // one byte: shared prefix length + 1
constexpr uint32_t kKindTree = 2;    // the article kind string
constexpr uint32_t kFirstPieceTree = 3;

// ---- Quick-access entries ("QIDX" after a 4-byte big-endian count) ----------
constexpr uint32_t kQuickCountSize = 4;
constexpr uint32_t kQuickEntryOld = 16;      // version below 615
constexpr uint32_t kQuickEntry = 20;         // version 615 and later
constexpr uint32_t kQuickEntryUnicode = 28;  // Unicode dictionary
namespace quick {
constexpr uint32_t kWordNumber = 0;
constexpr uint32_t kTranslationAddress = 4;
constexpr uint32_t kWordAddress = 8;  // 20- and 28-byte entries
constexpr uint32_t kTextOld = 8;      // 16-byte entries: 8 bytes
constexpr uint32_t kText = 12;        // 20-byte entries: 8 bytes; 28-byte entries: 8 UTF-16 units
constexpr uint32_t kTextUnits = 8;
}  // namespace quick
constexpr uint32_t quickEntrySize(bool unicode, uint32_t version) {
  return unicode ? kQuickEntryUnicode : version >= kWordStreamVersion ? kQuickEntry : kQuickEntryOld;
}

// ---- Secondary quick entries ("Iqat" after a 4-byte big-endian count) -------
constexpr uint32_t kSecondaryEntry = 28;  // fields little-endian
namespace sqa {
constexpr uint32_t kItemNumber = 0;
constexpr uint32_t kFirstValue = 4;
constexpr uint32_t kTextAddress = 8;
constexpr uint32_t kText = 12;  // 8 UTF-16 units
}  // namespace sqa

// ---- Dense sample points (optional) ------------------------------------------
// "Qsub" for the word list, "Isub" for the secondary index: sample points
// between those of "QIDX" and "Iqat", so that a search decodes a few words
// after the nearest one instead of up to a whole quick-access interval. A
// reader that does not know them passes over them. Resource 0 is the header;
// resources 1, 2, ... hold the entries, perPage in each (fewer in the last).
// Every field is big-endian.
constexpr uint32_t kQsub = TRV_TYPE('Q', 's', 'u', 'b');
constexpr uint32_t kIsub = TRV_TYPE('I', 's', 'u', 'b');
namespace dense {
constexpr uint32_t kFormat = 0;      // kFormatVersion
constexpr uint32_t kEntries = 4;     // entries in all
constexpr uint32_t kPerPage = 8;     // entries per resource
constexpr uint32_t kEntrySize = 12;  // entrySize() of the list
constexpr uint32_t kFlags = 16;
constexpr uint32_t kQuickCount = 20;  // entries of "QIDX" (or "Iqat") the starts are given for
// Starts: quickCount + 1 numbers, start j the first entry whose number lies
// after that of quick-access entry j - 1 (start 0: 0, every entry).
constexpr uint32_t kStarts = 24;
constexpr uint32_t kHeaderSize = kStarts;  // and 4 bytes a start
constexpr uint32_t kFormatVersion = 1;
constexpr uint32_t kAllLengths = 1;  // flag of "Qsub": every word carries a stored translation length
// An entry: its word (item) number; for the word list the bit address of the
// word's translation record and, from version 615, of its word record; for
// the secondary index the number of the item's first value and the bit
// address of its text record; then the key. Entries are sorted by number.
constexpr uint32_t kNumber = 0;
constexpr uint32_t kTranslationAddress = 4, kWordAddress = 8;
constexpr uint32_t kFirstValue = 4, kTextAddress = 8;
// The key: the first bytes of the stored word (code page bytes, or UTF-8 cut
// at a character), at most 8, zero-padded. An entry's key sorts after the
// word before it, so a search that is not before the key passes every
// earlier word; and the word's record shares at most the key's bytes with
// that word, so decoding from the key gives the word.
constexpr uint32_t kKeyBytes = 8;
constexpr uint32_t entrySize(bool secondary, uint32_t version) {
  return secondary || version >= kWordStreamVersion ? 20 : 16;
}
constexpr uint32_t keyOffset(uint32_t entrySize) { return entrySize - kKeyBytes; }
}  // namespace dense

// ---- "META" entries and item index entries --------------------------------
constexpr uint32_t kMetaEntry = 16;  // type, index type, data type (big-endian), count (little-endian)
namespace meta {
constexpr uint32_t kItemType = 0, kIndexType = 4, kDataType = 8, kCount = 12;
}
constexpr uint32_t kMetaIndexEntry = 8;  // little-endian: data resource (16), offset (16), size (32)

// ---- Tree resources ("TREE", "Ittr", "Isht") -------------------------------
constexpr uint32_t kTreeHeaderSize = 84;
namespace tree {
constexpr uint32_t kOffsetMask = 0;  // big-endian words 0..2
constexpr uint32_t kKind = 8;
constexpr uint32_t kCodePage = 12;
constexpr uint32_t kNodeSize = 13;
constexpr uint32_t kLinkType = 14;
constexpr uint32_t kPrefixText = 20, kPrefixTextSize = 32;
constexpr uint32_t kSuffixText = 52, kSuffixTextSize = 32;
}  // namespace tree
constexpr uint32_t kLinkTree = 0;
constexpr uint32_t kLiteralTree = 1;
constexpr uint32_t kCodedTree = 2;  // any other value

// Link types of a link tree.
enum LinkType : uint8_t {
  kLinkSameDict = 1,  // a word number of this dictionary
  kLinkPairDict = 2,  // a word number of the pair dictionary
  kLinkHeadword = 3,  // the current word
  kLinkRoman = 4,
  kLinkDecimal = 5,
  kLinkLetter = 6,
};

// ---- Fast tables ("Tfst", little-endian) -----------------------------------
constexpr uint32_t kFastEntries = 256;
constexpr uint32_t kFastEntrySize = 4;
constexpr uint32_t kFastRecordsOffset = kFastEntries * kFastEntrySize;  // 1024
constexpr uint32_t kFastRecordSize = 12;
constexpr uint16_t kFastComplete = 0x8000;  // entry word 0: the code ends within 8 bits
namespace fast {
constexpr uint32_t kCode = 0, kMask = 4, kSymbolOffset = 8, kSymbolLength = 10, kCodeLength = 11;
}

// ---- Streams -----------------------------------------------------------------
constexpr uint32_t kPageSize = 32768;
constexpr uint32_t kNoPage = 0xFFFFFFFF;
constexpr uint32_t kNoAddress = 0xFFFFFFFF;
// page << 18 | byte << 3 | bit (bit 0 = most significant)
constexpr uint32_t bitAddress(uint32_t page, uint32_t byte, uint32_t bit) { return page << 18 | byte << 3 | bit; }
constexpr uint32_t addressPage(uint32_t a) { return a >> 18; }
constexpr uint32_t addressByte(uint32_t a) { return (a >> 3) & 0x7FFF; }
constexpr uint32_t addressBit(uint32_t a) { return a & 7; }

// ---- Buffers of the context ---------------------------------------------------
constexpr uint32_t kWordBytes = 4096;
constexpr uint32_t kWordWBytes = 8192;
constexpr uint32_t kKindBytes = 20480;
constexpr uint32_t kPieceBytes = 256;
// Room for a piece with its tree's prefix and suffix texts around it.
constexpr uint32_t kPieceDeliveredBytes = kPieceBytes + tree::kPrefixTextSize + tree::kSuffixTextSize;
constexpr uint32_t kPieceWBytes = 40960;
constexpr uint32_t kSymbolsBytes = 256;
constexpr uint32_t kSymbolsUnicodeBytes = 8192;
constexpr uint32_t kMaxDepth = 2;

}  // namespace trv::dict

#endif
